// SPDX-License-Identifier: MIT
// Replacing a file by a complete new version, and telling whether two paths
// name one file; see files.h.
//
// The new version is written into an unnamed file (O_TMPFILE) in the target's
// directory, so a killed writer leaves nothing behind: the kernel frees an
// unnamed file with its last descriptor. Only when it is whole is it given a
// name and renamed over the target in one step. On a file system without
// unnamed files a named one is used instead, ".brivox-PID-XXXXXX": it is
// removed on SIGINT, SIGTERM and SIGHUP, and its writer holds a lock (flock)
// on it from its creation until it is renamed, so that a later writer in
// that directory removes exactly the leftovers of writers that are gone. A
// process id says nothing of that: another PID namespace, or another host
// on a shared file system, has its own. The same holds for an unnamed file
// once it has its name, in the instant before its rename.
//
// A writer that must not lose another program's change compares the file
// in place with the version it started from just before the rename
// (CommitReplacementIfUnchanged); writers that take the WriterLock never
// meet there at all.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "os/files.h"

namespace brivox {
namespace {

constexpr std::string_view kTempPrefix = ".brivox-";
constexpr int kMaxLinkSteps = 40;  // as the kernel's own limit on nested links

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// ---- Named temporary files and signals ----------------------------------------
// The named temporary files of this process, as fixed buffers a signal
// handler may read. A slot is in use while its first byte is not NUL.
constexpr std::size_t kSlots = 8;
std::array<std::array<char, PATH_MAX>, kSlots> pendingNames{};
std::mutex pendingLock;
std::array<struct sigaction, 3> previousActions{};
constexpr std::array kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};
bool handlersInstalled = false;

// Removes the named temporary files, then lets the signal take the course it
// had before: the earlier handler, or the default action.
extern "C" void RemovePendingOnSignal(int sig) {
    const int savedErrno = errno;
    for (auto& name : pendingNames)
        if (name[0] != '\0') ::unlink(name.data());
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (kCleanupSignals[i] != sig) continue;
        const struct sigaction& before = previousActions[i];
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
        } else if (before.sa_handler == SIG_DFL) {
            ::signal(sig, SIG_DFL);
            ::raise(sig);
        }
    }
    errno = savedErrno;
}

// A signal the process was started with ignored (a background job's
// SIGINT, nohup's SIGHUP) stays ignored: the run goes on through it, so its
// files must stay too.
void InstallCleanupHandlers() {
    if (handlersInstalled) return;
    struct sigaction sa {};
    sa.sa_handler = RemovePendingOnSignal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        ::sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
        const struct sigaction& before = previousActions[i];
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        ::sigaction(kCleanupSignals[i], &sa, nullptr);
    }
    handlersInstalled = true;
}

void NotePending(const std::string& name) {
    std::lock_guard guard(pendingLock);
    InstallCleanupHandlers();
    for (auto& slot : pendingNames) {
        if (slot[0] != '\0' || name.size() >= slot.size()) continue;
        std::memcpy(slot.data(), name.c_str(), name.size() + 1);
        return;
    }
}

void ForgetPending(const std::string& name) {
    std::lock_guard guard(pendingLock);
    for (auto& slot : pendingNames) {
        if (slot[0] != '\0' && name == slot.data()) {
            slot[0] = '\0';
        }
    }
}

// Whether `name` is one of the named temporary files: ".brivox-", a process
// id, '-' and six digits.
bool IsTempName(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return false;
    name.remove_prefix(kTempPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) return false;
    for (char c : name.substr(0, dash))
        if (c < '0' || c > '9') return false;
    return true;
}

// ---- Locks --------------------------------------------------------------------
enum class LockTry { Taken, Busy, NoLocks };

LockTry TryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::Taken;
    return errno == EWOULDBLOCK ? LockTry::Busy : LockTry::NoLocks;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the regular file open as `fd` is the one that `path` names, the
// last name not followed.
bool StillNamedBy(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
           SameInode(held, named);
}

// A leftover temporary file in the directory `dirFd`, removed when its
// writer no longer holds its lock. The lock is taken first and the name
// checked again, so that a file that took its place meanwhile stays.
void RemoveIfWriterGone(int dirFd, const char* name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Locks over NFS need a descriptor open for writing.
    int fd = ::openat(dirFd, name, O_RDWR | kFlags);
    if (fd < 0) fd = ::openat(dirFd, name, O_RDONLY | kFlags);
    if (fd < 0) return;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && TryLock(fd) == LockTry::Taken &&
        ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(held, named))
        ::unlinkat(dirFd, name, 0);
    ::close(fd);
}

std::atomic<bool> unnamedFilesAvailable{true};

