// SPDX-License-Identifier: MIT
// Fuzz target: what the key file writer writes, the reader reads back. The
// input is turned into a run of method, directory and file lines, with any
// name that a directory search can return (blanks at its edges included);
// reading the file back must give the same names, checksums, directories
// and methods, in the same order, and mark nothing as damaged or too long.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "engine/methods.h"
#include "formats/keyfile.h"
#include "fuzz_support.h"

namespace brivox::fuzz {
namespace {

constexpr std::string_view kCurDir = "/cur/";

// What one written line must read back as.
struct Expected {
    KeyLine::Kind kind;
    std::string text;      // directory, file name or method name
    std::string checksum;  // file lines: upper case
    int methodIndex = -1;
};

bool HoldsControlByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

// A name that the directory search could return: not empty, at most the
// platform's name length, no '/' and no control byte.
bool Recordable(std::string_view name) {
    return !name.empty() && name.size() <= kMaxName && name.find('/') == std::string_view::npos &&
           !HoldsControlByte(name);
}

std::string HexDigits(FuzzedDataProvider& input) {
    static constexpr std::size_t kWidths[] = {2, 4, 8, 32};
    static constexpr std::string_view kDigits = "0123456789ABCDEFabcdef";
    std::string text(kWidths[input.ConsumeIntegralInRange<std::size_t>(0, 3)], '0');
    for (char& c : text) c = kDigits[input.ConsumeIntegralInRange<std::size_t>(0, kDigits.size() - 1)];
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Writes one line chosen by the input and notes what it must read back as.
void WriteOneLine(HFILE key, FuzzedDataProvider& input, std::vector<Expected>& expected) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        std::size_t index = input.ConsumeIntegralInRange<std::size_t>(0, kMethodCount - 1);
        Check(WriteMethodLine(key, methodNames[index]).ok(), "method line written");
        expected.push_back({KeyLine::Method, std::string(methodNames[index]), "", static_cast<int>(index)});
        break;
    }
    case 1: {
        std::string inner = input.ConsumeRandomLengthString(300);
        if (HoldsControlByte(inner)) return;
        std::string directory = "/" + inner + "/";
        Check(WriteDirectoryLine(key, directory, false).ok(), "directory line written");
        expected.push_back({KeyLine::Directory, directory, ""});
        break;
    }
    case 2:
        Check(WriteDirectoryLine(key, "/ignored/", true).ok(), "names-only line written");
        expected.push_back({KeyLine::Directory, std::string(kCurDir), ""});
        break;
    default: {
        std::string name = input.ConsumeRandomLengthString(kMaxName + 1);
        if (!Recordable(name)) return;
        std::string checksum = HexDigits(input);
        Check(WriteFileLine(key, name, checksum).ok(), "file line written");
        expected.push_back({KeyLine::File, name, Upper(checksum)});
        break;
    }
    }
}

void CheckReadBack(const KeyLine& line, const Expected& want, const std::string& directory) {
    Check(line.kind == want.kind, "same kind of line");
    Check(!line.damaged && !line.tooLong, "nothing marked");
    switch (want.kind) {
    case KeyLine::Method:
        Check(line.name == want.text && line.methodIndex == want.methodIndex, "same method");
        break;
    case KeyLine::Directory:
        Check(line.directory == want.text, "same directory");
        break;
    case KeyLine::File:
        Check(line.name == want.text, "same name");
        Check(line.checksum == want.checksum, "same checksum");
        Check(line.path == directory + want.text, "path under the directory in force");
        break;
    }
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    static MemoryFile file;
    FuzzedDataProvider input(data, size);

    NewKeyFile key = CreateKeyFile(file.path());
    Check(key.file != HFILE_ERROR, "key file created");
    // The header's empty second line reads as a directory line.
    std::vector<Expected> expected = {{KeyLine::Directory, "", ""}};
    while (input.remaining_bytes() > 0) WriteOneLine(key.file, input, expected);
    _lclose(key.file);

    Result<KeyFileReader> reader = KeyFileReader::Open(file.path(), std::string(kCurDir));
    Check(reader.ok() && reader->SkipTitleLine(), "title line read");
    std::string directory;
    for (const Expected& want : expected) {
        std::optional<KeyLine> line = reader->Next();
        Check(line.has_value(), "every line read back");
        if (line->kind == KeyLine::Directory) directory = line->directory;
        CheckReadBack(*line, want, directory);
    }
    Check(!reader->Next().has_value(), "no line more");
    return 0;
}
