// SPDX-License-Identifier: MIT
// Key file reader: line classification, tokens, method lookup and the
// directory in force; see keyfile.h.
#include "formats/keyfile.h"

#include <algorithm>
#include <utility>

#include "engine/methods.h"

namespace brivox {
namespace {

// Token separators of file and directory lines, and of method names, whose
// blanks belong to the name.
constexpr std::string_view kBlankSeparators = " \t\r\n";
constexpr std::string_view kMethodSeparators = "\t\r\n";
constexpr std::string_view kLeadingRun = " \t";

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first token of `text`: leading separators skipped, up to the next
// separator. Empty when the text holds only separators.
std::string_view FirstToken(std::string_view text, std::string_view separators) {
    std::size_t start = text.find_first_not_of(separators);
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    return text.substr(0, text.find_first_of(separators));
}

// The text behind the first token.
std::string_view AfterFirstToken(std::string_view text, std::string_view separators) {
    std::size_t start = text.find_first_not_of(separators);
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_first_of(separators, start);
    return end == std::string_view::npos ? std::string_view{} : text.substr(end);
}

// A line as the writer writes it: one TAB, a name that is not empty, a TAB.
// The name is every byte between the two TABs, blanks at its edges included.
bool TakeWrittenFileLine(std::string_view text, std::string_view& name, std::string_view& checksum) {
    if (!text.starts_with('\t')) return false;
    std::size_t tab = text.find('\t', 1);
    if (tab == std::string_view::npos || tab == 1) return false;
    name = text.substr(1, tab - 1);
    checksum = FirstToken(text.substr(tab), kBlankSeparators);
    return true;
}

// Any other file line: after the leading run of blanks and TABs, the name
// runs to the next TAB when there is one (hand-made lines that keep the
// writer's TAB), else the line splits into tokens at blanks and TABs.
void TakeOtherFileLine(std::string_view text, std::string_view& name, std::string_view& checksum) {
    std::size_t start = text.find_first_not_of(kLeadingRun);
    std::string_view rest = start == std::string_view::npos ? std::string_view{} : text.substr(start);
    if (std::size_t tab = rest.find('\t'); tab != std::string_view::npos) {
        name = rest.substr(0, tab);
        checksum = FirstToken(rest.substr(tab), kBlankSeparators);
    } else {
        name = FirstToken(rest, kBlankSeparators);
        checksum = FirstToken(AfterFirstToken(rest, kBlankSeparators), kBlankSeparators);
    }
}

// Whether `text` is a file line exactly as a writer writes it: one TAB, a
// name that holds no TAB, one or two TABs, the checksum, and nothing after
// it but blanks and TABs. Two lines run together, a lost or doubled TAB, a
// blank in the TAB's place or a word after the checksum make any other line.
bool IsWrittenFileLine(std::string_view text) {
    if (!text.starts_with('\t')) return false;
    const std::size_t tab = text.find('\t', 1);
    if (tab == std::string_view::npos || tab == 1) return false;
    std::size_t at = tab + 1;
    if (at < text.size() && text[at] == '\t') ++at;
    const std::size_t end = text.find_first_of(kBlankSeparators, at);
    if (at == text.size() || end == at) return false;
    return end == std::string_view::npos || text.find_first_not_of(" \t", end) == std::string_view::npos;
}

// Control bytes other than TAB: a writer never puts them into a key file.
bool HoldsStrayControlByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
    }
    return false;
}

void TakeFileLine(std::string_view text, KeyLine& line) {
    std::string_view name, checksum;
    if (!TakeWrittenFileLine(text, name, checksum)) TakeOtherFileLine(text, name, checksum);
    line.kind = KeyLine::File;
    line.name = name;
    line.hasName = !name.empty();
    line.checksum = checksum;
    line.hasChecksum = !checksum.empty();
    line.tooLong = name.size() > kMaxName;
    // A line without a checksum fails as such; any other line not as a
    // writer writes it is damaged.
    line.damaged = line.hasChecksum && !IsWrittenFileLine(text);
}

// A method line names a method only as a writer writes it: the name, or
// the start of one, right after the tag, with no TAB or other control byte.
void TakeMethodLine(std::string_view text, KeyLine& line) {
    const std::string_view after = text.substr(kMethodTag.size());
    std::string_view name = FirstToken(after, kMethodSeparators);
    line.kind = KeyLine::Method;
    line.name = name;
    line.hasName = !name.empty();
    const bool written = !after.empty() && name.data() == after.data() && name.size() == after.size() &&
                         !HoldsStrayControlByte(after) && after.find('\t') == std::string_view::npos;
    line.methodIndex = written ? FindMethodByPrefix(name) : -1;
}

