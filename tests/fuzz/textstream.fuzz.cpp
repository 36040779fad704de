// SPDX-License-Identifier: MIT
// Fuzz target: the text stream over arbitrary bytes, against a plain model
// of its rules. The end-of-file mark is the first Ctrl-Z of the run of
// Ctrl-Z, CR and LF bytes that ends the file; before it every byte counts.
// Every CR is dropped, LF ends a line, and a last line needs no LF.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "os/files.h"

namespace brivox::fuzz {
namespace {

std::vector<std::string> ModelLines(std::string_view bytes) {
    std::size_t tail = bytes.size();
    while (tail > 0 && (bytes[tail - 1] == '\x1A' || bytes[tail - 1] == '\r' || bytes[tail - 1] == '\n')) --tail;
    std::size_t mark = bytes.find('\x1A', tail);
    if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);

    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    static MemoryFile file;
    const std::string_view bytes = AsText(data, size);
    file.Write(bytes);

    Result<TextStream> stream = TextStream::Open(file.path());
    Check(stream.ok(), "the file opens");
    std::vector<std::string> lines;
    while (std::optional<TextLine> line = stream->ReadLine()) {
        Check(!line->cut, "short lines are never cut");
        lines.push_back(line->text);
    }
    Check(!stream->failed(), "no read failure");
    Check(!stream->ReadLine().has_value(), "stays at the end");
    Check(lines == ModelLines(bytes), "lines as the model reads them");
    return 0;
}
