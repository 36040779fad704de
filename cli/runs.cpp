// SPDX-License-Identifier: MIT
// brivox-cli generate and verify: the arguments become a run request for the
// run core, console events print what the run tells, and the typed outcome
// becomes the summary and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/filelist.h"
#include "cli/json.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/selection.h"
#include "core/core.h"
#include "formats/checkfile.h"
#include "engine/methods.h"
#include "formats/keyfile.h"
#include "formats/settings.h"
#include "cli/notify.h"
#include "os/files.h"
#include "patterns/patterns.h"
#include "filestate/state.h"

namespace brivox::cli {
namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::string_view kStandardOutput = "-";

// "brivox-cli: SUBJECT: TEXT" on standard error; SUBJECT, a name the user
// gave, is escaped as printed names are.
int Complain(Streams streams, std::string_view subject, std::string_view text) {
    streams.err << "brivox-cli: ";
    if (!subject.empty()) streams.err << MarkedName(subject) << ": ";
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

// The method: -m by its name or the start of one name only, else the
// settings file's default, read without ever creating the file.
std::optional<int> ChooseMethod(const std::optional<std::string>& method, Streams streams) {
    if (!method) {
        std::string settingsPath;
        LocateSettingsFile(settingsPath);
        return ReadDefaultMethodIndex(settingsPath);
    }
    const Result<int> index = FindMethodNamed(*method);
    if (!index) {
        Complain(streams, "", index.error());
        return std::nullopt;
    }
    return *index;
}

// -i and -x: every token must be able to choose a file, and -i must hold one.
bool CheckFields(const GenerateOptions& options, Streams streams) {
    for (const std::string& field : {options.include, options.exclude}) {
        if (const std::optional<std::string> token = FirstUnusableToken(field)) {
            Complain(streams, "", UnusableTokenMessage(*token));
            return false;
        }
    }
    for (const auto& [field, list] : {std::pair{&options.include, "include"}, std::pair{&options.exclude, "exclude"}}) {
        if (PatternsFitTheirList(*field)) continue;
        Complain(streams, "", std::string("too many ") + list + " patterns (at most " + std::to_string(kPatternSlots) + ")");
        return false;
    }
    if (!HasNoToken(options.include)) return true;
    Complain(streams, "", "no files chosen: give an include pattern or file names");
    return false;
}

// The words for a file's problem: the dialog program's, and for a file that
// is there but may not be opened the system's words too.
std::string ReasonFor(FileProblem problem) {
    if (problem != FileProblem::NoPermission) return std::string(ProblemText(problem));
    return std::string(ProblemText(problem)) + ": " + std::strerror(EACCES);
}

// A moved file's reason names where it was found.
std::string ReasonFor(const RunEvents::VerifiedFile& file, bool forTerminal) {
    if (file.suspect != Suspect::None) return ReasonFor(file.result) + " (" + std::string(SuspectText(file.suspect)) + ")";
    if (file.result != FileProblem::Moved) return ReasonFor(file.result);
    const std::string_view to = file.movedTo;
    return std::string(ProblemText(file.result)) + " " + (forTerminal ? EscapeForTerminal(to).text : std::string(to));
}

// A file's status in the JSON report.
std::string_view StatusOf(FileProblem problem) {
    switch (problem) {
        case FileProblem::None: return "ok";
        case FileProblem::Mismatch: return "mismatch";
        case FileProblem::NotFound: return "missing";
        case FileProblem::NewFile: return "new";
        case FileProblem::Moved: return "moved";
        default: return "error";
    }
}

// A method's name, the standard algorithms' included; empty (null in the
// report) for no method.
std::string_view NameOfMethod(int method) {
    return method >= 0 && method < kAllMethodCount ? brivox::MethodName(method) : std::string_view();
}

std::string LowerHex(std::string_view hex) {
    std::string text(hex);
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// One file's object in the JSON report; empty texts are null. A check file's
// checksums are given in lower case, as the other tools write them, so that
// `expected` and `actual` compare equal when the file passed.
JsonObject FileObject(std::string_view path, FileProblem problem, int method, std::string_view expected,
                      std::string_view actual, std::string_view reason, bool lowerHex = false) {
    JsonObject object;
    object.Text("type", "file").Name("path", path).Text("status", StatusOf(problem));
    object.TextOrNull("method", NameOfMethod(method))
        .TextOrNull("expected", lowerHex ? LowerHex(expected) : std::string(expected));
    object.TextOrNull("actual", lowerHex ? LowerHex(actual) : std::string(actual)).TextOrNull("reason", reason);
    return object;
}

// What a run tells, on the console: the progress line on a terminal, and
// each failure as "PATH: REASON", the path escaped as printed names are; or
// with a JSON report, each file as one object there.
class ConsoleEvents : public RunEvents {
public:
    ConsoleEvents(Streams streams, bool quiet, bool force)
        : streams_(streams), progress_(streams.err, ProgressLine::Wanted(quiet)), force_(force) {}

    // Generate: the key file as the user named it, for the waiting message.
    void KeyFile(std::string_view keyFile) { keyFile_ = keyFile; }

    // Each file's result as JSON Lines on `json`; `method` is the one that
    // Generate uses.
    void ReportJson(std::ostream& json, int method) {
        json_ = &json;
        method_ = method;
    }
    unsigned Recorded() const { return recorded_; }
    void LowerCaseHex() { lowerHex_ = true; }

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
    void FileProgress(std::uint64_t done, std::uint64_t total) override { progress_.FileRead(done, total); }
    bool KeepGoing() override {
        progress_.Tick();
        return true;
    }
    void ChecksumComputed(std::string_view name, std::string_view checksum) override {
        ++recorded_;
        if (!json_) return;
        *json_ << FileObject(directory_ + std::string(name), FileProblem::None, method_, "", checksum, "").Line();
    }
    void NotRecorded(std::string_view path, FileProblem problem) override {
        progress_.Erase();
        streams_.err << "brivox-cli: " << MarkedName(path) << ": " << ReasonFor(problem) << '\n';
        if (json_) *json_ << FileObject(path, problem, method_, "", "", ReasonFor(problem)).Line();
    }
    void FileResult(const VerifiedFile& file) override {
        const std::string path = std::string(file.directory) + std::string(file.name);
        if (json_) return WriteJson(path, file);
        if (file.result == FileProblem::None) return;
        progress_.Erase();
        streams_.out << MarkedName(path) << ": " << ReasonFor(file, true) << '\n';
    }
    PauseAnswer PauseAtFailure() override { return PauseAnswer::Finish; }
    void WaitingForKeyFile() override {
        progress_.Erase();
        streams_.err << "brivox-cli: Waiting for another run on " << MarkedName(keyFile_) << "...\n";
        streams_.err.flush();
    }
    ReplaceAnswer ConfirmReplaceNotKeyFile() override {
        return force_ ? ReplaceAnswer::Replace : ReplaceAnswer::Stop;
    }
    void KeyLineUpdated(std::string_view path, LineChange change, int method, std::string_view checksum) override {
        static constexpr std::string_view kWords[] = {"New file", "Changed", "Removed", "Removed, taken out"};
        static constexpr std::string_view kStatus[] = {"new", "changed", "removed", "removed"};
        const auto index = static_cast<std::size_t>(change);
        if (json_) {
            JsonObject object;
            object.Text("type", "file").Name("path", path).Text("status", kStatus[index]);
            object.TextOrNull("method", NameOfMethod(method)).TextOrNull("actual", checksum);
            *json_ << object.TextOrNull("reason", kWords[index]).Line();
            return;
        }
        progress_.Erase();
        streams_.out << MarkedName(path) << ": " << kWords[index] << '\n';
    }

private:
    void WriteJson(const std::string& path, const VerifiedFile& file) {
        // The suspect has a field of its own; the reason keeps the report's words.
        VerifiedFile told = file;
        told.suspect = Suspect::None;
        const std::string reason = file.result == FileProblem::None ? "" : ReasonFor(told, false);
        JsonObject object = FileObject(path, file.result, file.method, file.expected, file.actual, reason, lowerHex_);
        if (file.result == FileProblem::Moved) object.Name("moved_to", file.movedTo);
        object.TextOrNull("suspect", SuspectName(file.suspect));
        *json_ << object.Line();
    }

    static std::string_view SuspectName(Suspect suspect) {
        switch (suspect) {
            case Suspect::Corruption: return "corruption";
            case Suspect::Changed: return "changed";
            case Suspect::None: break;
        }
        return {};
    }

    Streams streams_;
    ProgressLine progress_;
    bool force_;
    std::string directory_;  // the directory in force
    std::string keyFile_;
    std::ostream* json_ = nullptr;  // the JSON report, when asked for
    int method_ = -1;
    unsigned recorded_ = 0;  // Generate: files given a line
    bool lowerHex_ = false;  // Verify of a check file
};

// The last line of a JSON report: the counts, the exit status and, when the
// run ended otherwise than by going through, why.
void WriteJsonSummary(std::ostream& json, std::string_view command, const RunOutcome& outcome, unsigned recorded,
                      int status) {
    JsonObject summary;
    summary.Text("type", "summary").Text("command", command);
    if (command == "generate") {
        summary.Number("recorded", recorded).Number("unread", outcome.unreadFiles + outcome.unreadDirectories);
    } else if (command == "update") {
        summary.Number("added", outcome.filesAdded).Number("changed", outcome.filesChanged);
        summary.Number("removed", outcome.filesRemoved).Number("unchanged", outcome.filesUnchanged);
        summary.Number("read", outcome.filesRead).Number("unread", outcome.unreadFiles + outcome.unreadDirectories);
    } else {
        summary.Number("checked", outcome.filesChecked).Number("errors", outcome.errors);
        summary.Number("suspect_corruption", outcome.corruptionSuspects);
    }
    summary.Number("exit", static_cast<std::uint64_t>(status));
    summary.TextOrNull("outcome", outcome.kind == OutcomeKind::Failed ? outcome.failure : OutcomeText(outcome.kind));
    json << summary.Line();
}

// -e FILE, "-e -" or none; see ErrorsReport.
std::optional<ErrorsReport> ChooseErrorsReport(const std::optional<std::string>& option, Streams streams) {
    if (option && option->empty()) {
        Complain(streams, "", "-e needs a file name, or \"-\" for standard output");
        return std::nullopt;
    }
    if (option && *option != kStandardOutput) {
        std::optional<std::string> path = ResolvePath(*option, streams);
        if (!path) return std::nullopt;
        return ErrorsReport::ToFile(*path);
    }
    std::string failure;
    std::optional<ErrorsReport> report = ErrorsReport::InMemory(option.has_value(), failure);
    if (!report) Complain(streams, "", failure);
    return report;
}

// Why the key file at `path` could not be read, in the system's words: " (Not
// a regular file)", " (Permission denied)"; empty when nothing tells.
std::string WhyUnreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::string(" (") + std::strerror(errno) + ")";
    if (!S_ISREG(st.st_mode)) return " (Not a regular file)";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string(" (") + std::strerror(errno) + ")";
    ::close(fd);
    return "";
}

constexpr std::string_view kNotCheckFile = "Not a check file.";

bool IsCheckFormat(const GenerateOptions& options) {
    return CheckFormatNamed(options.format).value_or(CheckFormat::Brivox) != CheckFormat::Brivox;
}

// The key file changed under the run: where the run's own version is.
std::string KeyFileChangedText(const std::string& kept) {
    std::string text(OutcomeText(OutcomeKind::KeyFileChanged));
    if (kept.empty()) return text + " This run's key file could not be kept.";
    return text + " This run's key file is kept as " + MarkedName(kept) + ".";
}

// A run that writes a key file (generate, update) ended before its end:
// said, with the status; nothing when it went to its end.
std::optional<int> KeyFileRunStatus(const RunOutcome& outcome, const std::string& keyFile, Streams streams) {
    switch (outcome.kind) {
        case OutcomeKind::KeyFileNotWritable:
        case OutcomeKind::KeyFileWriteFailed: return Complain(streams, keyFile, OutcomeText(outcome.kind));
        case OutcomeKind::KeyFileUnreadable:
            return Complain(streams, keyFile, std::string(OutcomeText(outcome.kind)) + WhyUnreadable(keyFile));
        case OutcomeKind::Failed: return Complain(streams, "", outcome.failure);
        case OutcomeKind::KeyFileBusy:
            return Complain(streams, keyFile, std::string(OutcomeText(outcome.kind)) + " (--wait waits for it)");
        case OutcomeKind::KeyFileChanged: return Complain(streams, keyFile, KeyFileChangedText(outcome.keptVersion));
        default: return std::nullopt;
    }
}

int GenerateStatus(const RunOutcome& outcome, const GenerateOptions& options, Streams streams) {
    switch (outcome.kind) {
        case OutcomeKind::NotKeyFile:
            return Complain(streams, options.keyFile,
                            std::string(IsCheckFormat(options) ? kNotCheckFile : OutcomeText(outcome.kind)) +
                                " Use --force to overwrite it.");
        case OutcomeKind::NothingChosen:
            streams.err << "brivox-cli: " << OutcomeText(outcome.kind) << '\n';
            return kFailed;
        default: break;
    }
    if (const std::optional<int> ended = KeyFileRunStatus(outcome, options.keyFile, streams)) return *ended;
    if (outcome.unreadFiles + outcome.unreadDirectories == 0) return kPassed;
    streams.err << "brivox-cli: " << outcome.unreadFiles << " file(s) ";
    if (outcome.unreadDirectories > 0) streams.err << "and " << outcome.unreadDirectories << " directory(ies) ";
    streams.err << "could not be read.\n";
    return kFailed;
}

// The method of a check file run: -m, else the format's own; one the format
// cannot carry is a usage error.
std::optional<int> ChooseCheckMethod(CheckFormat format, const std::optional<std::string>& method, Streams streams) {
    if (!method) return DefaultCheckMethod(format);
    std::optional<int> index = ChooseMethod(method, streams);
    if (index && !CheckFormatCarries(format, *index)) {
        Complain(streams, "", CheckFormatCannotCarry(format));
        return std::nullopt;
    }
    return index;
}

// Why a file is neither a key file nor a check file, with the line that
// shows it.
std::string NotKeyFileText(const RunOutcome& outcome) {
    std::string text(OutcomeText(outcome.kind));
    if (!outcome.failure.empty()) text += " Nor a check file: " + outcome.failure + ".";
    return text;
}

int VerifyStatus(const RunOutcome& outcome, const VerifyOptions& options, const std::string& keyPath,
                 Streams streams) {
    switch (outcome.kind) {
        case OutcomeKind::NoKeyFile: return Complain(streams, options.keyFile, OutcomeText(outcome.kind));
        case OutcomeKind::NotKeyFile: return Complain(streams, options.keyFile, NotKeyFileText(outcome));
        case OutcomeKind::KeyFileUnreadable: {
            std::error_code ec;
            const bool exists = std::filesystem::exists(keyPath, ec);
            if (outcome.errors > 0) streams.out << outcome.errors << " error(s) detected.\n";
            return Complain(streams, options.keyFile,
                            exists ? std::string(OutcomeText(outcome.kind)) + WhyUnreadable(keyPath) : "cannot be opened");
        }
        case OutcomeKind::ErrorsFileNotWritable:
        case OutcomeKind::ErrorsFileIsKeyFile:
            return Complain(streams, options.errorsFile.value_or(""), OutcomeText(outcome.kind));
        case OutcomeKind::ErrorsFileNotErrorsFile:
            return Complain(streams, options.errorsFile.value_or(""),
                            std::string(OutcomeText(outcome.kind)) + " (--force replaces it; a link is never followed)");
        case OutcomeKind::NoFilesToVerify: streams.out << OutcomeText(outcome.kind) << '\n'; return kFailed;
        case OutcomeKind::Failed: return Complain(streams, "", outcome.failure);
        default: break;
    }
    if (outcome.errors > 0) {
        if (outcome.corruptionSuspects > 0)
            streams.out << outcome.corruptionSuspects << " file(s): " << SuspectText(Suspect::Corruption) << ".\n";
        streams.out << outcome.errors << " error(s) detected.\n";
        return kFailed;
    }
    streams.out << kAllVerified << '\n';
    return kPassed;
}

// A key file's directory line cannot carry a control byte (a newline would
// end it), as a subdirectory so named is passed over by the walk.
bool HoldsControlByte(std::string_view path) {
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

constexpr std::string_view kDirectoryUnusable =
    "the path holds a control character, which a key file line cannot carry (--names-only leaves it out)";

// A state that could not be used or written costs speed only: said, and
// the exit status left as the run's.
void WarnOfState(const RunOutcome& outcome, const std::string& statePath, Streams streams) {
    if (outcome.stateProblem.empty()) return;
    streams.err << "brivox-cli: " << MarkedName(statePath) << ": the state is not used (" << outcome.stateProblem
                << ")\n";
}

// --files-from: the listed files instead of a walk of the directory.
Status ChooseListedFiles(RunRequest& request, const std::string& list, bool namesOnly) {
    Result<std::string> bytes = ReadFileListBytes(list);
    if (!bytes) return Error{bytes.error()};
    Result<std::vector<std::string>> paths = ListedFilePaths(SplitFileList(*bytes), request.directory, namesOnly);
    if (!paths) return Error{paths.error()};
    request.fromList = true;
    request.listedFiles = std::move(*paths);
    return Ok();
}

// What generate and update ask of the run core alike: a run that writes
// the key file at `keyPath` from the files of `dir`, under its writer lock,
// passing over the errors reports it finds, keeping its state unless told
// not to.
RunRequest KeyFileWriting(RunMode mode, const std::string& dir, int method, bool recurse, const std::string& keyPath,
                          bool wait, bool noState) {
    RunRequest request;
    request.mode = mode;
    request.directory = dir;
    request.method = method;
    request.includeSubdirs = recurse;
    request.useKeyFile = true;
    request.keyPath = keyPath;
    request.passOverReports = true;
    request.waitForKeyFile = wait;
    if (!noState) request.statePath = StatePathFor(keyPath);
    return request;
}

}  // namespace

int Generate(const GenerateOptions& options, Streams streams) {
    const CheckFormat format = CheckFormatNamed(options.format).value_or(CheckFormat::Brivox);
    std::optional<int> method = format == CheckFormat::Brivox ? ChooseMethod(options.method, streams)
                                                               : ChooseCheckMethod(format, options.method, streams);
    if (!method || !CheckFields(options, streams)) return kUsage;
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    if (format == CheckFormat::Brivox && !options.namesOnly && !options.filesFrom && HoldsControlByte(*dir))
        return Complain(streams, *dir, kDirectoryUnusable);
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;

    RunRequest request = KeyFileWriting(RunMode::Generate, *dir, *method, options.recurse, *keyPath, options.wait,
                                        options.noState);
    request.keyFormat = format;
    request.options = brivox::GenerateOptions{options.namesOnly, options.overwrite};
    request.threads = options.jobs;
    const Status chosen = options.filesFrom ? ChooseListedFiles(request, *options.filesFrom, options.namesOnly)
                                            : ChooseFiles(request, options.include, options.exclude);
    if (!chosen) return Complain(streams, "", chosen.error());

    ConsoleEvents events(streams, options.quiet, options.force);
    events.KeyFile(options.keyFile);
    if (options.json) events.ReportJson(streams.out, *method);
    events.Begin(*dir);
    const RunOutcome outcome = RunCore(request, events);
    events.End();
    // The run core found nothing to record before it touched the key file:
    // said, with no summary.
    if (outcome.kind == OutcomeKind::NothingChosen) return GenerateStatus(outcome, options, streams);
    WarnOfState(outcome, request.statePath, streams);
    const int status = GenerateStatus(outcome, options, streams);
    if (options.json) WriteJsonSummary(streams.out, "generate", outcome, events.Recorded(), status);
    return status;
}

int Verify(const VerifyOptions& given, Streams streams) {
    // Without -k the one argument names the key file or check file.
    VerifyOptions options = given;
    if (options.keyFile.empty()) {
        if (options.dir.empty()) return Complain(streams, "", "--key-file or the one argument must name the key file or check file to verify");
        options.keyFile = std::exchange(options.dir, std::string());
    }
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;
    std::optional<int> checkMethod = options.method ? ChooseMethod(options.method, streams) : -1;
    if (!checkMethod) return kUsage;
    if (options.json && options.errorsFile == kStandardOutput)
        return Complain(streams, "", "--json and \"-e -\" cannot both write to standard output");
    std::optional<ErrorsReport> report = ChooseErrorsReport(options.errorsFile, streams);
    if (!report) return kUsage;
    // With the report or the JSON on standard output, the failures and the
    // summary go to standard error, so that standard output carries one
    // report alone.
    const Streams console = report->ToStandardOutput() || options.json ? Streams{streams.err, streams.err} : streams;

    RunRequest request;
    request.mode = RunMode::Verify;
    request.directory = *dir;
    request.useKeyFile = true;
    request.keyPath = *keyPath;
    request.checkMethod = *checkMethod;
    request.errorsPath = report->Path();
    request.errorsHandle = report->Handle();
    request.replaceAnyErrorsFile = options.force;
    request.reportNewFiles = options.newFiles;
    request.includeSubdirs = options.recurse;
    request.threads = options.jobs;
    if (!options.noState) request.statePath = StatePathFor(*keyPath);

    ConsoleEvents events(console, options.quiet, false);
    if (options.json) events.ReportJson(streams.out, -1);
    if (ReadKeyFileHeader(*keyPath) == HeaderRead::Differs) {
        events.LowerCaseHex();
        if (IsSignedCheckFile(*keyPath))
            console.err << "brivox-cli: " << MarkedName(*keyPath) << ": a PGP signature is present and was not checked\n";
    }
    events.Begin(*dir);
    const RunOutcome outcome = RunCore(request, events);
    events.End();
    // Into a pipe or a file the report goes byte for byte; on a terminal a
    // name holding ESC and the like must not act on it.
    if (report->ToStandardOutput())
        report->CopyTo(streams.out, &streams.out == &std::cout && ::isatty(STDOUT_FILENO) == 1);
    WarnOfState(outcome, request.statePath, console);
    const int status = VerifyStatus(outcome, options, *keyPath, console);
    if (options.json) WriteJsonSummary(streams.out, "verify", outcome, 0, status);
    if (options.notify && status != kPassed) NotifyFailure(*keyPath, outcome, console);
    return status;
}

namespace {

int UpdateStatus(const RunOutcome& outcome, const UpdateOptions& options, Streams streams) {
    if (outcome.kind == OutcomeKind::NoKeyFile || outcome.kind == OutcomeKind::NotKeyFile)
        return Complain(streams, options.keyFile, OutcomeText(outcome.kind));
    if (const std::optional<int> ended = KeyFileRunStatus(outcome, options.keyFile, streams)) return *ended;
    streams.out << (outcome.keyFileWritten ? "Key file updated: " : "Key file up to date: ") << outcome.filesAdded
                << " added, " << outcome.filesChanged << " changed, " << outcome.filesRemoved << " removed"
                << (options.prune ? " and taken out" : "") << ", " << outcome.filesUnchanged << " unchanged, "
                << outcome.filesRead << " read.\n";
    int status = kPassed;
    if (outcome.unreadFiles + outcome.unreadDirectories > 0) {
        streams.err << "brivox-cli: " << outcome.unreadFiles + outcome.unreadDirectories << " file(s) or directory(ies) could not be read.\n";
        status = kFailed;
    }
    if (outcome.filesRemoved > 0 && !options.prune) {
        streams.err << "brivox-cli: " << outcome.filesRemoved
                    << " file(s) that are gone stay listed; --prune takes them out.\n";
        status = kFailed;
    }
    return status;
}

}  // namespace

int Update(const UpdateOptions& options, Streams streams) {
    std::optional<int> method = -1;
    if (options.method) method = ChooseMethod(options.method, streams);
    GenerateOptions fields;
    fields.include = options.include;
    fields.exclude = options.exclude;
    if (!method || !CheckFields(fields, streams)) return kUsage;
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    if (!options.namesOnly && HoldsControlByte(*dir)) return Complain(streams, *dir, kDirectoryUnusable);
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;

    RunRequest request = KeyFileWriting(RunMode::Update, *dir, *method, options.recurse, *keyPath, options.wait,
                                        options.noState);
    request.options = brivox::GenerateOptions{options.namesOnly, false};
    request.prune = options.prune;
    if (const Status chosen = ChooseFiles(request, options.include, options.exclude); !chosen)
        return Complain(streams, "", chosen.error());

    const Streams console = options.json ? Streams{streams.err, streams.err} : streams;
    ConsoleEvents events(console, options.quiet, false);
    if (options.json) events.ReportJson(streams.out, *method);
    events.KeyFile(options.keyFile);
    events.Begin(*dir);
    const RunOutcome outcome = RunCore(request, events);
    events.End();
    WarnOfState(outcome, request.statePath, console);
    const int status = UpdateStatus(outcome, options, console);
    if (options.json) WriteJsonSummary(streams.out, "update", outcome, 0, status);
    return status;
}

}  // namespace brivox::cli
