// SPDX-License-Identifier: MIT
// Directory search: the entries of one directory that match a name pattern,
// sorted by name in byte order.
//
// The search never opens an entry: it reads the directory once and learns
// each entry's kind from the directory entry type, or from fstatat without
// following links, and only for a symbolic link from stat on its target. So a
// FIFO, socket or device in the directory can never block it, and a link to a
// directory never turns the walk into a loop.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/match.h"
#include "os/files.h"

namespace brivox {
namespace {

enum class Kind { kFile, kDirectory, kOther };

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::kFile;
    if (S_ISDIR(mode)) return Kind::kDirectory;
    return Kind::kOther;
}

// The kind of one entry, as the search sees it: a link counts as a file when
// it leads to a regular file, and as nothing otherwise (a link to a directory
// is not a directory here; a dangling link or a loop is nothing).
Kind KindOfEntry(int dirFd, const dirent& entry) {
    struct stat st {};
    switch (entry.d_type) {
        case DT_REG: return Kind::kFile;
        case DT_DIR: return Kind::kDirectory;
        case DT_LNK: break;
        case DT_UNKNOWN:
            if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
            if (!S_ISLNK(st.st_mode)) return KindOfMode(st.st_mode);
            break;
        default: return Kind::kOther;  // FIFO, socket, device
    }
    if (::fstatat(dirFd, entry.d_name, &st, 0) != 0) return Kind::kOther;
    return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kOther;
}

// Hidden names, which the search passes over.
bool IsHiddenName(std::string_view name) { return name.empty() || name[0] == '.'; }

// Names that a key file line could not carry: they hold a control byte.
bool IsUnusableName(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// True when the directory open as `dirFd` is the root of the file system,
// whose ".." is the directory itself.
bool IsRoot(int dirFd) {
    struct stat self {}, parent {};
    return ::fstat(dirFd, &self) == 0 && ::fstatat(dirFd, "..", &parent, 0) == 0 &&
           self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
}

// Hands the entry at `record.next` out, or answers -1 when none is left.
int TakeNext(FindRecord& record) {
    if (record.next >= record.entries.size()) {
        record.attrib = 0;
        record.name.clear();
        return -1;
    }
    const FindRecord::Entry& entry = record.entries[record.next++];
    record.attrib = entry.attrib;
    record.name.assign(record.names, entry.offset, entry.length);
    return 0;
}

// Packs `name` into the record's entries.
void KeepEntry(FindRecord& record, std::uint8_t attrib, std::string_view name) {
    record.entries.push_back(FindRecord::Entry{static_cast<std::uint32_t>(record.names.size()),
                                               static_cast<std::uint16_t>(name.size()), attrib});
    record.names.append(name);
}

// The entries in byte order of their names.
void SortEntries(FindRecord& record) {
    const std::string_view names = record.names;
    std::sort(record.entries.begin(), record.entries.end(),
              [names](const FindRecord::Entry& a, const FindRecord::Entry& b) {
                  return names.substr(a.offset, a.length) < names.substr(b.offset, b.length);
              });
}

}  // namespace

int FindFirst(const std::string& pathWithPattern, std::uint8_t mask, FindRecord& record) {
    record = FindRecord{};
    std::size_t slash = pathWithPattern.rfind('/');
    std::string dir = slash == std::string::npos ? "." : pathWithPattern.substr(0, slash + 1);
    std::string_view pattern = std::string_view(pathWithPattern).substr(
        slash == std::string::npos ? 0 : slash + 1);
    if (pattern.empty()) return -1;

    // O_NONBLOCK and O_DIRECTORY: a FIFO named as the directory is refused
    // at once instead of waiting for a writer.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dirFd < 0) {
        record.failed = true;
        return -1;
    }
    DIR* stream = ::fdopendir(dirFd);
    if (stream == nullptr) {
        ::close(dirFd);
        record.failed = true;
        return -1;
    }

    const bool wantDirectories = (mask & FA_DIREC) != 0;
    const bool atRoot = wantDirectories && IsRoot(dirFd);
    // readdir tells the end from a failure only through errno, and the
    // checks in the loop may leave errno set, so it is cleared each time.
    const dirent* entry;
    bool readFailed = false;
    while ((errno = 0, entry = ::readdir(stream)) != nullptr) {
        std::string_view name = entry->d_name;
        bool dotEntry = name == "." || name == "..";
        if (dotEntry) {
            if (!wantDirectories || atRoot) continue;
        } else if (IsHiddenName(name)) {
            continue;
        }
        if (MatchPattern(pattern, name) == 0) continue;
        Kind kind = dotEntry ? Kind::kDirectory : KindOfEntry(dirFd, *entry);
        std::uint8_t attrib = 0;
        if (kind == Kind::kDirectory && wantDirectories) {
            attrib = FA_DIREC;
        } else if (kind != Kind::kFile) {
            continue;
        }
        if (!dotEntry && IsUnusableName(name)) {
            record.unusable.emplace_back(attrib, name);
        } else if (record.names.size() + name.size() <= UINT32_MAX) {
            KeepEntry(record, attrib, name);
        } else {
            // Names past 4 GiB of names: no directory has them, but the
            // offsets must not wrap.
            readFailed = true;
            break;
        }
    }
    readFailed = readFailed || errno != 0;
    ::closedir(stream);
    if (readFailed) {
        record.entries.clear();
        record.names.clear();
        record.unusable.clear();
        record.failed = true;
        return -1;
    }
    SortEntries(record);
    std::sort(record.unusable.begin(), record.unusable.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return TakeNext(record);
}

int FindNext(FindRecord& record) { return TakeNext(record); }

}  // namespace brivox
