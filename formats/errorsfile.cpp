// SPDX-License-Identifier: MIT
// Errors file writer; see errorsfile.h.
#include "formats/errorsfile.h"

#include <cerrno>

namespace brivox {
namespace {

// Builds the report's lines as text and writes them to an open handle. CreateErrorsFile or
// StartErrorsFile must come first: each empties the file and puts the opening lines in it, and the
// Write functions then add directory and failure lines through the handle it returned.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWideName = 8;  // as in the key file's file lines

Status WriteLine(HFILE file, std::string_view line) {
    // A missing report counts as success, so a Verify run can go on without testing the handle
    // before each line.
    if (file == HFILE_ERROR) return Ok();
    if (!_lwrite(file, line)) return Error{"Cannot write the errors file."};
    return Ok();
}

// A name holding LF or CR would break its line: it is written as GNU check
// files write one, behind a backslash with "\\", "\n" and "\r" for the
// backslashes and line ends it holds. Any other name is written as it is.
std::string OnOneLine(std::string_view name) {
    if (name.find_first_of("\n\r") == std::string_view::npos) return std::string(name);
    std::string line = "\\";
    for (char c : name) {
        switch (c) {
            case '\\': line += "\\\\"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c;
        }
    }
    return line;
}

}  // namespace

std::string ErrorsFileStart(std::string_view keyPath) {
    std::string text(kErrorsHeader);
    text += keyPath;
    text += kLineEnd;
    return text;
}

std::string ErrorsDirectoryLine(std::string_view directory) {
    std::string line = OnOneLine(directory);
    line += kLineEnd;
    return line;
}

std::string FailureLine(std::string_view name, std::string_view reason) {
    std::string line = "\t";
    line += OnOneLine(name);
    line += name.size() < kWideName ? "\t\t" : "\t";
    line += reason;
    line += kLineEnd;
    return line;
}

NewErrorsFile CreateErrorsFile(const std::string& errorsPath, const std::string& keyPath, bool replaceAnyFile) {
    NewErrorsFile result;
    std::string head;
    HFILE file = OpenWithoutFollowing(errorsPath, kErrorsHeader.size(), head);
    if (file == HFILE_ERROR) {
        // errno has to be read before another call can change it. ELOOP marks the refused symbolic
        // link; other failures keep the default CannotCreate.
        if (errno == ELOOP) result.status = ErrorsFileStatus::NotErrorsFile;
        return result;
    }
    // A report cut off inside its header still counts: a file holding just "Brivox v1" is a prefix
    // of the header and may be replaced.
    const bool report = head.empty() || head.starts_with(kErrorsHeader) ||
                        (head.size() < kErrorsHeader.size() && kErrorsHeader.starts_with(head));
    if (!report && !replaceAnyFile) {
        _lclose(file);
        result.status = ErrorsFileStatus::NotErrorsFile;
        return result;
    }
    // Emptying waits until the test above has passed, so a refused file keeps its content.
    if (!TruncateFile(file, 0) || !_lwrite(file, ErrorsFileStart(keyPath))) {
        _lclose(file);
        return result;
    }
    result.file = file;
    result.status = ErrorsFileStatus::Created;
    return result;
}

NewErrorsFile StartErrorsFile(HFILE file, const std::string& keyPath) {
    // The handle stays open on failure, since the caller owns it.
    if (!TruncateFile(file, 0) || !_lwrite(file, ErrorsFileStart(keyPath))) return {};
    return {file, ErrorsFileStatus::Created};
}

Status WriteErrorsDirectory(HFILE file, std::string_view directory) {
    return WriteLine(file, ErrorsDirectoryLine(directory));
}

Status WriteFailureLine(HFILE file, std::string_view name, std::string_view reason) {
    return WriteLine(file, FailureLine(name, reason));
}

}  // namespace brivox
