// SPDX-License-Identifier: MIT
// The Generate pass: the key file and the method settled once per run, then
// a depth-first walk of the request's directory that writes one line per
// directory and per selected file, or in display mode shows each checksum
// and waits for Next.
//
// Every run writes its key file as a new version beside the old one (the old
// content first when appending, the header first when creating or
// overwriting) and puts it in place in one step when the run has finished,
// so a cancel, a failed write or a killed process leaves the key file
// exactly as it was before the run, or absent when it was new. The run holds
// the key file's writer lock from before it looks at the key file until
// the new version is in place, and puts it there only while the key file is
// still the version it started from: a second run never overwrites the
// first one's work, and neither does a run overwrite another program's.
//
// A check file of the common tools is written the same way, whole: one line
// per file, its name relative to the check file's directory, and no method
// or directory lines.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/internal.h"
#include "core/pipeline.h"
#include "core/runstate.h"
#include "engine/methods.h"
#include "formats/checkfile.h"
#include "formats/keyfile.h"

namespace brivox {
namespace {

using core_detail::ChecksumWork;
using core_detail::FileOutcome;
using core_detail::FilePipeline;
using core_detail::FileRead;
using core_detail::FileResultOf;
using core_detail::HeaderCheck;

// How the run's key file starts.
enum class KeyStart { Append, Create };

// The key file being written: the new version, put in place at the end;
// closed (-1) in display mode.
struct KeyFileOut {
    Replacement next;
    KeyStart start = KeyStart::Create;
    HFILE file() const { return next.file; }
};

// Files of one directory, in the order listed.
struct DirectoryGroup {
    std::string directory;  // ends in '/'
    std::vector<std::string> names;
};

// Full paths grouped by their directory: the directories in the order in
// which the paths first name them, each one's names in the paths' order; a
// path given twice counts once.
std::vector<DirectoryGroup> GroupByDirectory(const std::vector<std::string>& paths) {
    std::vector<DirectoryGroup> groups;
    std::map<std::string, std::size_t, std::less<>> groupOf;
    std::set<std::string_view> seen;
    for (const std::string& path : paths) {
        if (!seen.insert(path).second) continue;
        const std::size_t slash = path.rfind('/');
        std::string directory = path.substr(0, slash + 1);
        auto [at, added] = groupOf.try_emplace(directory, groups.size());
        if (added) groups.push_back({std::move(directory), {}});
        groups[at->second].names.push_back(path.substr(slash + 1));
    }
    return groups;
}

class GenerateRun {
public:
    GenerateRun(const RunRequest& request, RunEvents& events) : request_(request), events_(events) {}

    RunOutcome Run() {
        if (StartGenerate()) {
            StartPipeline();
            if (request_.fromList) {
                GenerateListedFiles();
            } else {
                std::string dir = request_.directory;
                GenerateDirectory(dir, 0);
            }
            if (pipeline_) FinishPipeline();
        }
        EndGenerate();
        return outcome_;
    }

private:
    bool Stopped() const { return core_detail::HasEnded(outcome_); }
    void Stop(OutcomeKind kind) { core_detail::EndRun(outcome_, kind); }

    // With more than one thread, files are checksummed ahead of the walk and
    // every step of the walk runs in order as its turn comes.
    void StartPipeline() {
        const unsigned threads = core_detail::ThreadsFor(request_);
        if (threads <= 1) return;
        pipeline_ = std::make_unique<FilePipeline>(threads, work_.reader.BufferSize(), runFiles_, events_,
                                                   [this] { return Stopped(); }, request_.passOverReports);
    }

    // Runs the steps left, and takes a worker's failure as the run's.
    void FinishPipeline() {
        pipeline_->Finish();
        if (std::string why = pipeline_->Failure(); !why.empty()) core_detail::EndRunFailed(outcome_, std::move(why));
    }

    // Runs `step` now, or in its turn when files are in flight.
    void InOrder(std::function<void()> step) {
        if (pipeline_) return pipeline_->Then(std::move(step));
        step();
    }

