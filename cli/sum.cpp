// The checksum commands: `methods` and `sum`. `sum` reads every file exactly
// as the Generate pass does: through the run's read buffer, in 64-byte
// pieces, the last piece of 0 to 63 bytes always fed.
#include <filesystem>
#include <span>
#include <string_view>

#include "cli/commands.h"
#include "engine/checksum.h"
#include "engine/methods.h"
#include "engine/reader.h"
#include "os/files.h"
#include "os/result.h"

namespace brivox::cli {
namespace {

constexpr std::string_view kProgram = "brivox-cli";
constexpr HFILE kStandardInput = 0;

// The read buffer for the length of one command, released on every path.
class RunBuffer {
public:
    explicit RunBuffer(const std::string& directory) : ok_(AllocReadBuffer(directory)) {}
    ~RunBuffer() { FreeReadBuffer(); }
    RunBuffer(const RunBuffer&) = delete;
    RunBuffer& operator=(const RunBuffer&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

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

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The checksum of one file under the kind in force, as the key file holds it.
Result<std::string> ChecksumOfFile(const std::string& name) {
    const bool standardInput = name == "-";
    const HFILE file = standardInput ? StartChecksumOf(kStandardInput) : OpenForChecksum(name);
    if (file == HFILE_ERROR) return Error{OpenFailure(name)};

    CHECKSUMSTATE state;
    InitChecksum(state);
    Piece piece;
    int count;
    do {
        count = ReadPiece(file, piece);
        if (count < 0) break;
        UpdateChecksum(state, std::span<const std::uint8_t>(piece).first(static_cast<std::size_t>(count)));
    } while (count == static_cast<int>(kPieceSize));
    if (!standardInput) _lclose(file);
    if (count < 0) return Error{"read error"};

    FinishChecksum(state);
    ChecksumText text;
    return UpperCase(FormatChecksum(state, text));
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

    RunBuffer buffer(CurrentDirectory());
    if (!buffer.ok()) {
        streams.err << kProgram << ": not enough memory for the read buffer\n";
        return 1;
    }
    int status = 0;
    for (const std::string& name : options.files) {
        Result<std::string> checksum = ChecksumOfFile(name);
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
