// SPDX-License-Identifier: MIT
// The run core: Generate and Verify from a request, with no window in them.
//
// A front end fills a RunRequest with everything a run reads, implements
// RunEvents for what the run tells and asks, and calls RunCore once per run:
//
//     RunRequest request;            // directory, method, patterns, key file...
//     MyEvents events;               // progress dialog, console lines, ...
//     RunOutcome outcome = RunCore(request, events);
//
// The core walks, reads, computes, writes the key file and the errors file,
// and returns a typed outcome with counts. Texts belong to the front ends:
// the core only names kinds (core/texts.h has the dialog program's words for
// them, which the command-line front end may share or not).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checkfile.h"
#include "patterns/patterns.h"

namespace brivox {

// Update: brings a key file up to date with its files (core/update.cpp).
enum class RunMode { Generate, Verify, Update };

// The two Generate options.
struct GenerateOptions {
    bool namesOnly = false;         // directory lines are ".\"
    bool overwriteKeyFile = false;  // the run replaces the key file instead of appending
};

// Everything a run reads, settled before it starts.
struct RunRequest {
    RunMode mode = RunMode::Generate;
    std::string directory;   // full path ending in '/'; Generate walks it, Verify resolves names-only lines against it
    int method = 0;          // method index (Generate)
    PatternList include{};   // pruned and compacted as the main window's fields give them
    PatternList exclude{};
    FilesList filesList;     // the Files list of `directory`, with its selection
    // The Files list read where the caller keeps it, instead of filesList;
    // it must stay unchanged until the run ends. The dialog program's
    // main window hands its list box over this way.
    const FilesListView* filesView = nullptr;
    bool includeSubdirs = false;
    bool useKeyFile = false;
    std::string keyPath;     // full path of the key file
    // Generate: the file at keyPath is written whole in this format, a
    // check file of the common tools unless Brivox (a key file run). Its
    // names are relative to its own directory (full paths for files outside
    // it). Verify tells the format from the file's content.
    CheckFormat keyFormat = CheckFormat::Brivox;
    // Verify: the method of every line of a check file; -1 lets the file
    // tell it (a tag, or a checksum's width).
    int checkMethod = -1;
    GenerateOptions options;  // offered to ChooseGenerateOptions, used as answered
    // Full path of the errors file. Verify writes it; neither pass ever
    // checksums or verifies it. Only an earlier report (or an empty file) is
    // replaced, unless replaceAnyErrorsFile.
    std::string errorsPath;
    bool replaceAnyErrorsFile = false;
    // Where the errors file goes when it cannot be created at errorsPath
    // (a read-only disk, a folder the user may not write): its folder is
    // made as needed. Empty: there is no second place.
    std::string errorsFallbackPath;
    // An errors file the caller has opened itself (a file in memory, say),
    // written instead of one at errorsPath; -1 for none.
    int errorsHandle = -1;
    // Verify: also report the files of the key file's directories (with
    // includeSubdirs, and of their subdirectories) that it does not list. A
    // listed file that is missing is then reported at the end, as moved when
    // exactly one new file has its checksum under its method and no other
    // missing file shares that checksum; otherwise it stays missing and the
    // new files stay new, since a guess between candidates could be wrong.
    bool reportNewFiles = false;
    // Generate: checksum exactly these files (full paths) instead of walking
    // the directory; patterns, the Files list and includeSubdirs are not
    // used. The files are grouped by directory, the directories in the order
    // in which the list first names them and each directory's files in list
    // order; a path listed twice is checksummed once.
    bool fromList = false;
    std::vector<std::string> listedFiles;
    // Threads that checksum files ahead of the pass: 0 is one per core, 1
    // checksums every file on the calling thread.
    unsigned threads = 0;
    // Generate, and Update for the files it adds: also pass over every file
    // that begins with the errors file header (a report another run wrote
    // into the tree), as the run's own errors file is passed over: its
    // content changes with every Verify.
    bool passOverReports = false;
    // Generate: while another run writes the key file (it holds the key
    // file's writer lock), wait for it to end instead of ending at once
    // (outcome KeyFileBusy).
    bool waitForKeyFile = false;
    // The state database of the key file (state/state.h), which Generate
    // and Verify keep up to date and Update reads to pass over files that
    // did not change; empty for none. Never checksummed, as the key file.
    std::string statePath;
    // Update: drop the lines of listed files that are gone (else kept, and
    // reported).
    bool prune = false;
};

// Verify: what the state says of a file whose content no longer matches.
enum class Suspect : std::uint8_t {
    None,        // nothing known
    Corruption,  // its size and time stamp are those recorded with its checksum
    Changed,     // it was changed after its checksum was recorded
};
// "content changed, time stamp unchanged: possible corruption", "changed
// since the key file"; empty for None.
std::string_view SuspectText(Suspect suspect);

// Why a file or directory got no line, or failed.
enum class FileProblem : std::uint8_t {
    None,
    NotFound,         // could not be opened: it does not exist
    NoPermission,     // could not be opened: permission denied
    ReadFailed,       // opened, but a read failed before its end
    Mismatch,         // Verify: the checksum differs
    NoChecksum,       // Verify: the file line holds no checksum
    LineTooLong,      // Verify: the line or its path exceeds the limits
    DamagedLine,      // Verify: the line holds bytes no key file writer puts there
    PathTooLong,      // Generate: the path exceeds the platform's limit
    UnusableName,     // a name holding a control byte, which a key file line cannot carry
    NotListable,      // a directory that cannot be listed
    PseudoFileSystem, // a file of procfs, sysfs and the like, never read
    NotRegularFile,   // a device, FIFO or socket, never read
    NewFile,          // Verify with reportNewFiles: not listed in the key file
    UnknownMethod,    // Verify: the method line in force names no method
    Moved,            // Verify with reportNewFiles: missing, and found as a new file with its checksum
    NameNotInFormat,  // Generate: a name the check file's format cannot carry (SFV has no escapes)
};

enum class PauseAnswer { Next, Finish, Cancel };

// The answer to a key file that is not one, for Generate.
enum class ReplaceAnswer {
    Replace,      // make it a new key file, holding only the header
    DisplayMode,  // leave it alone; the run shows each checksum instead
    Stop,         // leave it alone and end the run (outcome NotKeyFile)
};

// How the run went.
enum class OutcomeKind {
    Finished,              // the whole walk or key file was done
    Stopped,               // Cancel, Esc, a quit, or Cancel in the Generate Options
    NothingChosen,         // Generate: no include pattern and no selected file
    NoKeyFile,             // Verify: Use Key File off, or the key file does not exist
    NotKeyFile,            // the key file lacks the header and is no check file (Verify: see
                           // RunOutcome::failure for the line that shows it), or Generate
                           // was not to replace it
    KeyFileUnreadable,     // the key file exists but cannot be read, or a read failed
    KeyFileNotWritable,    // the key file cannot be created, opened for writing or given its header
    KeyFileWriteFailed,    // a line could not be written; the key file holds whole lines only
    ErrorsFileNotWritable, // the errors file cannot be created or written
    ErrorsFileIsKeyFile,   // the errors file and the key file are one file
    ErrorsFileNotErrorsFile, // an existing file (or link) at the errors path is not an errors file
    NoFilesToVerify,       // the key file lists no file with a checksum
    KeyFileBusy,           // Generate: another run is writing the key file
    KeyFileChanged,        // Generate: another program changed, replaced, created or removed the
                           // key file during the run; it is left so, and the run's key file is
                           // kept beside it (RunOutcome::keptVersion)
    Failed,                // the run could not go on (out of memory, say): see RunOutcome::failure
};

struct RunOutcome {
    OutcomeKind kind = OutcomeKind::Finished;
    unsigned unreadFiles = 0;        // Generate: selected files that got no line
    unsigned unreadDirectories = 0;  // Generate: directories that could not be walked
    unsigned errors = 0;             // Verify: files that failed
    unsigned filesChecked = 0;       // Verify: files checked against a checksum
    bool displayMode = false;        // Generate wrote no key file
    std::string errorsPath;          // Verify: where the report was written; empty when none was
    // NothingChosen: whether the walk found any file, and the include
    // patterns (as the list holds them) that match none of those files.
    bool filesFound = false;
    std::vector<std::string> unmatchedPatterns;
    std::string failure;             // Failed: why, in the user's words
    std::string keptVersion;         // KeyFileChanged: where the run's key file is; empty when lost
    unsigned filesRead = 0;          // files opened for their checksum
    unsigned corruptionSuspects = 0; // Verify: mismatches suspected as corruption
    unsigned filesUnchanged = 0;     // Update: listed files passed over, their state unchanged
    unsigned filesChanged = 0;       // Update: lines given a new checksum
    unsigned filesAdded = 0;         // Update: new files recorded
    unsigned filesRemoved = 0;       // Update: listed files that are gone
    bool keyFileWritten = false;     // Update: the key file was replaced
    std::string stateProblem;        // why the state could not be used or written; empty when it was
};

// What a run tells and asks. Every member has a default that suits a front
// end that neither shows nor asks anything.
class RunEvents {
public:
    virtual ~RunEvents() = default;

