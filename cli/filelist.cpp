// SPDX-License-Identifier: MIT
// The --files-from list; see filelist.h.
#include "cli/filelist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
    const bool standardInput = path == "-";
    const std::string what = standardInput ? std::string("standard input") : MarkedName(path);
    // A descriptor of its own for standard input, so that closing it leaves
    // the process's standard input alone; a named list may be a pipe.
    const int fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{what + ": " + std::strerror(errno)};
    const HFILE file = AdoptDescriptor(fd, path);
    std::string bytes;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        // A failed read is never the end of the list: the files after it
        // would be left out without a word.
        const long got = _lread(file, buffer);
        if (got < 0) {
            const int error = errno;
            _lclose(file);
            return Error{what + ": cannot be read (" + std::strerror(error) + ")"};
        }
        bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < buffer.size()) break;
    }
    _lclose(file);
    return bytes;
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
