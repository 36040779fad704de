// SPDX-License-Identifier: MIT
// Check files of the common tools; see checkfile.h.
#include "formats/checkfile.h"

#include <algorithm>
#include <array>

#include "engine/methods.h"
#include "os/text.h"

namespace brivox {
namespace {

// The algorithms, with the tags the writers use. CRC-32 is the zlib CRC,
// which the method PK-Zip computes.
constexpr std::array<CheckAlgorithm, 7> kAlgorithms = {{
    {"CRC32", 8, "PK-Zip"},
    {"MD5", 32, "MD5 (RFC 1321)"},
    {"SHA1", 40, "SHA-1"},
    {"SHA256", 64, "SHA-256"},
    {"SHA512", 128, "SHA-512"},
    {"BLAKE3", 64, "BLAKE3"},
    {"XXH128", 32, "XXH3-128"},
}};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A tag without its dashes, in upper case: "sha-256" becomes "SHA256".
std::string FoldedTag(std::string_view tag) {
    std::string folded;
    for (char c : tag)
        if (c != '-') folded += UpperAscii(c);
    return folded;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAllHex(std::string_view text) { return !text.empty() && std::ranges::all_of(text, IsHexDigit); }

bool IsTagChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// ---- Lines ----------------------------------------------------------------------
// The lines of `content` with their numbers, LF ending each and a CR before
// it dropped. A last line without LF still counts.
struct Line {
    std::string_view text;
    std::size_t number;
};

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view text = content.substr(pos, end - pos);
        if (text.ends_with('\r')) text.remove_suffix(1);
        lines.push_back({text, lines.size() + 1});
        pos = end + 1;
    }
    return lines;
}

bool IsBlankLine(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// A line that names no file in any format: empty, or a comment. SFV files
// comment with ';'; some GNU and BSD writers put '#' lines at the top.
bool IsCommentOrEmpty(std::string_view text) {
    return IsBlankLine(text) || text.starts_with(';') || text.starts_with('#');
}

// Undoes the escapes of a line that began with a backslash: "\\", "\n" and
// "\r". Nothing when the name holds another escape or ends in a lone
// backslash.
std::optional<std::string> Unescaped(std::string_view name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        if (++i == name.size()) return std::nullopt;
        switch (name[i]) {
            case '\\': plain += '\\'; break;
            case 'n': plain += '\n'; break;
            case 'r': plain += '\r'; break;
            default: return std::nullopt;
        }
    }
    return plain;
}

// The name of a line, escapes undone when the line began with a backslash.
std::optional<std::string> NameOf(std::string_view name, bool escaped) {
    if (name.empty()) return std::nullopt;
    if (!escaped) return std::string(name);
    return Unescaped(name);
}

// "HASH  name" or "HASH *name", perhaps behind a backslash.
std::optional<CheckEntry> ParseGnuLine(std::string_view text) {
    const bool escaped = text.starts_with('\\');
    if (escaped) text.remove_prefix(1);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank + 2 > text.size()) return std::nullopt;
    const std::string_view hash = text.substr(0, blank);
    const char mode = text[blank + 1];
    if (!IsAllHex(hash) || (mode != ' ' && mode != '*')) return std::nullopt;
    std::optional<std::string> name = NameOf(text.substr(blank + 2), escaped);
    if (!name) return std::nullopt;
    CheckEntry entry;
    entry.name = std::move(*name);
    entry.checksum = hash;
    return entry;
}

