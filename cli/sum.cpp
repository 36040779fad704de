// The checksum commands: `methods` and `sum`. `sum` checksums every file
// through the engine's one file loop, as the runs do.
#include <filesystem>
#include <span>
#include <string_view>

#include "cli/commands.h"
#include "engine/checksum.h"
#include "engine/checksum_file.h"
#include "engine/methods.h"
#include "engine/reader.h"
#include "os/files.h"
#include "os/result.h"

namespace brivox::cli {
namespace {

constexpr std::string_view kProgram = "brivox-cli";
constexpr HFILE kStandardInput = 0;

// Why a name could not be opened, in the words a user expects.
std::string OpenFailure(const std::string& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "is a directory";
    if (!ec && status.type() != std::filesystem::file_type::regular) return "not a regular file";
    return "cannot be opened";
}

// The working directory, ending in '/', whose drive class sizes the buffer.
std::string CurrentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The checksum of one file under the kind in force, as the key file holds it.
Result<std::string> ChecksumOfFile(FileReader& reader, const std::string& name) {
    const bool standardInput = name == "-";
    const HFILE file = standardInput ? kStandardInput : _lopen(name, OF_READ);
    if (file == HFILE_ERROR) return Error{OpenFailure(name)};
    const FileChecksum sum = ChecksumFile(reader, file);
    if (!standardInput) _lclose(file);
    if (sum.outcome != ChecksumOutcome::Whole) return Error{"read error"};
    return sum.text;
}

}  // namespace

int Methods(Streams streams) {
    for (std::string_view name : methodNames) streams.out << name << '\n';
    return 0;
}

int Sum(const SumOptions& options, Streams streams) {
    // An empty text would begin every name and silently pick the first method.
    const int index = options.method.empty() ? -1 : FindMethodByPrefix(options.method);
    if (index < 0) {
        streams.err << kProgram << ": unknown method \"" << options.method
                    << "\" (\"brivox-cli methods\" lists them)\n";
        return 2;
    }
    SelectMethod(methodKinds[static_cast<std::size_t>(index)]);

    FileReader reader(ReadBufferSizeFor(CurrentDirectory()));
    int status = 0;
    for (const std::string& name : options.files) {
        Result<std::string> checksum = ChecksumOfFile(reader, name);
        if (checksum) {
            streams.out << *checksum << "  " << name << '\n';
        } else {
            streams.err << kProgram << ": " << name << ": " << checksum.error() << '\n';
            status = 1;
        }
    }
    streams.out.flush();
    return status;
}

}  // namespace brivox::cli
