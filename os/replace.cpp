// SPDX-License-Identifier: MIT
// Replacing a file by a complete new version, and telling whether two paths
// name one file; see files.h.
//
// The new version is written into an unnamed file (O_TMPFILE) in the target's
// directory, so a killed writer leaves nothing behind: the kernel frees an
// unnamed file with its last descriptor. Only when it is whole is it given a
// name and renamed over the target in one step. On a file system without
// unnamed files a named one is used instead, ".brivox-PID-XXXXXX": it is
// removed on SIGINT, SIGTERM and SIGHUP, and a later writer in that directory
// removes those of writers whose process no longer exists.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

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

void InstallCleanupHandlers() {
    if (handlersInstalled) return;
    struct sigaction sa {};
    sa.sa_handler = RemovePendingOnSignal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i)
        ::sigaction(kCleanupSignals[i], &sa, &previousActions[i]);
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

// The process id in a named temporary file's name, or 0 when the name is not
// one of ours.
pid_t WriterOf(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return 0;
    name.remove_prefix(kTempPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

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
// keeps what its creation gave it. The owner can only be changed with the
// privilege to do so, and is otherwise already the writer's.
void KeepOwnerAndMode(int fd, const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Without the privilege the group may still be set, when the writer
        // belongs to it; the owner stays the writer's.
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
}

int OpenUnnamed(const std::string& dir) {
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
// before it exists, so that no signal can come between.
int OpenNamed(const std::string& dir, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = NewTempName(dir);
        NotePending(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        ForgetPending(name);
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Gives the unnamed file `fd` a temporary name in `dir`.
bool LinkUnnamed(int fd, const std::string& dir, std::string& name) {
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
    while (const dirent* entry = ::readdir(d)) {
        const pid_t pid = WriterOf(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to know
        ::unlinkat(::dirfd(d), entry->d_name, 0);
    }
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

bool CommitReplacement(Replacement& r) {
    if (r.file == HFILE_ERROR) return false;
    bool placed = ::fsync(r.file) == 0;
    // An unnamed file for a target that does not exist yet is linked in its
    // place at once: nothing can be left over. Otherwise it gets a name
    // beside the target, then takes its place.
    if (placed && r.tempPath.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(r.file);
        if (::access(r.target.c_str(), F_OK) != 0 &&
            ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, r.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            _lclose(r.file);
            r.file = HFILE_ERROR;
            return true;
        }
        placed = LinkUnnamed(r.file, DirectoryOf(r.target), r.tempPath);
    }
    _lclose(r.file);
    r.file = HFILE_ERROR;
    if (placed) placed = std::rename(r.tempPath.c_str(), r.target.c_str()) == 0;
    if (!r.tempPath.empty()) {
        if (!placed) ::unlink(r.tempPath.c_str());
        ForgetPending(r.tempPath);
        r.tempPath.clear();
    }
    return placed;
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

FileIdentity IdentityOfHandle(HFILE file) {
    struct stat st {};
    if (file == HFILE_ERROR || ::fstat(file, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

}  // namespace brivox