    // Whether the run would choose no file: no include pattern and no
    // selected entry, or patterns that choose none of the files the walk
    // finds. Then the outcome tells why, for the closing message.
    bool NothingChosen() {
        if (request_.fromList) return request_.listedFiles.empty();
        const std::size_t count = files_.Count();
        for (std::size_t i = 0; i < count; ++i)
            if (files_.Selected(i)) return false;
        if (IsPatternListEmpty(request_.include)) return true;
        ChoiceSearch search;
        for (const auto& slot : request_.include) {
            if (!slot) break;
            search.patterns.push_back({*slot, false});
        }
        std::string dir = request_.directory;
        if (ChoosesAnyFileIn(dir, 0, search)) return false;
        outcome_.filesFound = search.filesFound;
        for (const auto& [pattern, matched] : search.patterns)
            if (!matched) outcome_.unmatchedPatterns.push_back(pattern);
        return true;
    }

    // What the search for a chosen file saw while it found none.
    struct ChoiceSearch {
        std::vector<std::pair<std::string, bool>> patterns;  // each include pattern, and whether it matched a file
        bool filesFound = false;
    };

    // The key file and the errors file are never chosen, nor counted as found.
    bool IsRunFile(const std::string& path) const {
        return path == request_.keyPath || path == request_.errorsPath || path == request_.errorsFallbackPath;
    }

    // One found file: chosen, or noted for the message.
    bool ChoosesFile(const std::string& dir, const std::string& name, int depth, ChoiceSearch& search) const {
        if (IsRunFile(dir + name)) return false;
        if (IsFileSelected(depth == 0 ? &filesList_ : nullptr, name, request_.include, request_.exclude) == 1)
            return true;
        search.filesFound = true;
        for (auto& [pattern, matched] : search.patterns)
            if (!matched && MatchPattern(pattern, name) == 1) matched = true;
        return false;
    }

    // The files and subdirectories of `dir` as the walk goes through them,
    // up to the first chosen file. What the walk would report (a folder it
    // cannot list or passes over, a name a line cannot carry, a path too
    // long) counts as chosen, so that the run reports it.
    bool ChoosesAnyFileIn(std::string& dir, int depth, ChoiceSearch& search) const {
        if (!PseudoFileSystemOf(dir).empty()) return true;
        FindRecord found;
        int more = FindFirst(dir + "*.*", 0, found);
        if (found.failed) return true;
        for (const auto& [attrib, name] : found.unusable)
            if (ChoosesFile(dir, name, depth, search)) return true;
        for (; more == 0; more = FindNext(found))
            if (ChoosesFile(dir, found.name, depth, search)) return true;
        if (!request_.includeSubdirs) return false;
        const std::size_t length = dir.size();
        more = FindFirst(dir + "*.*", FA_DIREC, found);
        for (const auto& [attrib, name] : found.unusable)
            if (attrib & FA_DIREC) return true;
        for (; more == 0; more = FindNext(found)) {
            if (!(found.attrib & FA_DIREC) || found.name.starts_with('.')) continue;
            dir += found.name + "/";
            const bool chosen = dir.size() > kMaxPath || ChoosesAnyFileIn(dir, depth + 1, search);
            dir.resize(length);
            if (chosen) return true;
        }
        return false;
    }

    // The header test for Generate: true when the run may write the key
    // file, and how its new version starts; false for display mode or when
    // the run ended. Nothing is written yet: a file that is not a key file
    // is replaced only by a whole new key file at the end of the run.
    bool SettleKeyFile() {
        if (!request_.useKeyFile) return false;
        if (WritesCheckFile()) return SettleCheckFile();
        switch (core_detail::CheckKeyFileHeader(request_.keyPath)) {
            case HeaderCheck::Passed: key_.start = KeyStart::Append; return true;
            case HeaderCheck::Unreadable: Stop(OutcomeKind::KeyFileUnreadable); return false;
            case HeaderCheck::Missing: key_.start = KeyStart::Create; return true;
            case HeaderCheck::NotKeyFile:
                switch (events_.ConfirmReplaceNotKeyFile()) {
                    case ReplaceAnswer::Replace: key_.start = KeyStart::Create; return true;
                    case ReplaceAnswer::DisplayMode: return false;
                    case ReplaceAnswer::Stop: Stop(OutcomeKind::NotKeyFile); return false;
                }
                break;
        }
        return false;
    }

