// brivox-cli generate and verify: the arguments become a run request for the
// run core, console events print what the run tells, and the typed outcome
// becomes the summary and the exit status.
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/progress.h"
#include "core/core.h"
#include "engine/methods.h"
#include "formats/keyfile.h"
#include "formats/settings.h"
#include "os/files.h"

namespace brivox::cli {
namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::string_view kErrorsFileName = "BRIVOX.ERR";
constexpr std::string_view kKeyWriteFailed = "Can't write key file.";

int Complain(Streams streams, std::string_view subject, std::string_view text) {
    streams.err << "brivox-cli: ";
    if (!subject.empty()) streams.err << subject << ": ";
    streams.err << text << '\n';
    return kUsage;
}

// A full path for a command-line argument; relative ones are taken against
// the working directory.
std::optional<std::string> ResolvePath(std::string_view text, Streams streams) {
    Result<std::string> full = FullPath(text, GetStartupDirectory());
    if (!full) {
        Complain(streams, text, full.error());
        return std::nullopt;
    }
    return *full;
}

// DIR as the run's directory: a full path ending in '/'.
std::optional<std::string> ResolveDirectory(std::string_view text, Streams streams) {
    std::optional<std::string> dir = ResolvePath(text.empty() ? "." : text, streams);
    if (!dir) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_directory(*dir, ec)) {
        Complain(streams, text, "not a directory");
        return std::nullopt;
    }
    if (!dir->ends_with('/')) *dir += '/';
    return dir;
}

// The key file's full path; a directory cannot be one.
std::optional<std::string> ResolveKeyFile(std::string_view text, Streams streams) {
    std::optional<std::string> path = ResolvePath(text, streams);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (path->ends_with('/') || std::filesystem::is_directory(*path, ec)) {
        Complain(streams, text, "is a directory");
        return std::nullopt;
    }
    return path;
}

// The method: -m by name or the start of one, else the settings file's
// default, read without ever creating the file.
std::optional<int> ChooseMethod(const std::optional<std::string>& method, Streams streams) {
    if (!method) {
        std::string settingsPath;
        LocateSettingsFile(settingsPath);
        return ReadDefaultMethodIndex(settingsPath);
    }
    const int index = FindMethodByPrefix(*method);
    if (index < 0) {
        Complain(streams, "", "unknown method \"" + *method + "\"");
        return std::nullopt;
    }
    return index;
}

// The Files list of `dir` as the main window would show it, with the plain
// names of the Include field selecting entries and those of the Exclude field
// deselecting them; the two fields' patterns go into the request.
void ApplyFields(RunRequest& request, const GenerateOptions& options) {
    FindRecord found;
    for (int more = FindFirst(request.directory + "*.*", 0, found); more == 0; more = FindNext(found))
        request.filesList.push_back(ListedFile{found.name, false});
    SortFilesList(request.filesList);
    ParsePatternText(request.include, options.include,
                     [&](const std::string& name) { SelectListName(request.filesList, name, 1); });
    ParsePatternText(request.exclude, options.exclude,
                     [&](const std::string& name) { SelectListName(request.filesList, name, 0); });
    PruneIncludes(request.include, request.exclude);
    CompactPatterns(request.include);
}

// What a run tells, on the console: the progress line on a terminal, and
// each failure as "PATH: REASON".
class ConsoleEvents : public RunEvents {
public:
    ConsoleEvents(Streams streams, bool quiet, bool force)
        : streams_(streams), progress_(streams.err, ProgressLine::Wanted(quiet)), force_(force) {}

    void Begin(const std::string& directory) {
        directory_ = directory;
        progress_.Directory(directory);
    }
    void End() { progress_.Erase(); }

    void DirectoryEntered(std::string_view directory) override {
        directory_ = directory;
        progress_.Directory(directory_);
    }
    void FileStarted(std::string_view name) override {
        if (!progress_.Enabled()) return;
        std::error_code ec;
        const auto size = std::filesystem::file_size(directory_ + std::string(name), ec);
        progress_.File(std::string(name), ec ? 0 : size);
    }
    bool KeepGoing() override {
        progress_.Tick();
        return true;
    }
    void NotRecorded(std::string_view path, FileProblem problem) override {
        progress_.Erase();
        streams_.err << "brivox-cli: " << path << ": " << ProblemText(problem) << '\n';
    }
    void FileVerified(std::string_view directory, std::string_view name, FileProblem result) override {
        if (result == FileProblem::None) return;
        progress_.Erase();
        streams_.out << directory << name << ": " << ProblemText(result) << '\n';
    }
    PauseAnswer PauseAtFailure() override { return PauseAnswer::Finish; }
    ReplaceAnswer ConfirmReplaceNotKeyFile() override {
        return force_ ? ReplaceAnswer::Replace : ReplaceAnswer::Stop;
    }

private:
    Streams streams_;
    ProgressLine progress_;
    bool force_;
    std::string directory_;  // the directory in force
};

