// SPDX-License-Identifier: MIT
// Settings in INI text. The file is kept as its lines, so a write changes
// only the one line it must and leaves every other section, key, comment and
// blank line as it was. A write goes to a new file beside the old one, which
// then replaces the old one by rename: a crash leaves either file whole.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/files.h"

namespace brivox {
namespace {

// Settings files are small; a larger file is not taken for one.
constexpr std::size_t kMaxSettingsFile = 16 * 1024 * 1024;

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// What one line of INI text is.
struct IniLine {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // the key's value, trimmed
};

IniLine ParseLine(std::string_view raw) {
    std::string_view line = Trim(raw);
    IniLine parsed;
    if (line.empty() || line[0] == ';' || line[0] == '#') return parsed;
    if (line[0] == '[') {
        std::size_t close = line.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = IniLine::kSection;
        parsed.name = Trim(line.substr(1, close - 1));
        return parsed;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return parsed;
    parsed.kind = IniLine::kKey;
    parsed.name = Trim(line.substr(0, eq));
    parsed.value = Trim(line.substr(eq + 1));
    return parsed;
}

// The text of a settings file cut into lines; each keeps its own line end
// ("\n" or "\r\n"), and the last one may have none.
struct IniText {
    std::vector<std::string> lines;
    bool crlf = false;  // the file's first line ended in CR LF
};

IniText SplitLines(std::string_view text) {
    IniText ini;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        ini.lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    if (!ini.lines.empty()) {
        const std::string& first = ini.lines.front();
        ini.crlf = first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0;
    }
    return ini;
}

// The whole content of a readable regular file, or an error.
Result<std::string> ReadWholeFile(const std::string& path) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return Error{"cannot open"};
    std::string text;
    std::vector<std::uint8_t> chunk(8192);
    long got;
    while ((got = _lread(file, chunk)) > 0) {
        text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
        if (text.size() > kMaxSettingsFile) {
            got = -1;
            break;
        }
    }
    _lclose(file);
    if (got < 0) return Error{"cannot read"};
    return text;
}

// Where a section's lines lie: the header line, and one past its last
// non-blank line, where a new key is best added.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t insertAt = 0;
};

std::optional<SectionSpan> FindSection(const IniText& ini, std::string_view section) {
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        IniLine line = ParseLine(ini.lines[i]);
        if (line.kind != IniLine::kSection || !EqualsIgnoringAsciiCase(line.name, section)) continue;
        SectionSpan span{i, i + 1};
        for (std::size_t j = i + 1; j < ini.lines.size(); ++j) {
            if (ParseLine(ini.lines[j]).kind == IniLine::kSection) break;
            if (!Trim(ini.lines[j]).empty()) span.insertAt = j + 1;
        }
        return span;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const IniText& ini, const SectionSpan& span, std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.insertAt; ++i) {
        IniLine line = ParseLine(ini.lines[i]);
        if (line.kind == IniLine::kKey && EqualsIgnoringAsciiCase(line.name, key)) return i;
    }
    return std::nullopt;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The pieces one after another. Appending to one string also avoids
// `"[" + std::string(...)`, an insert at the front of a temporary that GCC 12
// at -O3 misreads as an overlapping copy (-Wrestrict).
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

// Sets the key in the text, adding the section and the key where missing.
void SetKey(IniText& ini, std::string_view section, std::string_view key, std::string_view value) {
    const std::string eol = ini.crlf ? "\r\n" : "\n";
    if (!ini.lines.empty() && ini.lines.back().back() != '\n') ini.lines.back() += eol;

    std::optional<SectionSpan> span = FindSection(ini, section);
    if (!span) {
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.push_back(eol);
        ini.lines.push_back(Joined({"[", section, "]", eol}));
        ini.lines.push_back(Joined({key, "=", value, eol}));
        return;
    }
    if (std::optional<std::size_t> at = FindKey(ini, *span, key)) {
        // Keep the key as the file spells it, and the line's own line end.
        std::string& line = ini.lines[*at];
        std::string lineEnd = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? "\r\n"
                              : line.back() == '\n'                                          ? "\n"
                                                                                              : "";
        line = Joined({ParseLine(line).name, "=", value, lineEnd});
        return;
    }
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(span->insertAt),
                     Joined({key, "=", value, eol}));
}

bool BreaksLines(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A section or key name that reads back as itself: not empty, no blanks at
// its edges (reading trims them), no line break or NUL, and not starting
// with what makes a line a comment or a section header.
bool ReadsBackAsName(std::string_view name) {
    return !name.empty() && Trim(name) == name && !BreaksLines(name) &&
           name.find('\0') == std::string_view::npos && name.find_first_of(";#[") != 0;
}

// The value as written: in double quotes when reading would otherwise trim
// blanks from its edges or take quotes of its own away.
std::string ValueText(std::string_view value) {
    bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (Trim(value) == value && !quoted) return std::string(value);
    return Joined({"\"", value, "\""});
}

// Writes `text` to a new file in the folder of `target`, with `mode` and the
// owner of the old file when there was one, and renames it over `target`.
bool ReplaceFile(const std::string& target, const std::string& text, const struct stat* old) {
    std::string temp;
    HFILE fd = HFILE_ERROR;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = CreateNewFile(temp);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    if (old != nullptr) {
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
        // Keeping the owner only works for root; a user's own file is theirs anyway.
        if (ok && ::fchown(fd, old->st_uid, old->st_gid) != 0) { /* not critical */ }
    }
    ok = ok && _lwrite(fd, text) && ::fsync(fd) == 0;
    _lclose(fd);
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The file that a write must replace: the target of a symbolic link, so the
// link stays a link.
std::string ResolveLink(const std::string& file) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (real == nullptr) return file;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& file) {
    std::string_view found = defaultValue;
    Result<std::string> text = ReadWholeFile(file);
    IniText ini;
    if (text) {
        ini = SplitLines(*text);
        if (std::optional<SectionSpan> span = FindSection(ini, section)) {
            if (std::optional<std::size_t> at = FindKey(ini, *span, key)) {
                found = Unquote(ParseLine(ini.lines[*at]).value);
            }
        }
    }
    std::size_t limit = size == 0 ? 0 : size - 1;
    return std::string(found.substr(0, std::min(limit, found.size())));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file) {
    if (!ReadsBackAsName(section) || !ReadsBackAsName(key)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) {
        return false;
    }
    if (BreaksLines(value) || value.find('\0') != std::string_view::npos) return false;

    const std::string target = ResolveLink(file);
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;

    IniText ini;
    if (exists) {
        // Root may write anything, so the permission bits decide whether
        // the file is read-only; a real open for writing checks the rest
        // (and the fault seam), and a FIFO or device is refused there.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
        HFILE probe = _lopen(target, OF_WRITE);
        if (probe == HFILE_ERROR) return false;
        _lclose(probe);
        Result<std::string> text = ReadWholeFile(target);
        if (!text) return false;
        ini = SplitLines(*text);
    }

    SetKey(ini, section, key, ValueText(value));
    std::string content;
    for (const std::string& line : ini.lines) content += line;
    return ReplaceFile(target, content, exists ? &old : nullptr);
}

}  // namespace brivox