    bool WritesCheckFile() const { return request_.keyFormat != CheckFormat::Brivox; }

    // The header test for a check file, which is always written whole: a
    // check file or an empty file is replaced, any other file (a key file
    // too) only when the user says so.
    bool SettleCheckFile() {
        key_.start = KeyStart::Create;
        switch (core_detail::CheckKeyFileHeader(request_.keyPath)) {
            case HeaderCheck::Missing: return true;
            case HeaderCheck::Unreadable: Stop(OutcomeKind::KeyFileUnreadable); return false;
            case HeaderCheck::NotKeyFile:
                if (IsCheckFile(request_.keyPath) || IsEmptyFile(request_.keyPath)) return true;
                break;
            case HeaderCheck::Passed: break;
        }
        switch (events_.ConfirmReplaceNotKeyFile()) {
            case ReplaceAnswer::Replace: return true;
            case ReplaceAnswer::DisplayMode: return false;
            case ReplaceAnswer::Stop: Stop(OutcomeKind::NotKeyFile); return false;
        }
        return false;
    }

    static bool IsEmptyFile(const std::string& path) {
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec;
    }

    // A check file format holds only the methods it has a name or a width
    // for; the run ends before anything is written when it cannot.
    bool FormatCarriesMethod() {
        if (!request_.useKeyFile || CheckFormatCarries(request_.keyFormat, MethodIndex())) return true;
        core_detail::EndRunFailed(outcome_, std::string(CheckFormatCannotCarry(request_.keyFormat)));
        return false;
    }

    // The name of a file in a check file: its path below the check file's
    // directory, or its full path when it lies elsewhere.
    std::string CheckFileNameOf(const std::string& path) const {
        const std::size_t slash = request_.keyPath.rfind('/');
        const std::string_view keyDir = std::string_view(request_.keyPath).substr(0, slash + 1);
        return path.starts_with(keyDir) ? path.substr(keyDir.size()) : path;
    }

    // Starts the key file's new version: the old key file's content when
    // appending, else the header; nothing for a check file.
    bool StartNewVersion() {
        if (WritesCheckFile()) {
            const std::string header = CheckFileHeader(request_.keyFormat);
            return header.empty() || WriteKeyLine(key_.file(), header).ok();
        }
        if (key_.start == KeyStart::Append && !options_.overwriteKeyFile) return CopyOldKeyFile();
        return WriteKeyLine(key_.file(), kKeyFileHeader).ok();
    }

    // The old key file into the new version, ready for a run of its own: a
    // trailing end-of-file mark (Ctrl-Z) is dropped and a last line without
    // its line end gets one, so the new method line starts a line.
    bool CopyOldKeyFile() {
        Result<std::string> old = ReadKeyFileContent(request_.keyPath);
        if (!old) {
            Stop(OutcomeKind::KeyFileUnreadable);
            return false;
        }
        return WriteKeyLine(key_.file(), KeyFileReadyToAppend(*old)).ok();
    }

