// brivox-cli generate and verify: the arguments become the main window's
// settings, the run is the dialog program's own (headless.h), and what its
// message boxes said becomes the output and the exit status.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/commands.h"
#include "cli/headless.h"
#include "cli/progress.h"
#include "engine/methods.h"
#include "os/files.h"
#include "shell/shell.h"

namespace brivox::cli {
namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::string_view kPassedResult = "Passed";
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

// DIR as the main window's current directory: a full path ending in '/'.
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

// The message boxes that end a run with an error, said on `err`. True when
// there was one.
bool ReportErrors(const RunReport& report, std::string_view keyFile, Streams streams) {
    bool any = false;
    for (const RunReport::Box& box : report.messageBoxes) {
        if (box.caption != "Error" && box.caption != "Verify Error") continue;
        Complain(streams, keyFile, box.text);
        any = true;
    }
    return any;
}

// Runs the pass, turning a run that waits for an answer nobody gives into a
// message rather than a crash.
std::optional<RunReport> Run(const MainWindowSetup& setup, const RunAnswers& answers, const RunObserver& observer,
                             bool generate, Streams streams) {
    try {
        return RunHeadless(setup, answers, observer, generate);
    } catch (const std::exception& error) {
        Complain(streams, "", std::string("the run stopped unexpectedly: ") + error.what());
        return std::nullopt;
    }
}

int GenerateStatus(const RunReport& report, const GenerateOptions& options, Streams streams) {
    if (report.refusedNotKeyFile) {
        Complain(streams, options.keyFile, "Not a Brivox Key File. Use --force to overwrite it.");
        return kUsage;
    }
    if (ReportErrors(report, options.keyFile, streams)) return kUsage;
    if (report.displayMode) return Complain(streams, options.keyFile, kKeyWriteFailed);
    if (!report.progressShown) return Complain(streams, "", "no files chosen: give an include pattern or file names");
    if (std::optional<std::string> warning = report.BoxText("Warning")) {
        streams.err << "brivox-cli: " << *warning << '\n';
        return kFailed;
    }
    return kPassed;
}

int VerifyStatus(const RunReport& report, const VerifyOptions& options, const std::string& keyPath,
                 Streams streams) {
    const bool errors = ReportErrors(report, options.keyFile, streams);
    const std::optional<std::string> failures = report.BoxText("Warning");
    if (failures) streams.out << *failures << '\n';
    if (errors) return kUsage;
    if (!report.progressShown) {
        std::error_code ec;
        const bool exists = std::filesystem::exists(keyPath, ec);
        return Complain(streams, options.keyFile, exists ? "cannot be opened" : "no such key file");
    }
    if (failures) return kFailed;
    if (std::optional<std::string> message = report.BoxText("Message")) streams.out << *message << '\n';
    return kPassed;
}

}  // namespace

int Generate(const GenerateOptions& options, Streams streams) {
    MainWindowSetup setup;
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;
    if (options.method) {
        const int method = FindMethodByPrefix(*options.method);
        if (method < 0) return Complain(streams, "", "unknown method \"" + *options.method + "\"");
        setup.method = method;
    }
    setup.curDir = *dir;
    setup.keyPath = *keyPath;
    setup.errorsPath = GetStartupDirectory() + std::string(kErrorsFileName);
    setup.includeSubdirs = options.recurse;
    setup.include = options.include;
    setup.exclude = options.exclude;
    const RunAnswers answers{options.namesOnly, options.overwrite, options.force};

    ProgressLine progress(streams.err, ProgressLine::Wanted(options.quiet));
    progress.Directory(*dir);
    RunObserver observer;
    observer.onDirectory = [&](const std::string& d) { progress.Directory(d); };
    observer.onFile = [&](const std::string& name) { progress.File(name); };
    std::optional<RunReport> report = Run(setup, answers, observer, true, streams);
    progress.Erase();
    return report ? GenerateStatus(*report, options, streams) : kUsage;
}

int Verify(const VerifyOptions& options, Streams streams) {
    MainWindowSetup setup;
    std::optional<std::string> dir = ResolveDirectory(options.dir, streams);
    if (!dir) return kUsage;
    std::optional<std::string> keyPath = ResolveKeyFile(options.keyFile, streams);
    if (!keyPath) return kUsage;
    std::optional<std::string> errorsPath =
        ResolvePath(options.errorsFile.empty() ? std::string(kErrorsFileName) : options.errorsFile, streams);
    if (!errorsPath) return kUsage;
    setup.curDir = *dir;
    setup.keyPath = *keyPath;
    setup.errorsPath = *errorsPath;

    // The directory in force and the file last started; a result other than
    // "Passed" is a failure of that file.
    ProgressLine progress(streams.err, ProgressLine::Wanted(options.quiet));
    std::string directory, name;
    RunObserver observer;
    observer.onDirectory = [&](const std::string& d) {
        directory = d;
        progress.Directory(d);
    };
    observer.onFile = [&](const std::string& n) {
        name = n;
        progress.File(n);
    };
    observer.onResult = [&](const std::string& result) {
        if (result.empty() || result == kPassedResult) return;
        progress.Erase();
        streams.out << directory << name << ": " << result << '\n';
    };
    std::optional<RunReport> report = Run(setup, RunAnswers{}, observer, false, streams);
    progress.Erase();
    return report ? VerifyStatus(*report, options, *keyPath, streams) : kUsage;
}

}  // namespace brivox::cli
