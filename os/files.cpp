// SPDX-License-Identifier: MIT
// File handles and drive classes over POSIX; see files.h.
//
// A handle is the file descriptor itself. Opening never blocks: a path on a
// pseudo file system is refused before any open, any other path is opened
// with O_NONBLOCK and checked to be a regular file through the open
// descriptor (so a FIFO, socket, device or directory is refused without
// waiting on it, and nothing can be swapped in between check and use). A file
// opened for reading keeps O_NONBLOCK: an ordinary file ignores it, and a
// special one that would make a read wait fails the read instead. Files
// opened for writing are switched back to blocking writes.
#include "os/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>

namespace brivox {
namespace {

// ---- Test seams -------------------------------------------------------------
// The fault predicates and the descriptors whose reads must fail. Guarded by
// one mutex because handles may be used from a worker thread.
struct FaultState {
    std::mutex lock;
    std::function<bool(std::string_view)> failOpen;
    std::function<bool(std::string_view)> failRead;
    std::uint64_t failReadAfter = 0;
    std::map<int, std::uint64_t> failingReads;  // descriptor -> bytes that read well
    std::function<bool(std::string_view)> failWrite;
    std::map<int, std::string> writePaths;  // files opened while failWrite was set
    // True while failingReads holds a descriptor: reads skip the lock when
    // no fault is armed.
    std::atomic<bool> anyFailingRead{false};
    // The slow-read seam: the hook, and the paths of the files opened while
    // it was set; anyReadHook is true while it is set.
    std::shared_ptr<const std::function<void(std::string_view)>> beforeRead;
    std::map<int, std::string> hookedPaths;
    std::atomic<bool> anyReadHook{false};
};

FaultState& Faults() {
    static FaultState state;
    return state;
}

bool OpenFaultFor(const std::string& path) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    return f.failOpen && f.failOpen(path);
}

void NoteOpened(int fd, const std::string& path) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    if (f.failRead && f.failRead(path)) {
        f.failingReads[fd] = f.failReadAfter;
    } else {
        f.failingReads.erase(fd);
    }
    if (f.failWrite) {
        f.writePaths[fd] = path;
    } else {
        f.writePaths.erase(fd);
    }
    if (f.beforeRead) {
        f.hookedPaths[fd] = path;
    } else {
        f.hookedPaths.erase(fd);
    }
    f.anyFailingRead = !f.failingReads.empty();
}

// Calls the slow-read hook, outside the lock (it may wait), with the path
// `fd` was opened from, when it was opened while the hook was set.
void BeforeRead(int fd) {
    FaultState& f = Faults();
    if (!f.anyReadHook.load(std::memory_order_acquire)) return;
    std::shared_ptr<const std::function<void(std::string_view)>> hook;
    std::string path;
    {
        std::lock_guard guard(f.lock);
        const auto it = f.hookedPaths.find(fd);
        if (!f.beforeRead || it == f.hookedPaths.end()) return;
        hook = f.beforeRead;
        path = it->second;
    }
    (*hook)(path);
}

// The bytes of `fd` that read well before its reads fail; nothing when its
// reads do not fail.
std::optional<std::uint64_t> ReadFaultFor(int fd) {
    FaultState& f = Faults();
    if (!f.anyFailingRead.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard guard(f.lock);
    const auto it = f.failingReads.find(fd);
    if (it == f.failingReads.end()) return std::nullopt;
    return it->second;
}

bool WriteFaultFor(int fd) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    if (!f.failWrite) return false;
    auto it = f.writePaths.find(fd);
    return it != f.writePaths.end() && f.failWrite(it->second);
}

void NoteClosed(int fd) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    f.failingReads.erase(fd);
    f.writePaths.erase(fd);
    f.hookedPaths.erase(fd);
    f.anyFailingRead = !f.failingReads.empty();
}

// ---- Reads ---------------------------------------------------------------------
// Every read is a plain read(2) into the caller's buffer: no buffer is shared
// between handles or threads. Callers that want large reads (the checksum
// reader) own large buffers.

// One plain read(2), retried on EINTR.
ssize_t ReadOnce(int fd, std::uint8_t* into, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Reads until `size` bytes have come or the file ends. A pipe or terminal
// hands over what it has so far, but the piece reader takes any short read
// for the end of the file, so a slow writer would cut the file short. A
// failure fails the whole read, also after some bytes: a caller never takes
// the bytes before a failure for the end of the file.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ReadOnce(fd, into + total, size - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
}

