// SPDX-License-Identifier: MIT
// brivox-cli join: key files made apart (one per shard of a tree, say) put
// together into one, which a single verify run then reads.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/printable.h"
#include "formats/keyfile.h"
#include "os/files.h"

namespace brivox::cli {
namespace {

constexpr int kJoined = 0;
constexpr int kRefused = 2;

// The method in force where a key file has no method line yet: a run whose
// lines come before any method line keeps it when put behind another run.
constexpr std::string_view kFirstMethodLine = "Method:CRC-16\r\n";

int Refuse(Streams streams, std::string_view subject, std::string_view text) {
    streams.err << "brivox-cli: ";
    if (!subject.empty()) streams.err << MarkedName(subject) << ": ";
    streams.err << text << '\n';
    return kRefused;
}

// One input's runs: its content behind the header, ready for another run to
// follow it, and beginning with a method line.
Result<std::string> RunsOf(const std::string& path) {
    switch (ReadKeyFileHeader(path)) {
        case HeaderRead::Matches: break;
        case HeaderRead::Differs: return Error{std::string(kNotKeyFile)};
        case HeaderRead::CannotOpen: return Error{"cannot be opened"};
        case HeaderRead::CannotRead: return Error{std::string(kKeyFileReadError)};
    }
    Result<std::string> content = ReadKeyFileContent(path);
    if (!content) return Error{content.error()};
    std::string runs = KeyFileReadyToAppend(std::move(*content)).substr(kKeyFileHeader.size());
    if (!runs.empty() && !runs.starts_with(kMethodTag)) runs.insert(0, kFirstMethodLine);
    return runs;
}

// The output may not be an input, nor any file that is not a key file.
std::string WhyNotOutput(const std::string& output, const std::vector<std::string>& inputs) {
    const FileIdentity identity = IdentityOf(output);
    for (const std::string& input : inputs)
        if (input == output || identity.SameFileAs(IdentityOf(input))) return "is one of the key files joined";
    if (!identity.known) return "";
    if (ReadKeyFileHeader(output) != HeaderRead::Matches) return "exists and is not a key file; it is left alone";
    return "";
}

// Writes `content` as the file at `path`, whole or not at all, and only over
// the version `startedFrom` that the inputs were checked against.
CommitResult WriteWhole(const std::string& path, std::string_view content, const FileVersion& startedFrom) {
    Replacement next = BeginReplacement(path);
    if (next.file == HFILE_ERROR) return {};
    if (!WriteKeyLine(next.file, content).ok()) {
        AbandonReplacement(next);
        return {};
    }
    return CommitReplacementIfUnchanged(next, startedFrom);
}

// The output's writer lock, as generate takes it: at once, or with --wait
// after another run's end. Where no lock can be made, join goes on: the
// version check still keeps every other writer's work.
bool LockOutput(WriterLock& lock, const JoinOptions& options, const std::string& output, Streams streams) {
    lock = WriterLock::Take(output, false);
    if (lock.state() == WriterLock::State::Busy && options.wait) {
        streams.err << "brivox-cli: Waiting for another run on " << MarkedName(options.output) << "...\n";
        streams.err.flush();
        lock = WriterLock::Take(output, true);
    }
    return lock.state() != WriterLock::State::Busy;
}

int Written(const CommitResult& commit, Streams streams, std::string_view output) {
    switch (commit.placement) {
        case Placement::Placed: return kJoined;
        case Placement::Failed: break;
        case Placement::Changed:
            return Refuse(streams, output,
                          "Changed by another program during the join; it is left as it is. " +
                              (commit.keptAs.empty() ? std::string("The joined key file could not be kept.")
                                                     : "The joined key file is kept as " + MarkedName(commit.keptAs) + "."));
    }
    return Refuse(streams, output, kKeyFileWriteError);
}

}  // namespace

int Join(const JoinOptions& options, Streams streams) {
    const std::string base = GetStartupDirectory();
    Result<std::string> output = FullPath(options.output, base);
    if (!output) return Refuse(streams, options.output, output.error());
    std::vector<std::string> inputs;
    for (const std::string& keyFile : options.keyFiles) {
        Result<std::string> input = FullPath(keyFile, base);
        if (!input) return Refuse(streams, keyFile, input.error());
        inputs.push_back(std::move(*input));
    }
    WriterLock lock;
    if (!LockOutput(lock, options, *output, streams))
        return Refuse(streams, options.output, "Another run is writing the Key File. (--wait waits for it)");
    const FileVersion startedFrom = VersionOf(*output);
    if (const std::string why = WhyNotOutput(*output, inputs); !why.empty())
        return Refuse(streams, options.output, why);

    std::string joined(kKeyFileHeader);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        Result<std::string> runs = RunsOf(inputs[i]);
        if (!runs) return Refuse(streams, options.keyFiles[i], runs.error());
        joined += *runs;
    }
    return Written(WriteWhole(*output, joined, startedFrom), streams, options.output);
}

}  // namespace brivox::cli
