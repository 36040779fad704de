// SPDX-License-Identifier: MIT
// Fuzz target: the key file reader over arbitrary bytes. Every line must come
// out classified consistently: names and checksums hold no separator, a file
// line's path is the directory in force followed by its name, a method line
// names the method it found, and lines are numbered one by one.
#include <cstdint>

#include "engine/methods.h"
#include "formats/keyfile.h"
#include "fuzz_support.h"
#include "os/text.h"

namespace brivox::fuzz {
namespace {

constexpr std::string_view kCurDir = "/cur/";

void CheckFileLine(const KeyLine& line) {
    Check(line.hasName == !line.name.empty(), "file line: hasName");
    Check(line.hasChecksum == !line.checksum.empty(), "file line: hasChecksum");
    Check(line.name.find('\t') == std::string::npos, "file line: name without TAB");
    Check(line.checksum.find_first_of(" \t") == std::string::npos, "file line: checksum is one token");
}

void CheckMethodLine(const KeyLine& line) {
    Check(line.methodIndex >= -1 && line.methodIndex < kAllMethodCount, "method line: index in range");
    if (line.methodIndex >= 0) {
        Check(StartsWithNoCase(methodNames[static_cast<std::size_t>(line.methodIndex)], line.name),
              "method line: the method found begins with the stored name");
    }
}

void CheckReadLine(const KeyLine& line, std::size_t expectedNumber, const std::string& directory) {
    Check(line.lineNumber == expectedNumber, "lines numbered one by one");
    switch (line.kind) {
    case KeyLine::File:
        CheckFileLine(line);
        // A line that names nothing fails by its number: a label, with no
        // path and no directory.
        if (line.hasName && line.path.empty()) {
            Check((line.tooLong || line.damaged) && line.name == LineLabel(line.lineNumber) && line.directory.empty(),
                  "file line: only a label has no path");
        } else {
            Check(line.directory == directory, "file line: directory in force");
            if (line.hasName) Check(line.path == ComposeKeyPath(directory, line.name), "file line: path");
        }
        break;
    case KeyLine::Method:
        CheckMethodLine(line);
        Check(!line.damaged, "method lines are never damaged");
        break;
    case KeyLine::Directory:
        break;
    }
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    static MemoryFile file;
    const std::string_view bytes = AsText(data, size);

    // The whole input as one line, as Verify would classify it.
    KeyLine single = ClassifyKeyLine(bytes, kCurDir);
    if (single.kind == KeyLine::File) CheckFileLine(single);
    if (single.kind == KeyLine::Method) CheckMethodLine(single);

    // The whole input as a key file.
    file.Write(bytes);
    Result<KeyFileReader> reader = KeyFileReader::Open(file.path(), std::string(kCurDir));
    Check(reader.ok(), "the key file opens");
    if (!reader->SkipTitleLine()) return 0;
    std::string directory;
    std::size_t number = 1;
    while (std::optional<KeyLine> line = reader->Next()) {
        if (line->kind == KeyLine::Directory) directory = line->directory;
        CheckReadLine(*line, ++number, directory);
    }
    Check(!reader->failed(), "no read failure");
    return 0;
}