// ---- Pseudo file systems -------------------------------------------------------
// File system magic numbers (statfs f_type) of the file systems whose files
// are never opened.
struct PseudoFileSystem {
    long magic;
    std::string_view name;
};
// The magic numbers are the kernel's (statfs(2), linux/magic.h).
constexpr PseudoFileSystem kPseudoFileSystems[] = {
    {0x9FA0, "procfs"},
    {0x62656572, "sysfs"},
    {0x64626720, "debugfs"},
    {0x74726163, "tracefs"},
    {0x73636673, "securityfs"},
    {0x27E0EB, "cgroup"},
    {0x63677270, "cgroup2"},
    {0x6E736673, "nsfs"},
    {static_cast<long>(0xCAFE4A11), "bpf"},
    {0x6165676C, "pstore"},
    {static_cast<long>(0xDE5E81E4), "efivarfs"},
    {0x62656570, "configfs"},
    {0x65735543, "fusectl"},
    {0x1CD1, "devpts"},
    {0x19800202, "mqueue"},
    {0x42494E4D, "binfmt_misc"},
    {static_cast<long>(0xF97CFF8C), "selinuxfs"},
    {0x0187, "autofs"},
};

std::string_view PseudoFileSystemNamed(long type) {
    for (const PseudoFileSystem& fs : kPseudoFileSystems) {
        if (fs.magic == type) return fs.name;
    }
    return {};
}

// Opens `path` with `flags` and keeps the descriptor only when it names a
// regular file on an ordinary file system. `refusal` (when given) receives
// the reason of a refusal on principle. Files opened for writing get
// blocking mode back.
int OpenRegular(const std::string& path, int flags, std::string_view* refusal = nullptr) {
    if (OpenFaultFor(path)) {
        errno = EACCES;
        return HFILE_ERROR;
    }
    if (!PseudoFileSystemOf(path).empty()) {
        if (refusal) *refusal = kReasonPseudoFileSystem;
        errno = EPERM;
        return HFILE_ERROR;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return HFILE_ERROR;
    // Decided again on what was opened: the path may have changed between
    // the look and the open, or lead through a link elsewhere.
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && !PseudoFileSystemNamed(static_cast<long>(fs.f_type)).empty()) {
        ::close(fd);
        if (refusal) *refusal = kReasonPseudoFileSystem;
        errno = EPERM;
        return HFILE_ERROR;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (refusal) *refusal = kReasonNotRegularFile;
        errno = EACCES;
        return HFILE_ERROR;
    }
    // Blocking mode back for writes: the status flags are those of the open,
    // so one F_SETFL without the F_GETFL does it (access mode and creation
    // flags in `flags` are ignored by F_SETFL).
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY;
    if (!readOnly && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return HFILE_ERROR;
    }
    NoteOpened(fd, path);
    return fd;
}

// ---- Drive classes ----------------------------------------------------------
// The test seam that answers for GetDriveType while set.
// The drive-type seam, shared so that a run on another thread reads it
// whole while a test sets or clears it.
struct DriveTypeSeam {
    std::mutex lock;
    std::shared_ptr<const std::function<int(const std::string&)>> fake;
};
DriveTypeSeam& DriveTypeFake() {
    static DriveTypeSeam seam;
    return seam;
}

// File system magic numbers (statfs f_type) of network file systems.
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kCodaMagic = 0x73757245;
constexpr long kAfsMagic = 0x5346414F;
constexpr long kNcpMagic = 0x564C;
constexpr long kCephMagic = 0x00C36400;

bool IsNetworkFileSystem(long type) {
    switch (type) {
        case kNfsMagic: case kSmbMagic: case kCifsMagic: case kSmb2Magic:
        case kCodaMagic: case kAfsMagic: case kNcpMagic: case kCephMagic:
            return true;
        default:
            return false;
    }
}

// The "removable" flag of a sysfs block device folder: 1, 0, or -1 when the
// folder has no such file.
int ReadRemovableFlag(const std::string& folder) {
    std::ifstream in(folder + "/removable");
    int flag = -1;
    if (!(in >> flag)) return -1;
    return flag != 0 ? 1 : 0;
}

}  // namespace

// ---- Files ------------------------------------------------------------------

HFILE _lopen(const std::string& path, int mode) {
    return OpenRegular(path, mode == OF_WRITE ? O_WRONLY : O_RDONLY);
}

HFILE _lcreat(const std::string& path) {
    // Refuse to truncate anything but a regular file: O_TRUNC on a FIFO or a
    // device would block or do damage, so open first and truncate after.
    int fd = OpenRegular(path, O_WRONLY | O_CREAT);
    if (fd < 0) return HFILE_ERROR;
    if (::ftruncate(fd, 0) != 0) {
        _lclose(fd);
        return HFILE_ERROR;
    }
    return fd;
}