// ---- The target -------------------------------------------------------------
// The file that a write to `path` replaces: `path` with its symbolic links
// followed, so that the link stays and its target gets the new content. A
// dangling link gives the path it points to.
std::string FollowLinks(const std::string& path) {
    std::string target = path;
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0) return target;
        link.resize(static_cast<std::size_t>(n));
        target = link.starts_with('/') ? link : DirectoryOf(target) + link;
    }
    return target;
}

// Gives the new file the old one's owner, group and permissions; a new file
// gets mode 0666 less the umask. The owner can only be changed with the
// privilege to do so, and is otherwise already the writer's.
// The process's file mode creation mask, read without changing it.
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void KeepOwnerAndMode(int fd, const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        // A new file gets what creating it would have given it. A named
        // temporary file starts private (0600), so that nobody opens it
        // before it has the old file's mode.
        ::fchmod(fd, 0666 & ~CurrentUmask());
        return;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Without the privilege the group may still be set, when the writer
        // belongs to it; the owner stays the writer's.
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
}

int OpenUnnamed(const std::string& dir) {
    if (!unnamedFilesAvailable) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// A fresh name for a temporary file in `dir`: ".brivox-PID-NNNNNN".
std::string NewTempName(const std::string& dir) {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned number = 100000 + (now + 7919 * counter++) % 900000;
    return dir + std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(number);
}

// Creates a named temporary file in `dir`, known to the signal handlers
// before it exists, so that no signal can come between, and locked before
// anything is written to it. Another writer's cleaning may take the lock in
// the instant before this one does and remove the file: another name is
// then tried.
int OpenNamed(const std::string& dir, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = NewTempName(dir);
        NotePending(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (TryLock(fd) != LockTry::Busy && StillNamedBy(fd, name)) return fd;
            ::close(fd);
            ForgetPending(name);
            continue;
        }
        ForgetPending(name);
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Gives the unnamed file `fd` a temporary name in `dir`, locked as a named
// temporary file is before the name appears.
bool LinkUnnamed(int fd, const std::string& dir, std::string& name) {
    TryLock(fd);  // nobody else can reach an unnamed file: taken at once
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = NewTempName(dir);
        NotePending(name);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        ForgetPending(name);
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

void RemoveDeadWritersFiles(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* entry = ::readdir(d))
        if (IsTempName(entry->d_name)) RemoveIfWriterGone(::dirfd(d), entry->d_name);
    ::closedir(d);
}

Replacement BeginReplacement(const std::string& path) {
    Replacement r;
    r.target = FollowLinks(path);
    // A file its owner made read-only is not replaced either.
    if (::access(r.target.c_str(), F_OK) == 0 && ::access(r.target.c_str(), W_OK) != 0) return r;
    const std::string dir = DirectoryOf(r.target);
    RemoveDeadWritersFiles(dir);
    int fd = OpenUnnamed(dir);
    if (fd < 0 && errno != EACCES && errno != EROFS && errno != ENOENT && errno != ENOTDIR)
        fd = OpenNamed(dir, r.tempPath);  // no unnamed files on this file system
    if (fd < 0) {
        r.tempPath.clear();
        return r;
    }
    KeepOwnerAndMode(fd, r.target);
    // Known to the file services under the target's path, so that their
    // write seams apply to the new version as to the file it replaces.
    r.file = AdoptDescriptor(fd, r.target);
    return r;
}

namespace {

std::string ProcPathOf(HFILE file) { return "/proc/self/fd/" + std::to_string(file); }

// Gives an unnamed new version its temporary name; a named one has it.
bool EnsureNamed(Replacement& r) {
    return !r.tempPath.empty() || LinkUnnamed(r.file, DirectoryOf(r.target), r.tempPath);
}

// The new version's temporary name is gone: it was renamed.
void NameTaken(Replacement& r) {
    ForgetPending(r.tempPath);
    r.tempPath.clear();
}

// Renames `from` to `to` unless something is at `to` (errno EEXIST then).
// File systems without RENAME_NOREPLACE (NFS) make a hard link instead,
// which never replaces either; those without hard links too (vfat, most
// FUSE) look first, which leaves the instant between look and rename.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The new version of a file another program changed, kept beside it as
// "NAME.new" (or "NAME.new.2", ...; nothing existing is replaced). Its path,
// or empty when it could not be kept.
std::string KeepBeside(Replacement& r) {
    if (!EnsureNamed(r)) return {};
    for (int n = 1; n <= 99; ++n) {
        std::string kept = r.target + ".new";
        if (n > 1) kept += '.' + std::to_string(n);
        if (MoveWithoutReplacing(r.tempPath, kept)) {
            NameTaken(r);
            return kept;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// A new file: put in place only while nothing is there, in one step.
Placement PlaceNew(Replacement& r) {
    if (r.tempPath.empty()) {
        if (::linkat(AT_FDCWD, ProcPathOf(r.file).c_str(), AT_FDCWD, r.target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Placement::Placed;
        if (errno == EEXIST) return Placement::Changed;
        if (!EnsureNamed(r)) return Placement::Failed;
    }
    if (MoveWithoutReplacing(r.tempPath, r.target)) {
        NameTaken(r);
        return Placement::Placed;
    }
    return errno == EEXIST ? Placement::Changed : Placement::Failed;
}

// An existing file: renamed over while it is still the version started from.
Placement PlaceOver(Replacement& r, const FileVersion& startedFrom) {
    if (!EnsureNamed(r)) return Placement::Failed;
    if (VersionOf(r.target) != startedFrom) return Placement::Changed;
    if (std::rename(r.tempPath.c_str(), r.target.c_str()) != 0) return Placement::Failed;
    NameTaken(r);
    return Placement::Placed;
}

// Closes the new version (its lock held until now, past its rename) and
// removes its temporary name if it still has one.
void EndCommit(Replacement& r) {
    _lclose(r.file);
    r.file = HFILE_ERROR;
    if (r.tempPath.empty()) return;
    ::unlink(r.tempPath.c_str());
    NameTaken(r);
}

}  // namespace

CommitResult CommitReplacementIfUnchanged(Replacement& r, const FileVersion& startedFrom) {
    CommitResult result;
    if (r.file == HFILE_ERROR) return result;
    if (::fsync(r.file) == 0) result.placement = startedFrom.exists ? PlaceOver(r, startedFrom) : PlaceNew(r);
    if (result.placement == Placement::Changed) result.keptAs = KeepBeside(r);
    EndCommit(r);
    return result;
}

void AbandonReplacement(Replacement& r) {
    if (r.file != HFILE_ERROR) _lclose(r.file);
    r.file = HFILE_ERROR;
    if (r.tempPath.empty()) return;
    ::unlink(r.tempPath.c_str());
    ForgetPending(r.tempPath);
    r.tempPath.clear();
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

FileVersion VersionOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    constexpr std::int64_t kNs = 1000000000;
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec};
}

void SetUnnamedFilesForTesting(bool available) { unnamedFilesAvailable = available; }

FileIdentity IdentityOfHandle(HFILE file) {
    struct stat st {};
    if (file == HFILE_ERROR || ::fstat(file, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// ---- One writer at a time ------------------------------------------------------
// The lock file's holder removes it as it lets go, while it still holds the
// lock; whoever waited on the removed file finds, once it has the lock, that
// the name no longer leads to it, and takes the lock file that is there now.
// So at every moment at most one writer holds the lock that the name leads to.
namespace {

constexpr std::string_view kLockSuffix = ".brivox-lock";

// A name's hash, as 16 hexadecimal digits (FNV-1a, 64 bits).
std::string HashOf(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

std::string WriterLockPath(const std::string& path) {
    const std::string target = FollowLinks(path);
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A long name is cut and told apart by its hash, so that the lock
    // file's name fits where the key file's did.
    if (1 + name.size() + kLockSuffix.size() > kMaxName)
        name = name.substr(0, kMaxName - 1 - kLockSuffix.size() - 17) + "-" + HashOf(name);
    return dir + "." + name + std::string(kLockSuffix);
}

WriterLock WriterLock::Take(const std::string& path, bool wait) {
    WriterLock lock;
    lock.path_ = WriterLockPath(path);
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Readable and writable by all the umask lets, so that every user
        // who may write the file can lock it; one made by another user is
        // locked through a descriptor for reading.
        int fd = ::open(lock.path_.c_str(), O_RDWR | kFlags, 0666);
        if (fd < 0 && errno == EACCES) fd = ::open(lock.path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return lock;
        int taken = 0;
        while ((taken = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
        }
        if (taken != 0) {
            lock.state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
            ::close(fd);
            return lock;
        }
        if (StillNamedBy(fd, lock.path_)) {
            lock.fd_ = fd;
            lock.state_ = State::Held;
            NotePending(lock.path_);
            return lock;
        }
        ::close(fd);  // its holder removed it as it let go
    }
    return lock;
}

WriterLock::WriterLock(WriterLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), state_(other.state_) {}

WriterLock& WriterLock::operator=(WriterLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        state_ = other.state_;
    }
    return *this;
}

FileIdentity WriterLock::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

void WriterLock::Release() {
    if (fd_ < 0) return;
    // Forgotten by the signal handlers first: once removed, the name may
    // soon be another writer's lock file.
    ForgetPending(path_);
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    state_ = State::Unavailable;
}

}  // namespace brivox