int GenerateStatus(const RunOutcome& outcome, const GenerateOptions& options, Streams streams) {
    switch (outcome.kind) {
        case OutcomeKind::NotKeyFile:
            return Complain(streams, options.keyFile, "Not a Brivox Key File. Use --force to overwrite it.");
        case OutcomeKind::KeyFileNotWritable:
        case OutcomeKind::KeyFileWriteFailed: return Complain(streams, options.keyFile, kKeyWriteFailed);
        case OutcomeKind::KeyFileUnreadable: return Complain(streams, options.keyFile, kKeyFileReadError);
        case OutcomeKind::NothingChosen:
            return Complain(streams, "", "no files chosen: give an include pattern or file names");
        default: break;
    }
    if (outcome.unreadFiles + outcome.unreadDirectories == 0) return kPassed;
    streams.err << "brivox-cli: " << outcome.unreadFiles << " file(s) ";
    if (outcome.unreadDirectories > 0) streams.err << "and " << outcome.unreadDirectories << " directory(ies) ";
    streams.err << "could not be read.\n";
    return kFailed;
}

int VerifyStatus(const RunOutcome& outcome, const VerifyOptions& options, const std::string& keyPath,
                 Streams streams) {
    switch (outcome.kind) {
        case OutcomeKind::NoKeyFile: return Complain(streams, options.keyFile, "no such key file");
        case OutcomeKind::NotKeyFile: return Complain(streams, options.keyFile, kNotKeyFile);
        case OutcomeKind::KeyFileUnreadable: {
            std::error_code ec;
            const bool exists = std::filesystem::exists(keyPath, ec);
            if (outcome.errors > 0) streams.out << outcome.errors << " error(s) detected.\n";
            return Complain(streams, options.keyFile, exists ? kKeyFileReadError : "cannot be opened");
        }
        case OutcomeKind::ErrorsFileNotWritable: return Complain(streams, options.errorsFile, "Can't write the errors file.");
        case OutcomeKind::ErrorsFileIsKeyFile:
            return Complain(streams, options.errorsFile, "The errors file can't be the Key File.");
        case OutcomeKind::NoFilesToVerify: streams.out << "No files to verify.\n"; return kFailed;
        default: break;
    }
    if (outcome.errors > 0) {
        streams.out << outcome.errors << " error(s) detected.\n";
        return kFailed;
    }
    streams.out << "All files verified OK.\n";
    return kPassed;
}

}  // namespace

int Generate(const GenerateOptions& options, Streams streams) {
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;
    std::optional<int> method = ChooseMethod(options.method, streams);
    if (!method) return kUsage;

    RunRequest request;
    request.mode = RunMode::Generate;
    request.directory = *dir;
    request.method = *method;
    request.includeSubdirs = options.recurse;
    request.useKeyFile = true;
    request.keyPath = *keyPath;
    request.options = brivox::GenerateOptions{options.namesOnly, options.overwrite};
    request.threads = options.jobs;
    ApplyFields(request, options);

    ConsoleEvents events(streams, options.quiet, options.force);
    events.Begin(*dir);
    const RunOutcome outcome = RunCore(request, events);
    events.End();
    return GenerateStatus(outcome, options, streams);
}

int Verify(const VerifyOptions& options, Streams streams) {
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;
    std::optional<std::string> errorsPath =
        ResolvePath(options.errorsFile.empty() ? std::string(kErrorsFileName) : options.errorsFile, streams);
    if (!errorsPath) return kUsage;

    RunRequest request;
    request.mode = RunMode::Verify;
    request.directory = *dir;
    request.useKeyFile = true;
    request.keyPath = *keyPath;
    request.errorsPath = *errorsPath;
    request.reportNewFiles = options.newFiles;
    request.includeSubdirs = options.recurse;
    request.threads = options.jobs;

    ConsoleEvents events(streams, options.quiet, false);
    events.Begin(*dir);
    const RunOutcome outcome = RunCore(request, events);
    events.End();
    return VerifyStatus(outcome, options, *keyPath, streams);
}

}  // namespace brivox::cli
