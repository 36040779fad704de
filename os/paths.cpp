// SPDX-License-Identifier: MIT
// Paths: the working directory, full-path resolution, path splitting, and
// the locations of the program and of its settings.
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/files.h"

namespace brivox {
namespace {

std::string WithTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The parts of `path` between slashes, empty ones left out.
std::vector<std::string_view> SplitAtSlashes(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's home directory: $HOME when it is a full path, else the user's
// entry in the password database, else the root. Each answer is returned
// whole rather than assigned over an emptied string, which GCC 12 at -O3
// misreads as an overlapping copy (-Wrestrict).
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* user = ::getpwuid(::getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != '\0') return user->pw_dir;
    return "/";
}

}  // namespace

std::string GetStartupDirectory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE: a longer buffer helps; anything else (a deleted working
        // directory) leaves the root as the only directory that surely exists.
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    if (buffer.empty() || buffer[0] != '/') return "/";  // "(unreachable)/..."
    return WithTrailingSlash(std::move(buffer));
}

Result<std::string> FullPath(std::string_view text, std::string_view baseDir) {
    if (text.find('\0') != std::string_view::npos) {
        return Error{"The path holds a NUL character."};
    }
    std::string joined;
    if (text.empty() || text[0] != '/') {
        if (baseDir.empty() || baseDir[0] != '/') {
            return Error{"The base directory is not a full path."};
        }
        joined = std::string(baseDir) + "/";
    }
    joined += text;

    std::vector<std::string_view> kept;
    for (std::string_view part : SplitAtSlashes(joined)) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return Error{"The path leads above the root directory."};
            kept.pop_back();
            continue;
        }
        if (part.size() > kMaxName) {
            return Error{"A name in the path is longer than " + std::to_string(kMaxName) +
                         " bytes."};
        }
        kept.push_back(part);
    }

    std::string full = "/";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) full += '/';
        full += kept[i];
    }
    bool endsAsDirectory = text.empty() ? true : text.back() == '/';
    if (endsAsDirectory && full.back() != '/') full += '/';
    if (full.size() > kMaxPath) {
        return Error{"The path is longer than " + std::to_string(kMaxPath) + " bytes."};
    }
    return full;
}

PathParts SplitPath(std::string_view fullPath) {
    PathParts parts;
    std::size_t slash = fullPath.rfind('/');
    std::string_view fileName = fullPath;
    if (slash != std::string_view::npos) {
        parts.dir = std::string(fullPath.substr(0, slash + 1));
        fileName = fullPath.substr(slash + 1);
    }
    // The extension starts at the last dot: a name may hold several. A dot
    // that opens the name (".", "..", ".profile") starts no extension.
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || fileName == "..") {
        parts.name = std::string(fileName);
    } else {
        parts.name = std::string(fileName.substr(0, dot));
        parts.ext = std::string(fileName.substr(dot));
    }
    parts.wildcard = fileName.find_first_of("*?") != std::string_view::npos;
    return parts;
}

std::string GetModuleFileName() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) return "";
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut: try again, larger
    }
}

std::string GetProgramDirectory() {
    std::string program = GetModuleFileName();
    std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    return program.substr(0, slash + 1);
}

std::string GetSettingsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return WithTrailingSlash(config);
    std::string dir = WithTrailingSlash(HomeDirectory());
    dir += ".config/";
    return dir;
}

std::string GetStateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return WithTrailingSlash(state);
    std::string dir = WithTrailingSlash(HomeDirectory());
    dir += ".local/state/";
    return dir;
}

bool EnsureDirectory(const std::string& dir) {
    if (dir.empty()) return false;
    std::string path = dir[0] == '/' ? "/" : "";
    for (std::string_view part : SplitAtSlashes(dir)) {
        path += part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        path += '/';
    }
    return IsDirectory(path);
}

}  // namespace brivox
