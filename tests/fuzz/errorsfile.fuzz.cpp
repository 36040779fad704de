// SPDX-License-Identifier: MIT
// Fuzz target: the errors file writer with arbitrary key file paths,
// directories, names and reasons. The file must hold exactly the header, the
// key file line and each line as composed, and every failure line must give
// its name back: TAB, the name (escaped when it holds LF or CR), two TABs
// after a name of fewer than 8 bytes or one after a longer one, the reason,
// CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "formats/errorsfile.h"
#include "fuzz_support.h"

namespace brivox::fuzz {
namespace {

// A real file in a private folder: the errors file is never opened through
// a link, so a memory file's /proc/self/fd name would be refused.
const std::string& ErrorsPath() {
    static const std::string path = [] {
        std::string dir = "/tmp/brivox-fuzz-XXXXXX";
        Check(::mkdtemp(dir.data()) != nullptr, "mkdtemp");
        return dir + "/BRIVOX.ERR";
    }();
    return path;
}

std::string ReadPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A name or directory as the errors file shows it: one holding LF or CR
// behind a backslash, with "\\", "\n" and "\r" for its backslashes and line
// ends (so it stays on one line); any other as it is.
std::string Shown(std::string_view text) {
    if (text.find_first_of("\n\r") == std::string_view::npos) return std::string(text);
    std::string shown = "\\";
    for (char c : text) {
        if (c == '\\') shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else shown += c;
    }
    return shown;
}

// `rawName`: the name as given, whose length chooses the TABs.
void CheckFailureLine(std::string_view line, std::string_view rawName, std::string_view reason) {
    const std::string name = Shown(rawName);
    const std::string_view tabs = rawName.size() < 8 ? "\t\t" : "\t";
    Check(line.size() == 1 + name.size() + tabs.size() + reason.size() + 2, "failure line length");
    Check(line.substr(0, 1) == "\t" && line.substr(1, name.size()) == name, "the name behind one TAB");
    Check(line.substr(1 + name.size(), tabs.size()) == tabs, "TABs after the name");
    Check(line.substr(1 + name.size() + tabs.size(), reason.size()) == reason, "the reason");
    Check(line.ends_with("\r\n"), "CR LF at the end");
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    FuzzedDataProvider input(data, size);
    const std::string& errorsPath = ErrorsPath();
    const std::string keyPath = input.ConsumeRandomLengthString(300);

    HFILE errors = CreateErrorsFile(errorsPath, keyPath).file;
    Check(errors != HFILE_ERROR, "errors file created");
    std::string expected = std::string(kErrorsHeader) + keyPath + "\r\n";
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool()) {
            const std::string directory = input.ConsumeRandomLengthString(300);
            Check(WriteErrorsDirectory(errors, directory).ok(), "directory line written");
            expected += Shown(directory) + "\r\n";
        } else {
            const std::string name = input.ConsumeRandomLengthString(300);
            const std::string reason = input.ConsumeRandomLengthString(40);
            const std::string line = FailureLine(name, reason);
            CheckFailureLine(line, name, reason);
            Check(WriteFailureLine(errors, name, reason).ok(), "failure line written");
            expected += line;
        }
    }
    _lclose(errors);
    Check(ReadPath(errorsPath) == expected, "the file holds exactly the lines written");
    return 0;
}