    // Settles the key file and the method once per run. False when the run
    // is to end before its walk.
    bool StartGenerate() {
        if (NothingChosen()) {
            Stop(OutcomeKind::NothingChosen);
            return false;
        }
        if (!FormatCarriesMethod()) return false;
        options_ = request_.options;
        if (request_.useKeyFile && !LockKeyFile()) return false;
        runFiles_ = {IdentityOf(request_.keyPath), IdentityOf(request_.errorsPath),
                     IdentityOf(request_.errorsFallbackPath), hold_.lock.identity()};
        for (const FileIdentity& identity : state_.Identities()) runFiles_.push_back(identity);
        if (!SettleKeyFile()) {
            hold_.lock.Release();  // display mode writes nothing
        } else {
            key_.next = BeginReplacement(request_.keyPath);
            if (key_.file() == HFILE_ERROR) {
                Stop(OutcomeKind::KeyFileNotWritable);
                return false;
            }
            if (!events_.ChooseGenerateOptions(options_)) {
                Stop(OutcomeKind::Stopped);
                AbandonReplacement(key_.next);
                return false;
            }
            if (!StartNewVersion()) {
                EndRunBeforeWalk();
                return false;
            }
            if (!WritesCheckFile()) WriteLine(MethodLine(MethodName(MethodIndex())));
        }
        if (Stopped()) return false;
        outcome_.displayMode = key_.file() == HFILE_ERROR;
        const std::uint16_t kind = MethodKind(MethodIndex());
        kind_ = kind;
        events_.Started(outcome_.displayMode, kind == KIND_MD4 || kind == KIND_MD5 || IsStandardKind(kind));
        return true;
    }

    bool LockKeyFile() {
        if (core_detail::TakeKeyFileLock(request_, events_, hold_)) return true;
        Stop(OutcomeKind::KeyFileBusy);
        return false;
    }

    // The new version was made, but its first bytes could not be written.
    void EndRunBeforeWalk() {
        Stop(OutcomeKind::KeyFileWriteFailed);
        AbandonReplacement(key_.next);
    }

    int MethodIndex() const { return request_.method >= 0 && request_.method < kAllMethodCount ? request_.method : 0; }

    // Writes one whole line to the key file's new version. A failed write
    // ends the run, and the new version is dropped: a key file silently
    // missing lines would later verify as complete.
    void WriteLine(std::string_view line) {
        if (!WriteKeyLine(key_.file(), line).ok()) Stop(OutcomeKind::KeyFileWriteFailed);
    }

    void NotRecorded(const std::string& path, FileProblem problem, bool directory) {
        ++(directory ? outcome_.unreadDirectories : outcome_.unreadFiles);
        events_.NotRecorded(path, problem);
    }

    // Display mode: shows the checksum and waits for Next (or Cancel).
    void ShowAndPause(std::string_view checksum) {
        if (events_.ShowChecksum(checksum) == PauseAnswer::Cancel) Stop(OutcomeKind::Stopped);
    }

    // One selected file of `dir`: its checksum into a file line, or shown in
    // display mode. A file that cannot be opened or read whole gets no line
    // and is counted for the closing warning. The key file itself is never
    // checksummed into itself.
    void GenerateFile(const std::string& dir, const std::string& name) {
        std::string path = dir + name;
        if (state_.IsStateFileNamed(path)) return;  // by identity: runFiles_
        const FileProblem unfit = path.size() > kMaxPath ? FileProblem::PathTooLong
                                  : CannotName(path)     ? FileProblem::NameNotInFormat
                                                         : FileProblem::None;
        if (unfit != FileProblem::None) {
            return InOrder([this, path, name, unfit] {
                events_.FileStarted(name);
                NotRecorded(path, unfit, false);
            });
        }
        if (!pipeline_) return ChecksumHere(path, name);
        pipeline_->ThenFile(
            path, kind_, [this, name] { events_.FileStarted(name); },
            [this, path, name](const FileResultOf& result) {
                switch (result.outcome) {
                    case FileOutcome::IsSkipped: return;
                    case FileOutcome::NotFound: return NotRecorded(path, result.problem, false);
                    case FileOutcome::Stopped: return Stop(OutcomeKind::Stopped);
                    case FileOutcome::ReadFailed: return NotRecorded(path, FileProblem::ReadFailed, false);
                    case FileOutcome::Whole: return RecordChecksum(path, name, result.text);
                }
            });
    }

