// SPDX-License-Identifier: MIT
// Key file header and writer; see keyfile.h.
#include "formats/keyfile.h"

#include <array>
#include <cstdint>

namespace brivox {
namespace {

// Tests, creates and reads key files, and builds and writes their lines. CreateKeyFile returns a
// handle open behind the header, which the caller closes; the Write functions build a line as text
// and pass it to WriteKeyLine, which turns a failed write into one common error.
constexpr std::string_view kLineEnd = "\r\n";

// Names shorter than this get two TABs after them, so that the checksums of
// 8.3 names line up in one column.
constexpr std::size_t kWideName = 8;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// ---- Header -----------------------------------------------------------------

bool StartsWithKeyFileHeader(std::string_view bytes) { return bytes.starts_with(kKeyFileHeader); }

HeaderRead ReadKeyFileHeader(const std::string& path) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return HeaderRead::CannotOpen;
    std::array<std::uint8_t, kKeyFileHeader.size()> bytes{};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the header's length
    // is reached or the file ends.
    while (got < bytes.size()) {
        long n = _lread(file, std::span(bytes).subspan(got));
        if (n < 0) {
            _lclose(file);
            return HeaderRead::CannotRead;
        }
        if (n == 0) break;  // shorter than the header
        got += static_cast<std::size_t>(n);
    }
    _lclose(file);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), got);
    // An empty or short file cannot start with the whole header, so it is Differs, not CannotRead.
    return StartsWithKeyFileHeader(text) ? HeaderRead::Matches : HeaderRead::Differs;
}

NewKeyFile CreateKeyFile(const std::string& path) {
    NewKeyFile result;
    HFILE file = _lcreat(path);
    if (file == HFILE_ERROR) return result;
    if (!_lwrite(file, kKeyFileHeader)) {
        _lclose(file);
        // Tells this case from a failed create: the file now exists without a complete header, and
        // the caller can warn the user.
        result.writeFailed = true;
        return result;
    }
    result.file = file;
    return result;
}

Result<std::string> ReadKeyFileContent(const std::string& path) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return Error{std::string(kKeyFileReadError)};
    std::string content;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    // Declared outside the loop because its last value is needed after closing: 0 is the end of
    // the file, a negative value a read error, which discards what was read so far.
    long n;
    while ((n = _lread(file, buffer)) > 0) content.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    _lclose(file);
    if (n < 0) return Error{std::string(kKeyFileReadError)};
    return content;
}

std::string KeyFileReadyToAppend(std::string content) {
    constexpr char kCtrlZ = 0x1A;
    // Only a Ctrl-Z in the trailing run of Ctrl-Z, CR and LF bytes ends the text; one with other
    // bytes after it is kept. For "A", CR, LF, Ctrl-Z, CR, LF, lastPlain is 0 and mark is 3,
    // leaving "A", CR, LF.
    const std::size_t lastPlain = content.find_last_not_of(std::string_view("\x1A\r\n", 3));
    const std::size_t mark = content.find(kCtrlZ, lastPlain == std::string::npos ? 0 : lastPlain + 1);
    if (mark != std::string::npos) content.resize(mark);
    // A last line without its LF is completed, or the next line appended would run into it. Empty
    // content stays empty.
    if (!content.empty() && content.back() != '\n') content += kLineEnd;
    return content;
}

// ---- Writer -----------------------------------------------------------------

std::string MethodLine(std::string_view methodName) {
    std::string line(kMethodTag);
    line += methodName;
    line += kLineEnd;
    return line;
}

std::string DirectoryLine(std::string_view directory) {
    std::string line(directory);
    line += kLineEnd;
    return line;
}

std::string NamesOnlyDirectoryLine(std::string_view relative) {
    std::string line(kNamesOnlyMarker);
    line += relative;
    return DirectoryLine(line);
}

std::string FileLine(std::string_view name, std::string_view checksum) {
    std::string line = "\t";
    line += name;
    // Length is counted in bytes: a name of 7 gets two TABs, one of 8 a single TAB.
    line += name.size() < kWideName ? "\t\t" : "\t";
    for (char c : checksum) line += UpperAscii(c);
    line += kLineEnd;
    return line;
}

Status WriteKeyLine(HFILE file, std::string_view line) {
    if (!_lwrite(file, line)) return Error{std::string(kKeyFileWriteError)};
    return Ok();
}

Status WriteMethodLine(HFILE file, std::string_view methodName) {
    return WriteKeyLine(file, MethodLine(methodName));
}

Status WriteDirectoryLine(HFILE file, std::string_view directory, bool namesOnly) {
    // With namesOnly set, `directory` is ignored and does not reach the file.
    return WriteKeyLine(file, namesOnly ? NamesOnlyDirectoryLine() : DirectoryLine(directory));
}

Status WriteFileLine(HFILE file, std::string_view name, std::string_view checksum) {
    return WriteKeyLine(file, FileLine(name, checksum));
}

}  // namespace brivox
