// SPDX-License-Identifier: MIT
// Preloaded into brivox-cli (LD_PRELOAD) by the campaign scripts, to put a
// run where a test wants it without any seam in the program itself:
//   BRIVOX_SHIM_STOP_AT_RENAME  the process stops itself (SIGSTOP) just
//       before it renames a new version named ".brivox-..." into place,
//       so that the script's signal lands between naming and placing;
//   BRIVOX_SHIM_NO_TMPFILE      opening an unnamed file (O_TMPFILE) fails
//       with EOPNOTSUPP, as on NFS, CIFS, vfat or FUSE.
#undef _FORTIFY_SOURCE  // the fortified open() would clash with the one below
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void StopBeforePlacing(const char* from) {
    if (!std::getenv("BRIVOX_SHIM_STOP_AT_RENAME")) return;
    const char* slash = std::strrchr(from, '/');
    if (std::strncmp(slash ? slash + 1 : from, ".brivox-", 8) == 0) ::raise(SIGSTOP);
}

bool RefusesUnnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE && std::getenv("BRIVOX_SHIM_NO_TMPFILE");
}

using OpenFunction = int (*)(const char*, int, ...);

int Open(const char* name, const char* path, int flags, std::va_list args) {
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    if (RefusesUnnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const OpenFunction open = Next<OpenFunction>("open");
    static const OpenFunction open64 = Next<OpenFunction>("open64");
    return (std::strcmp(name, "open") == 0 ? open : open64)(path, flags, mode);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    StopBeforePlacing(from);
    return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    StopBeforePlacing(from);
    return next(fromDir, from, toDir, to, flags);
}

int open(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int fd = Open("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int fd = Open("open64", path, flags, args);
    va_end(args);
    return fd;
}

}  // extern "C"
