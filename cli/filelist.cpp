// SPDX-License-Identifier: MIT
// The --files-from list; see filelist.h.
#include "cli/filelist.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/printable.h"
#include "os/files.h"

namespace brivox::cli {
namespace {

// Turns the bytes of a file list into full paths in three separate steps: read the list whole,
// split it into entries, then resolve each entry and drop the directories. The steps share no
// state, and an error in resolving any entry gives up the whole list. Directories are recognised
// by stat, which follows symbolic links, so a link to a directory counts as one, while a path that
// stat cannot reach does not and stays in the list.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> SplitFileList(std::string_view bytes) {
    // With a NUL present a line feed is an ordinary byte of a name: "a\nb\0c" gives "a\nb" and
    // "c".
    const char separator = bytes.find('\0') != std::string_view::npos ? '\0' : '\n';
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string_view::npos) end = bytes.size();
        if (end > start) entries.emplace_back(bytes.substr(start, end - start));
        // A last entry without a separator puts start one past the size, which also ends the loop.
        start = end + 1;
    }
    return entries;
}

Result<std::string> ReadFileListBytes(const std::string& path) {
    std::ostringstream bytes;
    if (path == "-") {
        bytes << std::cin.rdbuf();
        if (std::cin.bad()) return Error{"standard input: cannot be read"};
        return bytes.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{MarkedName(path) + ": " + std::strerror(errno)};
    bytes << in.rdbuf();
    if (in.bad()) return Error{MarkedName(path) + ": cannot be read"};
    return bytes.str();
}

Result<std::vector<std::string>> ListedFilePaths(const std::vector<std::string>& entries, const std::string& dir,
                                                 bool underDir) {
    std::vector<std::string> paths;
    for (const std::string& entry : entries) {
        Result<std::string> full = FullPath(entry, dir);
        if (!full) return Error{MarkedName(entry) + ": " + full.error()};
        if (full->ends_with('/') || IsDirectory(*full)) continue;
        // The '/' that ends dir makes this prefix test exact: "/a/b/" does not match "/a/bc".
        // Directories were passed over above, so one outside dir is no error.
        if (underDir && !full->starts_with(dir))
            return Error{MarkedName(entry) + ": not below the directory, as --names-only needs"};
        paths.push_back(std::move(*full));
    }
    return paths;
}

}  // namespace brivox::cli