// "TAG (name) = HASH", perhaps behind a backslash, the tag perhaps padded
// ("SHA1  (name)"). The name may itself hold ") = ", so the last one ends it.
std::optional<CheckEntry> ParseBsdLine(std::string_view text) {
    const bool escaped = text.starts_with('\\');
    if (escaped) text.remove_prefix(1);
    const std::size_t open = text.find(" (");
    const std::size_t close = text.rfind(") = ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return std::nullopt;
    // Some writers pad the tag with blanks to line the names up.
    std::string_view tag = text.substr(0, open);
    while (tag.ends_with(' ')) tag.remove_suffix(1);
    const std::string_view hash = text.substr(close + 4);
    // A tag names an algorithm and is never a bare hex number: that is the
    // checksum of a GNU line whose name begins with "(".
    if (tag.empty() || !std::ranges::all_of(tag, IsTagChar) || IsAllHex(tag) || !IsAllHex(hash)) return std::nullopt;
    std::optional<std::string> name = NameOf(text.substr(open + 2, close - open - 2), escaped);
    if (!name) return std::nullopt;
    CheckEntry entry;
    entry.name = std::move(*name);
    entry.checksum = hash;
    entry.tag = tag;
    return entry;
}

// "name CRC32": the last blank-separated word is eight hex digits.
std::optional<CheckEntry> ParseSfvLine(std::string_view text) {
    const std::size_t end = text.find_last_not_of(" \t");
    if (end == std::string_view::npos) return std::nullopt;
    text = text.substr(0, end + 1);
    const std::size_t blank = text.find_last_of(" \t");
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view hash = text.substr(blank + 1);
    const std::size_t nameEnd = text.find_last_not_of(" \t", blank);
    if (hash.size() != 8 || !IsAllHex(hash) || nameEnd == std::string_view::npos) return std::nullopt;
    CheckEntry entry;
    entry.name = text.substr(0, nameEnd + 1);
    entry.checksum = hash;
    return entry;
}

std::optional<CheckEntry> ParseLineAs(CheckFormat format, std::string_view text) {
    switch (format) {
        case CheckFormat::Gnu: return ParseGnuLine(text);
        case CheckFormat::Bsd: return ParseBsdLine(text);
        case CheckFormat::Sfv: return ParseSfvLine(text);
        case CheckFormat::Brivox: break;
    }
    return std::nullopt;
}

std::string_view FormatWord(CheckFormat format) {
    switch (format) {
        case CheckFormat::Gnu: return "GNU";
        case CheckFormat::Bsd: return "BSD tag";
        case CheckFormat::Sfv: return "SFV";
        case CheckFormat::Brivox: break;
    }
    return "key file";
}

std::string LineProblem(CheckFormat format) { return "not a " + std::string(FormatWord(format)) + " check line"; }

// The format of one line: BSD before GNU, whose lines hold " (" only in a
// name behind a hex checksum, which no tag is, and GNU before SFV, since "HASH  name" ending in eight hex digits reads as
// SFV too.
std::optional<CheckFormat> FormatOfLine(std::string_view text) {
    for (CheckFormat format : {CheckFormat::Bsd, CheckFormat::Gnu, CheckFormat::Sfv})
        if (ParseLineAs(format, text)) return format;
    return std::nullopt;
}

// ---- Writing --------------------------------------------------------------------
bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

// Appends `name` with backslash, newline and carriage return written as
// "\\", "\n" and "\r", one character at a time.
void AppendEscaped(std::string& out, std::string_view name) {
    for (char c : name) {
        switch (c) {
            case '\\': out.push_back('\\'); out.push_back('\\'); break;
            case '\n': out.push_back('\\'); out.push_back('n'); break;
            case '\r': out.push_back('\\'); out.push_back('r'); break;
            default: out.push_back(c);
        }
    }
}

std::string Escaped(std::string_view name) {
    std::string escaped;
    AppendEscaped(escaped, name);
    return escaped;
}

std::string InCase(std::string_view checksum, bool upper) {
    std::string text(checksum);
    for (char& c : text) c = upper ? UpperAscii(c) : LowerAscii(c);
    return text;
}

bool HoldsControlByte(std::string_view name) {
    return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool NameContainsNoCase(std::string_view name, std::string_view part) {
    return FoldedTag(name).find(FoldedTag(part)) != std::string::npos;
}

}  // namespace

std::optional<CheckFormat> CheckFormatNamed(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, CheckFormat>, 4> kNames = {{
        {"brivox", CheckFormat::Brivox}, {"gnu", CheckFormat::Gnu}, {"bsd", CheckFormat::Bsd}, {"sfv", CheckFormat::Sfv},
    }};
    for (const auto& [word, format] : kNames)
        if (lstrcmpi(word, name) == 0) return format;
    return std::nullopt;
}

// ---- Algorithms -------------------------------------------------------------------

std::optional<CheckAlgorithm> AlgorithmOfTag(std::string_view tag) {
    const std::string folded = FoldedTag(tag);
    // xxhsum writes XXH3-128 as "XXH128"; some writers add the "3".
    const std::string wanted = folded == "XXH3128" ? "XXH128" : folded;
    for (const CheckAlgorithm& algorithm : kAlgorithms)
        if (algorithm.tag == wanted) return algorithm;
    return std::nullopt;
}

int MethodOfAlgorithm(const CheckAlgorithm& algorithm) {
    for (int i = 0; i < kAllMethodCount; ++i)
        if (MethodName(i) == algorithm.methodName) return i;
    return -1;
}

std::optional<CheckAlgorithm> AlgorithmOfMethod(int methodIndex) {
    for (const CheckAlgorithm& algorithm : kAlgorithms)
        if (methodIndex >= 0 && MethodOfAlgorithm(algorithm) == methodIndex) return algorithm;
    return std::nullopt;
}

std::optional<CheckAlgorithm> AlgorithmOfWidth(std::size_t hexDigits, std::string_view fileName) {
    const bool blake3 = NameContainsNoCase(fileName, "b3");
    const bool xxh = NameContainsNoCase(fileName, "xxh");
    for (const CheckAlgorithm& algorithm : kAlgorithms) {
        if (algorithm.hexDigits != hexDigits) continue;
        if (algorithm.tag == "SHA256" && blake3) continue;
        if (algorithm.tag == "BLAKE3" && !blake3) continue;
        if (algorithm.tag == "MD5" && xxh) continue;
        if (algorithm.tag == "XXH128" && !xxh) continue;
        return algorithm;
    }
    return std::nullopt;
}

// ---- Reading --------------------------------------------------------------------

std::optional<CheckFormat> DetectCheckFormat(std::string_view content) {
    for (const Line& line : SplitLines(content)) {
        if (IsCommentOrEmpty(line.text)) continue;
        return FormatOfLine(line.text);
    }
    return std::nullopt;
}

Result<CheckFile> ParseCheckFile(std::string_view content) {
    CheckFile file;
    bool detected = false;
    for (const Line& line : SplitLines(content)) {
        if (IsCommentOrEmpty(line.text)) continue;
        if (!detected) {
            const std::optional<CheckFormat> format = FormatOfLine(line.text);
            if (!format)
                return Error{"line " + std::to_string(line.number) + ": not a line of a key file or a check file"};
            file.format = *format;
            detected = true;
        }
        CheckEntry entry = ParseLineAs(file.format, line.text).value_or(CheckEntry{});
        if (entry.checksum.empty()) entry.problem = LineProblem(file.format);
        entry.lineNumber = line.number;
        file.entries.push_back(std::move(entry));
    }
    if (!detected) return Error{"no line names a file"};
    return file;
}

bool IsCheckFile(const std::string& path) {
    const Result<std::string> content = ReadKeyFileContent(path);
    return content && DetectCheckFormat(*content).has_value();
}

// ---- The reader -------------------------------------------------------------------

Result<CheckFileReader> CheckFileReader::Open(const std::string& path, int methodIndex) {
    Result<std::string> content = ReadKeyFileContent(path);
    if (!content) return Error{content.error()};
    Result<CheckFile> file = ParseCheckFile(*content);
    if (!file) return Error{file.error()};
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return CheckFileReader(std::move(*file), directory, fileName, methodIndex);
}

CheckFileReader::CheckFileReader(CheckFile file, std::string directory, std::string fileName, int methodIndex)
    : file_(std::move(file)), directory_(std::move(directory)), fileName_(std::move(fileName)),
      methodIndex_(methodIndex) {}

// The method line for an entry: the method named by the caller, else its
// tag's, CRC-32's for SFV, or its width's. A method line that names nothing
// fails the lines under it as of an unknown method.
KeyLine CheckFileReader::MethodLineFor(const CheckEntry& entry) const {
    KeyLine line;
    line.kind = KeyLine::Method;
    line.lineNumber = entry.lineNumber;
    std::optional<CheckAlgorithm> algorithm;
    switch (file_.format) {
        case CheckFormat::Bsd: algorithm = AlgorithmOfTag(entry.tag); break;
        case CheckFormat::Sfv: algorithm = AlgorithmOfTag("CRC32"); break;
        default: algorithm = AlgorithmOfWidth(entry.checksum.size(), fileName_); break;
    }
    line.methodIndex = methodIndex_ >= 0 ? methodIndex_ : algorithm ? MethodOfAlgorithm(*algorithm) : -1;
    line.name = algorithm ? std::string(algorithm->methodName) : entry.tag;
    return line;
}

// The directory of an entry's file: the check file's, or the full path's,
// followed by the directories the name holds ("./" dropped from its front).
std::string CheckFileReader::DirectoryOf(const CheckEntry& entry) const {
    std::string_view name = entry.name;
    while (name.starts_with("./")) name.remove_prefix(2);
    const std::size_t slash = name.rfind('/');
    const std::string_view below = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
    if (below.starts_with('/')) return std::string(below);
    return directory_ + std::string(below);
}

KeyLine CheckFileReader::FileLineFor(const CheckEntry& entry) const {
    KeyLine line;
    line.kind = KeyLine::File;
    line.lineNumber = entry.lineNumber;
    line.directory = DirectoryOf(entry);
    if (!entry.problem.empty()) {
        line.name = LineLabel(entry.lineNumber);
        line.hasName = true;
        line.damaged = true;
        line.path = line.directory + line.name;
        return line;
    }
    const std::size_t slash = entry.name.rfind('/');
    const std::string name = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    // A name the errors file could not carry on one line is given escaped.
    if (NeedsEscape(name)) {
        line.name.assign(1, '\\');
        AppendEscaped(line.name, name);
    } else {
        line.name = name;
    }
    line.hasName = !name.empty();
    line.checksum = entry.checksum;
    line.hasChecksum = true;
    line.path = line.directory + name;
    line.tooLong = line.path.size() > kMaxPath;
    return line;
}

std::optional<KeyLine> CheckFileReader::Next() {
    if (!started_) {
        // The empty directory line that follows a key file's title, so that
        // the errors file of a check file has a key file's shape.
        started_ = true;
        KeyLine line;
        line.kind = KeyLine::Directory;
        return line;
    }
    if (next_ >= file_.entries.size()) return std::nullopt;
    const CheckEntry& entry = file_.entries[next_];
    if (entry.problem.empty()) {
        KeyLine method = MethodLineFor(entry);
        if (method_ != method.methodIndex) {
            method_ = method.methodIndex;
            return method;
        }
    }
    const std::string directory = DirectoryOf(entry);
    if (inForce_ != directory) {
        inForce_ = directory;
        KeyLine line;
        line.kind = KeyLine::Directory;
        line.directory = directory;
        line.lineNumber = entry.lineNumber;
        return line;
    }
    ++next_;
    return FileLineFor(entry);
}

// ---- Writing --------------------------------------------------------------------

// An SFV line must also not read as a line of another format ("ab *c 0A"
// reads as a GNU line), or its file would be taken for one.
bool CheckLineCanCarry(CheckFormat format, std::string_view name) {
    if (name.empty()) return false;
    if (format != CheckFormat::Sfv) return true;
    if (HoldsControlByte(name) || name.starts_with(';') || name.starts_with('#') || name.ends_with(' ')) return false;
    return FormatOfLine(std::string(name) + " 00000000") == CheckFormat::Sfv;
}

bool CheckFormatCarries(CheckFormat format, int methodIndex) {
    switch (format) {
        case CheckFormat::Brivox: return true;
        case CheckFormat::Gnu:
        case CheckFormat::Bsd: return AlgorithmOfMethod(methodIndex).has_value();
        case CheckFormat::Sfv: return MethodOfAlgorithm(*AlgorithmOfTag("CRC32")) == methodIndex;
    }
    return false;
}

std::string_view CheckFormatCannotCarry(CheckFormat format) {
    return format == CheckFormat::Sfv ? "SFV files hold CRC-32 checksums only (method PK-Zip)."
                                      : "GNU and BSD check files hold the standard algorithms only.";
}

int DefaultCheckMethod(CheckFormat format) {
    const int sha256 = MethodOfAlgorithm(*AlgorithmOfTag("SHA256"));
    if (format != CheckFormat::Sfv && sha256 >= 0) return sha256;
    return MethodOfAlgorithm(*AlgorithmOfTag("CRC32"));
}

std::string CheckLine(CheckFormat format, std::string_view tag, std::string_view name, std::string_view checksum) {
    const bool escape = format != CheckFormat::Sfv && NeedsEscape(name);
    const std::string shown = escape ? Escaped(name) : std::string(name);
    const std::string lead = escape ? "\\" : "";
    switch (format) {
        case CheckFormat::Bsd: return lead + std::string(tag) + " (" + shown + ") = " + InCase(checksum, false) + "\n";
        case CheckFormat::Sfv: return shown + " " + InCase(checksum, true) + "\n";
        default: return lead + InCase(checksum, false) + "  " + shown + "\n";
    }
}

}  // namespace brivox
