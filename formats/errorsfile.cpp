// Errors file writer; see errorsfile.h.
#include "formats/errorsfile.h"


namespace brivox {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWideName = 8;  // as in the key file's file lines

Status WriteLine(HFILE file, std::string_view line) {
    if (file == HFILE_ERROR) return Ok();
    if (!_lwrite(file, line)) return Error{"Cannot write the errors file."};
    return Ok();
}

}  // namespace

std::string ErrorsFileStart(std::string_view keyPath) {
    std::string text(kErrorsHeader);
    text += keyPath;
    text += kLineEnd;
    return text;
}

std::string ErrorsDirectoryLine(std::string_view directory) {
    std::string line(directory);
    line += kLineEnd;
    return line;
}

std::string FailureLine(std::string_view name, std::string_view reason) {
    std::string line = "\t";
    line += name;
    line += name.size() < kWideName ? "\t\t" : "\t";
    line += reason;
    line += kLineEnd;
    return line;
}

HFILE CreateErrorsFile(const std::string& errorsPath, const std::string& keyPath) {
    HFILE file = _lcreat(errorsPath);
    if (file == HFILE_ERROR) return HFILE_ERROR;
    if (!_lwrite(file, ErrorsFileStart(keyPath))) {
        _lclose(file);
        return HFILE_ERROR;
    }
    return file;
}

Status WriteErrorsDirectory(HFILE file, std::string_view directory) {
    return WriteLine(file, ErrorsDirectoryLine(directory));
}

Status WriteFailureLine(HFILE file, std::string_view name, std::string_view reason) {
    return WriteLine(file, FailureLine(name, reason));
}

}  // namespace brivox
