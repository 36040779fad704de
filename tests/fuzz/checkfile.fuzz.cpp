// SPDX-License-Identifier: MIT
// Fuzz target: check files. Arbitrary bytes are parsed: either an error, or
// entries in line order each with a checksum or a problem, never both. Then
// a name from the input is written as a line of each format that can carry
// it, and that line must read back as that format, with the same name and
// checksum.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "formats/checkfile.h"
#include "fuzz_support.h"

namespace brivox::fuzz {
namespace {

void CheckParsed(std::string_view bytes) {
    const Result<CheckFile> file = ParseCheckFile(bytes);
    if (!file) return;
    std::size_t lastLine = 0;
    for (const CheckEntry& entry : file->entries) {
        Check(entry.lineNumber > lastLine, "entries in line order");
        lastLine = entry.lineNumber;
        Check(entry.checksum.empty() != entry.problem.empty(), "a checksum or a problem");
    }
}

void CheckWrittenLine(CheckFormat format, const std::string& name) {
    if (!CheckLineCanCarry(format, name)) return;
    const std::string line = CheckLine(format, "SHA256", name, "0123ABCD");
    // As the writer writes a whole file, under a name that tells its format
    // where every line could be read two ways.
    const Result<CheckFile> back =
        ParseCheckFile(CheckFileHeader(format) + line, format == CheckFormat::Sfv ? "x.sfv" : "SHA256SUMS");
    Check(back.ok(), "written line parses");
    Check(back->format == format, "same format");
    Check(back->entries.size() == 1, "one entry");
    const CheckEntry& entry = back->entries.front();
    Check(entry.problem.empty() && entry.name == name, "same name");
    Check(entry.checksum == (format == CheckFormat::Sfv ? "0123ABCD" : "0123abcd"), "same checksum");
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::CheckParsed(bytes);
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(300);
    for (CheckFormat format : {CheckFormat::Gnu, CheckFormat::Bsd, CheckFormat::Sfv})
        fuzz::CheckWrittenLine(format, name);
    return 0;
}
