// Replacing a file by a complete new copy, and telling whether two paths
// name one file; see files.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "os/files.h"

namespace brivox {

HFILE CreateTempBeside(const std::string& path, std::string& tempPath) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = dir + ".brivox-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    ::close(fd);
    // Reopened through the file services, so their write seams and checks
    // apply to the temporary file as to any other.
    HFILE file = _lopen(name, OF_WRITE);
    if (file == HFILE_ERROR) {
        ::unlink(name.c_str());
        return HFILE_ERROR;
    }
    tempPath = name;
    return file;
}

bool ReplaceWithTemp(const std::string& tempPath, const std::string& path) {
    return std::rename(tempPath.c_str(), path.c_str()) == 0;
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