    // The run got past its start: the key file and the method are settled.
    // `wideResult`: the method gives 128-bit checksums.
    virtual void Started(bool displayMode, bool wideResult) { (void)displayMode, (void)wideResult; }
    // A subdirectory (Generate) or a directory line (Verify) is entered.
    virtual void DirectoryEntered(std::string_view directory) { (void)directory; }
    // A file is started: as named in the key file (Verify) or found (Generate).
    virtual void FileStarted(std::string_view name) { (void)name; }
    // Between runs of pieces, at least every 64 KiB of a file: a front end
    // may handle one waiting message. False stops the run.
    virtual bool KeepGoing() { return true; }
    // How far the file last started is read: bytes read so far of `total`,
    // its size when it was opened. Told on the run's thread before KeepGoing
    // while the file is read (with worker threads, while the run waits for
    // that file), and only when `done` has moved.
    virtual void FileProgress(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
    // Generate: the file's checksum, written as a line or, in display mode,
    // shown: answered Next (go on) or Cancel (stop).
    virtual void ChecksumComputed(std::string_view name, std::string_view checksum) { (void)name, (void)checksum; }
    virtual PauseAnswer ShowChecksum(std::string_view checksum) {
        (void)checksum;
        return PauseAnswer::Next;
    }
    // Generate: a file or directory got no line. `path` is its full path.
    virtual void NotRecorded(std::string_view path, FileProblem problem) { (void)path, (void)problem; }
    // Verify: one file's result (None: passed). `directory` is the one in force.
    virtual void FileVerified(std::string_view directory, std::string_view name, FileProblem result) {
        (void)directory, (void)name, (void)result;
    }
    // Verify: one file's result with what is known of it, for front ends
    // that report more than the words. By default it tells FileVerified.
    struct VerifiedFile {
        std::string_view directory{};  // the directory in force
        std::string_view name{};
        FileProblem result = FileProblem::None;
        int method = -1;             // the method in force; -1 when none applies
        std::string_view expected{};   // the key file's checksum text; empty for a new file
        std::string_view actual{};     // the checksum computed; empty unless the file was read whole
        std::string_view movedTo{};    // Moved: the full path of the file found in its place
        Suspect suspect = Suspect::None;  // Mismatch: what the state tells of it
    };
    virtual void FileResult(const VerifiedFile& file) { FileVerified(file.directory, file.name, file.result); }
    // Verify: the run pauses at a failure until Next, Finish (no more
    // pauses) or Cancel. Not asked once Finish was answered.
    virtual PauseAnswer PauseAtFailure() { return PauseAnswer::Next; }
    // Update: a line of the key file changed, or one was added.
    enum class LineChange { Added, Changed, Removed, TakenOut };
    // `path`: the file's full path; `method`: the method of its line;
    // `checksum`: its new one (Added, Changed).
    virtual void KeyLineUpdated(std::string_view path, LineChange change, int method, std::string_view checksum) {
        (void)path, (void)change, (void)method, (void)checksum;
    }
    // Generate: the key file is not one; what to do with it.
    virtual ReplaceAnswer ConfirmReplaceNotKeyFile() { return ReplaceAnswer::Stop; }
    // Generate: another run writes the key file, and this one waits until
    // it has ended (RunRequest::waitForKeyFile).
    virtual void WaitingForKeyFile() {}
    // Generate: the options for this run, offered as the request holds
    // them; false cancels the run.
    virtual bool ChooseGenerateOptions(GenerateOptions& options) {
        (void)options;
        return true;
    }
};

// Runs the request's pass to its end.
RunOutcome RunCore(const RunRequest& request, RunEvents& events);

// The words for a file's problem, as the errors file and both front ends
// give them ("CRCs don't match", "Can't find file", ...); empty for None.
std::string_view ProblemText(FileProblem problem);

// The words for how a run ended, one table for every front end; empty for
// Finished, Stopped and Failed, whose words depend on the counts or on
// RunOutcome::failure.
std::string_view OutcomeText(OutcomeKind kind);
inline constexpr std::string_view kAllVerified = "All files verified OK.";
// "No files chosen.", and when the walk found files, why the patterns chose
// none of them: which include patterns match nothing (a pattern without a
// dot, the "*" of old, matches only names without one), or that the
// exclude patterns leave out every file the include patterns match.
std::string NothingChosenText(const RunOutcome& outcome);

}  // namespace brivox