// The line without its line end and trailing blanks and TABs.
std::string_view WithoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(kBlankSeparators);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A full path as writers write directories: from the root ('/'), or from a
// drive ("C:\") in key files of the old systems.
bool StartsLikeFullPath(std::string_view path) {
    if (path.starts_with('/')) return true;
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool EndsInSeparator(std::string_view path) { return path.ends_with('/') || path.ends_with('\\'); }

// A path below the start directory as a names-only run writes it: names
// joined by '/', none of them empty, "." or ".." or holding a TAB, the last
// followed by '/'.
bool IsPathBelow(std::string_view path) {
    if (!path.ends_with('/')) return false;
    path.remove_suffix(1);
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (name.empty() || name == "." || name == ".." || name.find('\t') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// A line beginning with a dot: ".", ".\\" or "./" stand for the current
// directory, ".\\" and a path below it for that subdirectory of it. Any
// other is damaged (a full path that lost its '/', two lines run together,
// a file line whose TAB became a dot, a line cut short): the current
// directory stands for it, and the file lines under it fail.
void TakeDotLine(std::string_view text, std::string_view curDir, KeyLine& line) {
    const std::string_view path = WithoutTrailingBlanks(text);
    line.directory = curDir;
    if (path == "." || path == "./" || path == kNamesOnlyMarker) return;
    const std::string_view below = path.substr(std::min(path.size(), kNamesOnlyMarker.size()));
    if (path.starts_with(kNamesOnlyMarker) && IsPathBelow(below)) {
        line.directory = ComposeKeyPath(curDir, below);
        return;
    }
    line.damaged = true;
}

// Any other directory line is the directory as written. A full path that
// does not end in a separator, or a path ending in one that is not full,
// is a damaged directory line: the file lines under it fail. (A line that
// is neither is no directory line at all; see IsWrittenDirectoryLine.)
void TakeDirectoryLine(std::string_view text, std::string_view curDir, KeyLine& line) {
    line.kind = KeyLine::Directory;
    if (text.starts_with('.')) return TakeDotLine(text, curDir, line);
    line.directory = WithoutTrailingBlanks(text);
    if (StartsLikeFullPath(line.directory) != EndsInSeparator(line.directory)) line.damaged = true;
}

// A directory line as writers make it, or one damaged beyond telling: it
// begins with a dot, or like a full path, or ends in a separator. The
// header's empty line, the key file's second, is the one empty line. Any
// other line (most often a file line that lost its TAB) is none.
bool IsWrittenDirectoryLine(std::string_view text, std::size_t lineNumber) {
    if (text.empty()) return lineNumber == 2;
    const std::string_view path = WithoutTrailingBlanks(text);
    return text.starts_with('.') || StartsLikeFullPath(path) || EndsInSeparator(path);
}

}  // namespace

KeyLine ClassifyKeyLine(std::string_view text, std::string_view curDir) {
    KeyLine line;
    if (text.starts_with(' ') || text.starts_with('\t'))
        TakeFileLine(text, line);
    else if (text.starts_with(kMethodTag))
        TakeMethodLine(text, line);
    else
        TakeDirectoryLine(text, curDir, line);
    if (line.kind != KeyLine::Method && HoldsStrayControlByte(text)) line.damaged = true;
    return line;
}

std::string LineLabel(std::size_t lineNumber) { return "(line " + std::to_string(lineNumber) + ")"; }

bool ChecksumMatches(std::string_view stored, std::string_view computed) {
    if (stored.size() != computed.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (FoldAscii(stored[i]) != FoldAscii(computed[i])) return false;
    return true;
}

std::string ComposeKeyPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    path += name;
    return path;
}

// ---- KeyFileReader ----------------------------------------------------------

KeyFileReader::KeyFileReader(TextStream stream, std::string curDir)
    : stream_(std::move(stream)), curDir_(std::move(curDir)) {}

Result<KeyFileReader> KeyFileReader::Open(const std::string& path, std::string curDir) {
    Result<TextStream> stream = TextStream::Open(path);
    if (!stream) return Error{stream.error()};
    return KeyFileReader(std::move(*stream), std::move(curDir));
}

bool KeyFileReader::SkipTitleLine() {
    if (!stream_.ReadLine()) return false;
    lineNumber_ = 1;
    return true;
}

std::optional<KeyLine> KeyFileReader::Next() {
    std::optional<TextLine> text = stream_.ReadLine();
    if (!text) return std::nullopt;
    KeyLine line = ClassifyKeyLine(text->text, curDir_);
    line.lineNumber = ++lineNumber_;
    if (text->cut) line.tooLong = true;
    switch (line.kind) {
    case KeyLine::Directory:
        if (!line.tooLong && !IsWrittenDirectoryLine(text->text, line.lineNumber)) {
            line.malformed = true;
            line.directory = directory_;
            break;
        }
        directory_ = line.directory;
        directoryTooLong_ = line.tooLong;
        directoryDamaged_ = line.damaged;
        break;
    case KeyLine::File:
        line.directory = directory_;
        if (directoryDamaged_) line.damaged = true;
        if (line.hasName) {
            line.path = ComposeKeyPath(directory_, line.name);
            if (directoryTooLong_ || line.path.size() > kMaxPath) line.tooLong = true;
        } else {
            // The line names nothing (only blanks and TABs, or cut there): it
            // fails by its number.
            line.name = LineLabel(line.lineNumber);
            line.hasName = true;
            line.directory.clear();
            if (!line.tooLong) line.damaged = true;
        }
        break;
    case KeyLine::Method:
        break;
    }
    return line;
}

}  // namespace brivox