HFILE OpenFile(const std::string& path, int mode) {
    return (mode & OF_CREATE) != 0 ? _lcreat(path) : _lopen(path, mode);
}

HFILE OpenWithoutFollowing(const std::string& path, std::size_t peek, std::string& head) {
    head.clear();
    const int fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (fd < 0) return HFILE_ERROR;
    std::string bytes(peek, '\0');
    const ssize_t n = ReadFully(fd, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (n < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        _lclose(fd);
        return HFILE_ERROR;
    }
    head = bytes.substr(0, static_cast<std::size_t>(n));
    return fd;
}

HFILE AdoptDescriptor(int fd, const std::string& path) {
    if (fd >= 0) NoteOpened(fd, path);
    return fd;
}

HFILE CreateNewFile(const std::string& path) { return OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL); }

std::string_view PseudoFileSystemOf(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return {};
    return PseudoFileSystemNamed(static_cast<long>(fs.f_type));
}

ReadOpen OpenForReading(const std::string& path) {
    ReadOpen result;
    result.file = OpenRegular(path, O_RDONLY, &result.refusal);
    return result;
}

namespace {
bool IsFifoOrDeviceMode(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode); }
}  // namespace

bool IsFifoOrDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && IsFifoOrDeviceMode(st.st_mode);
}

ReadOpen OpenNamedForReading(const std::string& path) {
    if (!IsFifoOrDevice(path) || OpenFaultFor(path)) return OpenForReading(path);
    ReadOpen result;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return result;
    // Decided again on what was opened, as OpenRegular does.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !IsFifoOrDeviceMode(st.st_mode)) {
        ::close(fd);
        return OpenForReading(path);
    }
    NoteOpened(fd, path);
    result.file = fd;
    return result;
}

namespace {

// A read of a file under the read fault: the bytes before the fault's offset
// read as usual; a read that reaches the offset takes the bytes up to it and
// then fails, as a disk does at a bad sector.
long ReadUpToFault(HFILE file, std::span<std::uint8_t> buffer, std::uint64_t goodBytes) {
    const off_t at = ::lseek(file, 0, SEEK_CUR);
    const std::uint64_t position = at < 0 ? 0 : static_cast<std::uint64_t>(at);
    if (position + buffer.size() <= goodBytes) return static_cast<long>(ReadFully(file, buffer.data(), buffer.size()));
    if (position < goodBytes && ReadFully(file, buffer.data(), goodBytes - position) < 0) return -1;
    errno = EIO;
    return -1;
}

// Both reads: a bad handle and the fault seam fail here.
long ReadChecked(HFILE file, std::span<std::uint8_t> buffer) {
    if (file < 0) return -1;
    BeforeRead(file);
    if (const auto goodBytes = ReadFaultFor(file)) return ReadUpToFault(file, buffer, *goodBytes);
    return static_cast<long>(ReadFully(file, buffer.data(), buffer.size()));
}

}  // namespace

long _lread(HFILE file, std::span<std::uint8_t> buffer) { return ReadChecked(file, buffer); }