    // One file opened and checksummed on the run's thread.
    void ChecksumHere(const std::string& path, const std::string& name) {
        const core_detail::OpenedFile opened = core_detail::OpenForChecksumRun(path);
        const HFILE file = opened.file;
        if (file != HFILE_ERROR && core_detail::IsPassedOver(file, runFiles_, request_.passOverReports)) {
            _lclose(file);
            return;
        }
        events_.FileStarted(name);
        if (file == HFILE_ERROR) return NotRecorded(path, opened.problem, false);
        const FileRead read = core_detail::ChecksumOpenFile(file, kind_, events_, work_);
        _lclose(file);
        if (read == FileRead::Stopped) return Stop(OutcomeKind::Stopped);
        if (read == FileRead::Failed) return NotRecorded(path, FileProblem::ReadFailed, false);
        RecordChecksum(path, name, work_.text);
    }

    // Whether the key file being written cannot carry the file's name: a
    // check file format without escapes.
    bool CannotName(const std::string& path) const {
        return WritesCheckFile() && key_.file() != HFILE_ERROR &&
               !CheckLineCanCarry(request_.keyFormat, CheckFileNameOf(path));
    }

    // A file's checksum into its line, or shown in display mode.
    void RecordChecksum(const std::string& path, const std::string& name, const std::string& checksum) {
        events_.ChecksumComputed(name, checksum);
        if (key_.file() != HFILE_ERROR) {
            WriteLine(WritesCheckFile() ? CheckFileLine(path, checksum) : FileLine(name, checksum));
            state_.Taken(path, MethodIndex(), checksum);
        } else {
            ShowAndPause(checksum);
        }
    }

    std::string CheckFileLine(const std::string& path, const std::string& checksum) const {
        const std::optional<CheckAlgorithm> algorithm = AlgorithmOfMethod(MethodIndex());
        return CheckLine(request_.keyFormat, algorithm ? algorithm->tag : std::string_view(), CheckFileNameOf(path),
                         checksum);
    }

    // A file or directory that gets no line, in its turn.
    void NotRecordedInOrder(std::string path, FileProblem problem, bool directory) {
        InOrder([this, path = std::move(path), problem, directory] { NotRecorded(path, problem, directory); });
    }

    // The plain files of `dir`, in search order. In the start directory the
    // Files list takes part in the choice; below it only the patterns do.
    void GenerateFiles(const std::string& dir, int depth) {
        const FilesListIndex* filesList = depth == 0 ? &filesList_ : nullptr;
        FindRecord found;
        int more = FindFirst(dir + "*.*", 0, found);
        if (found.failed) return NotRecordedInOrder(dir, FileProblem::NotListable, true);
        for (const auto& [attrib, name] : found.unusable) {
            if (!IsFileSelected(filesList, name, request_.include, request_.exclude)) continue;
            // Check files escape the control bytes that key file lines cannot carry.
            if (WritesCheckFile() && key_.file() != HFILE_ERROR) {
                GenerateFile(dir, name);
            } else {
                NotRecordedInOrder(dir + name, FileProblem::UnusableName, false);
            }
        }
        for (; more == 0 && !Stopped(); more = FindNext(found)) {
            if (!IsFileSelected(filesList, found.name, request_.include, request_.exclude)) continue;
            GenerateFile(dir, found.name);
        }
    }

    // Each subdirectory, depth first; names beginning with '.' are never
    // entered.
    void GenerateSubdirectories(std::string& dir, int depth) {
        const std::size_t dirLength = dir.size();
        FindRecord found;
        int more = FindFirst(dir + "*.*", FA_DIREC, found);
        for (const auto& [attrib, name] : found.unusable) {
            if (attrib & FA_DIREC) NotRecordedInOrder(dir + name + "/", FileProblem::UnusableName, true);
        }
        for (; more == 0 && !Stopped(); more = FindNext(found)) {
            if (!(found.attrib & FA_DIREC) || found.name.starts_with('.')) continue;
            dir += found.name;
            dir += '/';
            if (dir.size() > kMaxPath) {
                NotRecordedInOrder(dir, FileProblem::PathTooLong, true);
            } else {
                InOrder([this, entered = dir] { events_.DirectoryEntered(entered); });
                GenerateDirectory(dir, depth + 1);
            }
            dir.resize(dirLength);
        }
    }

