// SPDX-License-Identifier: MIT
// The checksum commands: `methods` and `sum`. `sum` checksums every file
// through the engine's one file loop, as the runs do.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <thread>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/printable.h"
#include "engine/checksum.h"
#include "engine/checksum_file.h"
#include "engine/methods.h"
#include "engine/parts.h"
#include "engine/reader.h"
#include "os/files.h"
#include "os/result.h"

namespace brivox::cli {
namespace {

constexpr std::string_view kProgram = "brivox-cli";
constexpr HFILE kStandardInput = 0;

// Why a name could not be opened, in the words a user expects; `error` is
// the errno of the failed open, `refusal` the reason of a file never read.
std::string OpenFailure(const std::string& name, int error, std::string_view refusal) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "is a directory";
    if (!ec && status.type() != std::filesystem::file_type::regular) return "not a regular file";
    if (!refusal.empty()) return std::string(refusal);
    return std::string("cannot be opened: ") + std::strerror(error);
}

// The working directory, ending in '/', whose drive class sizes the buffer.
std::string CurrentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The size of a file just opened, its position left at the first byte; 0
// when it cannot be told.
std::uint64_t SizeOf(HFILE file) {
    const long end = _llseek(file, 0, 2);
    return _llseek(file, 0, 0) == 0 && end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

// The checksum of one file under `kind`, as the key file holds it.
Result<std::string> ChecksumOfFile(FileReader& reader, const std::string& name, std::uint16_t kind) {
    const bool standardInput = name == "-";
    const ReadOpen opened = standardInput ? ReadOpen{kStandardInput, {}} : OpenForReading(name);
    const HFILE file = opened.file;
    if (file == HFILE_ERROR) {
        const int error = errno;
        return Error{OpenFailure(name, error, opened.refusal)};
    }
    // A large file is read in parts on every core; the rest, and standard
    // input, in one stream.
    const std::uint64_t size = standardInput ? 0 : SizeOf(file);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const FileChecksum sum = IsWorthParts(size, kind, threads) ? ChecksumFileInParts(file, size, kind, threads)
                                                               : ChecksumFile(reader, file, kind);
    if (!standardInput) _lclose(file);
    if (sum.outcome != ChecksumOutcome::Whole) return Error{"read error"};
    return sum.text;
}

}  // namespace

int Methods(Streams streams) {
    // A name, and for the methods that share a name with a standard
    // algorithm but compute something else, a note after a TAB.
    for (int i = 0; i < kAllMethodCount; ++i) {
        streams.out << MethodName(i);
        if (const std::string_view note = MethodNote(i); !note.empty()) streams.out << '\t' << note;
        streams.out << '\n';
    }
    return 0;
}

int Sum(const SumOptions& options, Streams streams) {
    const Result<int> index = FindMethodNamed(options.method);
    if (!index) {
        streams.err << kProgram << ": " << index.error() << '\n';
        return 2;
    }
    const std::uint16_t kind = MethodKind(*index);

    FileReader reader(ReadBufferSizeFor(CurrentDirectory()));
    int status = 0;
    for (const std::string& name : options.files) {
        Result<std::string> checksum = ChecksumOfFile(reader, name, kind);
        if (checksum) {
            // An escaped name is marked by a backslash at the start of its line.
            const PrintableText printed = EscapeForTerminal(name);
            streams.out << (printed.escaped ? "\\" : "") << *checksum << "  " << printed.text << '\n';
        } else {
            streams.err << kProgram << ": " << MarkedName(name) << ": " << checksum.error() << '\n';
            status = 1;
        }
    }
    streams.out.flush();
    return status;
}

}  // namespace brivox::cli