long _lreadat(HFILE file, std::span<std::uint8_t> buffer, std::uint64_t offset) {
    if (file < 0) return -1;
    BeforeRead(file);
    if (const auto goodBytes = ReadFaultFor(file); goodBytes && offset + buffer.size() > *goodBytes) {
        errno = EIO;
        return -1;
    }
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t got = ::pread(file, buffer.data() + total, buffer.size() - total,
                                    static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long>(total);
}

bool IsCachedAt(HFILE file, std::uint64_t offset) {
    if (file < 0) return true;
    char byte;
    iovec one{&byte, 1};
    const ssize_t got = ::preadv2(file, &one, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    return !(got < 0 && errno == EAGAIN);
}

std::optional<std::uint64_t> DataFrom(HFILE file, std::uint64_t offset) {
    if (file < 0 || ReadFaultFor(file)) return std::nullopt;
    const off_t data = ::lseek(file, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(std::max<off_t>(data, static_cast<off_t>(offset)));
    // ENXIO: no data at or after `offset`: a hole runs to the end, or
    // `offset` is at or past it.
    struct stat st {};
    if (errno != ENXIO || ::fstat(file, &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= offset)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

void AdviseSequentialRead(HFILE file) {
    if (file >= 0) (void)::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
}

long _lreadview(HFILE file, std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& view) {
    const long got = ReadChecked(file, buffer);
    view = got < 0 ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got));
    return got;
}

bool _lwrite(HFILE file, std::string_view bytes) {
    if (file < 0) return false;
    if (WriteFaultFor(file)) {  // a full disk: the first half lands, then the write fails
        ssize_t put = ::write(file, bytes.data(), bytes.size() / 2);
        (void)put;
        errno = ENOSPC;
        return false;
    }
    while (!bytes.empty()) {
        ssize_t put = ::write(file, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

long _llseek(HFILE file, long offset, int origin) {
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: errno = EINVAL; return -1;
    }
    off_t pos = ::lseek(file, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

bool TruncateFile(HFILE file, long size) {
    if (file < 0 || size < 0) return false;
    if (::ftruncate(file, static_cast<off_t>(size)) != 0) return false;
    return _llseek(file, size, 0) == size;
}

void _lclose(HFILE file) {
    if (file < 0) return;
    NoteClosed(file);
    ::close(file);  // not retried on EINTR: on Linux the descriptor is gone
}

void SetOpenFaultForTesting(std::function<bool(std::string_view path)> failOpen) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    f.failOpen = std::move(failOpen);
}

void SetReadFaultForTesting(std::function<bool(std::string_view path)> failRead, std::uint64_t goodBytes) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    // Handles already open keep what was decided when they were opened.
    f.failRead = std::move(failRead);
    f.failReadAfter = goodBytes;
}

void SetSlowReadForTesting(std::function<void(std::string_view path)> beforeRead) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    f.beforeRead = beforeRead ? std::make_shared<const std::function<void(std::string_view)>>(std::move(beforeRead))
                              : nullptr;
    if (!f.beforeRead) f.hookedPaths.clear();
    f.anyReadHook = f.beforeRead != nullptr;
}

namespace {

// BRIVOX_READ_GATE (files.h): set once as the program starts; a program
// started without it pays nothing, as the slow-read seam stays unset.
std::string_view NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

[[maybe_unused]] const bool readGateInstalled = [] {
    const char* gate = std::getenv("BRIVOX_READ_GATE");
    if (!gate || !*gate) return false;
    const std::string fifo = gate;
    SetSlowReadForTesting([fifo, name = std::string(NameOf(fifo))](std::string_view path) {
        if (NameOf(path) != name) return;
        // Opened once, on the first read held, without waiting for a writer;
        // then its reads wait for a token while the FIFO has a writer.
        static const int fd = [&fifo] {
            const int opened = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (opened >= 0) ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
            return opened;
        }();
        char token;
        while (fd >= 0 && ::read(fd, &token, 1) < 0 && errno == EINTR) {
        }
    });
    return true;
}();

}  // namespace

void SetWriteFaultForTesting(std::function<bool(std::string_view path)> failWrite) {
    FaultState& f = Faults();
    std::lock_guard guard(f.lock);
    f.failWrite = std::move(failWrite);
    if (!f.failWrite) f.writePaths.clear();
}

// ---- Drives -----------------------------------------------------------------

void SetDriveTypeForTesting(std::function<int(const std::string& directory)> driveType) {
    DriveTypeSeam& seam = DriveTypeFake();
    std::lock_guard guard(seam.lock);
    seam.fake = driveType ? std::make_shared<const std::function<int(const std::string&)>>(std::move(driveType)) : nullptr;
}

int GetDriveType(const std::string& directory) {
    std::shared_ptr<const std::function<int(const std::string&)>> fake;
    {
        DriveTypeSeam& seam = DriveTypeFake();
        std::lock_guard guard(seam.lock);
        fake = seam.fake;
    }
    if (fake) return (*fake)(directory);
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? DRIVE_NO_ROOT_DIR : DRIVE_UNKNOWN;
    }
    if (!S_ISDIR(st.st_mode)) return DRIVE_NO_ROOT_DIR;

    struct statfs fs {};
    if (::statfs(directory.c_str(), &fs) != 0) return DRIVE_UNKNOWN;
    if (IsNetworkFileSystem(static_cast<long>(fs.f_type))) return DRIVE_REMOTE;

    // Major 0 is an anonymous device: tmpfs, overlay, btrfs subvolumes, FUSE.
    // No block device stands behind it, so it cannot be removable media.
    unsigned major = ::major(st.st_dev);
    unsigned minor = ::minor(st.st_dev);
    if (major == 0) return DRIVE_FIXED;

    // A partition has no flag of its own; its parent disk's folder has.
    std::string folder = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    int removable = ReadRemovableFlag(folder);
    if (removable < 0) removable = ReadRemovableFlag(folder + "/..");
    if (removable < 0) return DRIVE_UNKNOWN;
    return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

}  // namespace brivox