    // A directory: its line, its files, then with Include Subdirectories its
    // subdirectories. A directory of a pseudo file system (/proc, /sys, ...)
    // is named once as passed over and never entered: its files never end,
    // block, or stand for other files.
    void GenerateDirectory(std::string& dir, int depth) {
        if (!PseudoFileSystemOf(dir).empty()) return NotRecordedInOrder(dir, FileProblem::PseudoFileSystem, true);
        if (key_.file() != HFILE_ERROR && !WritesCheckFile())
            InOrder([this, line = DirectoryLineOf(dir)] { WriteLine(line); });
        if (!Stopped()) GenerateFiles(dir, depth);
        if (!Stopped() && request_.includeSubdirs) GenerateSubdirectories(dir, depth);
    }

    // The listed files, directory by directory: each directory's line (or,
    // for one of a pseudo file system, its report), then its files.
    void GenerateListedFiles() {
        for (const DirectoryGroup& group : GroupByDirectory(request_.listedFiles)) {
            if (Stopped()) break;
            if (!PseudoFileSystemOf(group.directory).empty()) {
                NotRecordedInOrder(group.directory, FileProblem::PseudoFileSystem, true);
                continue;
            }
            if (CannotCarry(group.directory)) {
                NotRecordedInOrder(group.directory, FileProblem::UnusableName, true);
                continue;
            }
            InOrder([this, entered = group.directory] { events_.DirectoryEntered(entered); });
            if (key_.file() != HFILE_ERROR && !WritesCheckFile())
                InOrder([this, line = DirectoryLineOf(group.directory)] { WriteLine(line); });
            for (const std::string& name : group.names) {
                if (Stopped()) break;
                // A check file escapes the names a key file line cannot carry.
                if (HoldsControlByte(name) && !(WritesCheckFile() && key_.file() != HFILE_ERROR)) {
                    NotRecordedInOrder(group.directory + name, FileProblem::UnusableName, false);
                } else {
                    GenerateFile(group.directory, name);
                }
            }
        }
    }

    static bool HoldsControlByte(std::string_view name) {
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
        return false;
    }

    // Whether the key file's line for `dir` would hold a control byte, which
    // would make it fail (a newline, two lines): a walk never enters such a
    // directory, and a list's files in one get no line either.
    bool CannotCarry(const std::string& dir) const {
        if (key_.file() == HFILE_ERROR || WritesCheckFile()) return false;
        return HoldsControlByte(options_.namesOnly ? std::string_view(dir).substr(request_.directory.size()) : dir);
    }

    // A directory's line: its path, or with names only its path below the
    // start directory behind ".\", so that the key file still tells the
    // subdirectories apart wherever the tree is verified.
    std::string DirectoryLineOf(const std::string& dir) const {
        if (!options_.namesOnly) return DirectoryLine(dir);
        return NamesOnlyDirectoryLine(std::string_view(dir).substr(request_.directory.size()));
    }

    // The key file's new version takes the old one's place only when the
    // run went to its end.
    void EndGenerate() {
        if (key_.file() == HFILE_ERROR) return;
        if (Stopped()) return AbandonReplacement(key_.next);
        if (core_detail::PlaceKeyFile(key_.next, hold_, outcome_)) state_.Commit();
    }

    const RunRequest& request_;
    RunEvents& events_;
    FilesListOf ownFiles_{request_.filesList};
    // The top directory's Files list, and its index.
    const FilesListView& files_ = request_.filesView ? *request_.filesView : ownFiles_;
    FilesListIndex filesList_{files_};
    RunOutcome outcome_;
    GenerateOptions options_;
    KeyFileOut key_;
    core_detail::KeyFileHold hold_;  // the writer lock, and the key file as the run found it
    std::vector<FileIdentity> runFiles_;  // the key file and the errors file, never checksummed
    ChecksumWork work_{request_.directory};
    std::uint16_t kind_ = 0;
    std::unique_ptr<FilePipeline> pipeline_;  // files in flight; none with one thread
    core_detail::RunState state_{request_, outcome_};
};

}  // namespace

RunOutcome RunGenerate(const RunRequest& request, RunEvents& events) {
    return GenerateRun(request, events).Run();
}

}  // namespace brivox
