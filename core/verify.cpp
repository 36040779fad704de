// SPDX-License-Identifier: MIT
// The Verify pass: reads a key file (or a check file of the common tools,
// whose lines come as key file lines) from top to bottom, recomputes the
// checksum of every file it lists under the method it names, reports every
// result, and writes and pauses at every failure. A run that checked no file
// never says that all files passed.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/internal.h"
#include "core/pipeline.h"
#include "core/runstate.h"
#include "engine/methods.h"
#include "formats/checkfile.h"
#include "formats/errorsfile.h"
#include "formats/keyfile.h"

namespace brivox {
namespace {

using core_detail::ChecksumWork;
using core_detail::FileOutcome;
using core_detail::FilePipeline;
using core_detail::FileRead;
using core_detail::FileResultOf;
using core_detail::HeaderCheck;
using VerifiedFile = RunEvents::VerifiedFile;

// The method in force before a key file's first method line.
constexpr int kFirstMethod = 3;  // CRC-16
static_assert(methodKinds[kFirstMethod] == KIND_CRC16);

// What one file line's check found: the result, and the checksum computed
// when the file was read whole.
struct LineCheck {
    FileProblem result = FileProblem::None;
    std::string actual;
};

class VerifyRun {
public:
    VerifyRun(const RunRequest& request, RunEvents& events) : request_(request), events_(events) {}

    RunOutcome Run() {
        if (CheckKeyFile()) VerifyKeyFile();
        state_.Commit();
        if (errorsFile_ != HFILE_ERROR && request_.errorsHandle < 0) _lclose(errorsFile_);
        return outcome_;
    }

private:
    bool Stopped() const { return core_detail::HasEnded(outcome_); }
    void Stop(OutcomeKind kind) { core_detail::EndRun(outcome_, kind); }

    // The header test for Verify, and the errors file, which must never be
    // the key file: creating it would empty the key file being read.
    bool CheckKeyFile() {
        if (!request_.useKeyFile) {
            Stop(OutcomeKind::NoKeyFile);
            return false;
        }
        switch (core_detail::CheckKeyFileHeader(request_.keyPath)) {
            case HeaderCheck::Passed: break;
            case HeaderCheck::Missing: Stop(OutcomeKind::NoKeyFile); return false;
            case HeaderCheck::NotKeyFile:
                if (!OpenCheckFile()) return false;
                break;
            case HeaderCheck::Unreadable: Stop(OutcomeKind::KeyFileUnreadable); return false;
        }
        keyIdentity_ = IdentityOf(request_.keyPath);
        if (keyIdentity_.SameFileAs(IdentityOf(request_.errorsPath))) {
            Stop(OutcomeKind::ErrorsFileIsKeyFile);
            return false;
        }
        return true;
    }

    // A file without the key file header is read as a check file of the
    // common tools when its content is one; the failure tells the line that
    // shows it is not.
    bool OpenCheckFile() {
        Result<CheckFileReader> check = CheckFileReader::Open(request_.keyPath, request_.checkMethod);
        if (!check) {
            Stop(OutcomeKind::NotKeyFile);
            outcome_.failure = check.error();
            return false;
        }
        checkReader_.emplace(std::move(*check));
        return true;
    }

    // The next line to verify, of the key file or the check file.
    std::optional<KeyLine> NextLine() { return checkReader_ ? checkReader_->Next() : keyReader_->Next(); }
    bool ReadFailed() const { return !checkReader_ && keyReader_->failed(); }

    // Opens the key file and reads past its title line; a check file was
    // opened whole by its header test.
    bool OpenKeyFile() {
        if (checkReader_) return true;
        Result<KeyFileReader> reader = KeyFileReader::Open(request_.keyPath, request_.directory);
        if (!reader) {
            Stop(OutcomeKind::KeyFileUnreadable);
            return false;
        }
        keyReader_.emplace(std::move(*reader));
        return true;
    }

    bool SkipTitleLine() {
        if (checkReader_ || keyReader_->SkipTitleLine()) return true;
        Stop(keyReader_->failed() ? OutcomeKind::KeyFileUnreadable : OutcomeKind::NoFilesToVerify);
        return false;
    }

    // Writes one whole line to the errors file; a failed write takes back
    // the part that reached the file and ends the run, since a report cut
    // short would hide failures.
    void WriteErrorsLine(std::string_view line) {
        if (_lwrite(errorsFile_, line)) {
            errorsSize_ += static_cast<long>(line.size());
            return;
        }
        TruncateFile(errorsFile_, errorsSize_);
        Stop(OutcomeKind::ErrorsFileNotWritable);
    }

    // With more than one thread, files are checksummed ahead of the key file
    // line being taken, each under the kind in force at its line.
    void StartPipeline() {
        const unsigned threads = core_detail::ThreadsFor(request_);
        if (threads <= 1) return;
        pipeline_ = std::make_unique<FilePipeline>(threads, work_.reader.BufferSize(), std::vector<FileIdentity>{},
                                                   events_, [this] { return Stopped(); });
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

    // A method line: the method of the file lines under it. A name that is
    // no method's fails those lines as "Unknown method": checking them with
    // the method before would fail every one as a mismatch without a word.
    void ApplyMethodLine(const KeyLine& line) {
        methodUnknown_ = line.methodIndex < 0;
        if (methodUnknown_) {
            // The line itself fails too, so that a run cut right after its
            // method line is never taken for a whole one.
            return InOrder([this, label = LineLabel(line.lineNumber)] {
                events_.FileStarted(label);
                ReportVerifyResult({.name = label, .result = FileProblem::UnknownMethod});
            });
        }
        kind_ = MethodKind(line.methodIndex);
        method_ = line.methodIndex;
    }

    // A directory line: written to the report and in force for the file
    // lines under it. A damaged line, and a line that is no directory line
    // as a writer makes one, fails visibly by its number, whether or not
    // file lines follow it.
    void ApplyDirectoryLine(const KeyLine& line) {
        if (!line.malformed) {
            InOrder([this, directory = line.directory] { EnterDirectory(directory); });
        }
        if (line.malformed || line.damaged) {
            InOrder([this, line] {
                events_.FileStarted(LineLabel(line.lineNumber));
                const std::string label = LineLabel(line.lineNumber);
                ReportVerifyResult({.name = label, .result = FileProblem::DamagedLine});
            });
        }
    }

    void EnterDirectory(const std::string& directory) {
        events_.DirectoryEntered(directory);
        WriteErrorsDirectory(directory);
        if (request_.reportNewFiles) NoteDirectory(directory);
    }

    void WriteErrorsDirectory(const std::string& directory) {
        WriteErrorsLine(ErrorsDirectoryLine(directory));
        errorsDirectory_ = directory;
    }

    // The result for one file line's file: recomputed and compared, or why
    // not. None, with the run ended, when it was stopped meanwhile.
    LineCheck CheckFile(const KeyLine& line, std::uint16_t kind) {
        const core_detail::OpenedFile opened = core_detail::OpenForChecksumRun(line.path, checkReader_.has_value());
        const HFILE file = opened.file;
        if (file == HFILE_ERROR) return {opened.problem, {}};
        const FileRead read = core_detail::ChecksumOpenFile(file, kind, events_, work_);
        _lclose(file);
        if (read == FileRead::Stopped) {
            Stop(OutcomeKind::Stopped);
            return {};
        }
        if (read == FileRead::Failed) return {FileProblem::ReadFailed, {}};
        return Compare(line, work_.text);
    }

    LineCheck Compare(const KeyLine& line, const std::string& checksum) {
        ++outcome_.filesChecked;
        return {ChecksumMatches(line.checksum, checksum) ? FileProblem::None : FileProblem::Mismatch, checksum};
    }

    // The result of a file checksummed ahead, in its line's turn.
    LineCheck ResultOf(const KeyLine& line, const FileResultOf& result) {
        if (result.outcome == FileOutcome::NotFound) return {result.problem, {}};
        if (result.outcome == FileOutcome::Stopped) {
            Stop(OutcomeKind::Stopped);
            return {};
        }
        if (result.outcome != FileOutcome::Whole) return {FileProblem::ReadFailed, {}};
        return Compare(line, result.text);
    }

    // A checked line's result, in its turn. With new files reported, a
    // missing file waits for the end of the run, where it may turn out to
    // have moved.
    void ReportLineResult(const KeyLine& line, const LineCheck& check, std::uint16_t kind, int method) {
        if (request_.reportNewFiles && check.result == FileProblem::NotFound) {
            missing_.push_back({line.directory, line.name, line.checksum, kind, method, {}, {}});
            return;
        }
        ReportVerifyResult({line.directory, line.name, check.result, method, line.checksum, check.actual, {}});
    }

    // A file line: counted and named as soon as it has a name. A line cut
    // for length, naming a path too long for the platform, or holding no
    // checksum fails visibly rather than being passed over.
    void VerifyFileLine(const KeyLine& line) {
        if (!line.hasName || IsErrorsFile(line.path) || state_.IsStateFile(line.path)) return;
        // A FIFO or device that a check file names is read on the run's
        // thread, in its turn: its open may wait for a writer.
        const bool special = checkReader_ && IsFifoOrDevice(line.path);
        if (pipeline_ && !special && !line.tooLong && !line.damaged && line.hasChecksum && !methodUnknown_) {
            return pipeline_->ThenFile(line.path, kind_, [this, name = line.name] { events_.FileStarted(name); },
                                       [this, line, kind = kind_, method = method_](const FileResultOf& result) {
                if (request_.reportNewFiles) listed_.insert(line.path);
                const LineCheck check = ResultOf(line, result);
                if (!Stopped()) ReportLineResult(line, check, kind, method);
            });
        }
        // The method in force is taken now: later method lines may change it
        // before the step runs.
        InOrder([this, line, unknown = methodUnknown_, kind = kind_, method = method_] {
            VerifyLineHere(line, unknown, kind, method);
        });
    }

    void VerifyLineHere(const KeyLine& line, bool methodUnknown, std::uint16_t kind, int method) {
        events_.FileStarted(line.name);
        if (request_.reportNewFiles) listed_.insert(line.path);
        const LineCheck check = line.tooLong       ? LineCheck{FileProblem::LineTooLong, {}}
                                : line.damaged      ? LineCheck{FileProblem::DamagedLine, {}}
                                : !line.hasChecksum ? LineCheck{FileProblem::NoChecksum, {}}
                                : methodUnknown     ? LineCheck{FileProblem::UnknownMethod, {}}
                                                    : CheckFile(line, kind);
        if (Stopped()) return;
        ReportLineResult(line, check, kind, methodUnknown ? -1 : method);
    }

    // The reason a failure line gives; a moved file's names its new place.
    static std::string ReasonOf(const VerifiedFile& file) {
        std::string reason(ProblemText(file.result));
        if (file.result == FileProblem::Moved) {
            reason.push_back(' ');
            reason.append(file.movedTo);
        }
        return reason;
    }

    // Shows one result; a failure is also written to the errors file and
    // pauses the run until Next, Finish or Cancel.
    void ReportVerifyResult(const VerifiedFile& result) {
        const VerifiedFile file = WithState(result);
        events_.FileResult(file);
        if (file.result == FileProblem::None) return;
        ++outcome_.errors;
        WriteErrorsLine(FailureLine(file.name, ReasonOf(file)));
        if (Stopped() || !pausing_) return;
        switch (events_.PauseAtFailure()) {
            case PauseAnswer::Next: break;
            case PauseAnswer::Finish: pausing_ = false; break;
            case PauseAnswer::Cancel: Stop(OutcomeKind::Stopped); break;
        }
    }

    // A file's result told to the state, and for a mismatch what the state
    // says of it.
    VerifiedFile WithState(VerifiedFile file) {
        switch (file.result) {
            case FileProblem::None: case FileProblem::Mismatch: case FileProblem::NotFound:
            case FileProblem::NoPermission: case FileProblem::ReadFailed: break;
            default: return file;
        }
        const std::string path = ComposeKeyPath(file.directory, file.name);
        if (file.result == FileProblem::Mismatch) file.suspect = state_.Classify(path, file.method, file.expected);
        if (file.suspect == Suspect::Corruption) ++outcome_.corruptionSuspects;
        state_.Verified(path, file.method, file.result, file.actual);
        return file;
    }

    // ---- New files ----------------------------------------------------------
    // The directories the key file names, in order, each once.
    void NoteDirectory(const std::string& directory) {
        if (seenDirectories_.insert(directory).second) directories_.push_back(directory);
    }

    // A file that the key file lists and that could not be found, held
    // until the new files are known.
    struct MissingFile {
        std::string directory, name, expected;
        std::uint16_t kind = 0;
        int method = -1;
        std::string movedTo;  // the new file with its checksum, when it moved
        std::string actual;
    };
    // A file that the key file does not list, and its checksum under each
    // kind of the missing files.
    struct NewFile {
        std::string directory, name;
        std::map<std::uint16_t, std::string> checksums;
        bool moved = false;  // it is a missing file's new place
        // NewFile; or for a directory that could not be looked into (its
        // name then ends in '/'), why: a path too long, or not listable.
        FileProblem problem = FileProblem::NewFile;
    };

    // Finds the plain files of `dir` that the key file does not list, and
    // with includeSubdirs those of its subdirectories, as a Generate walk
    // would find them. The key file and the errors file are never new.
    // A directory that cannot be looked into is named, as Generate names
    // it, never passed over.
    void FindNewFiles(std::string& dir, std::vector<NewFile>& fresh) {
        FindRecord found;
        int more = FindFirst(dir + "*.*", 0, found);
        if (found.failed) {
            if (IdentityOf(dir).known) fresh.push_back(UnreachableDirectory(dir, FileProblem::NotListable));
            return;
        }
        // Names holding a control byte are new files too: no key file line
        // can list them.
        for (const auto& [attrib, name] : found.unusable) NoteIfNew(dir, name, fresh);
        for (; more == 0 && !Stopped(); more = FindNext(found)) NoteIfNew(dir, found.name, fresh);
        if (!request_.includeSubdirs) return;
        more = FindFirst(dir + "*.*", FA_DIREC, found);
        for (const auto& [attrib, name] : found.unusable)
            if (attrib & FA_DIREC) EnterSubdirectory(dir, name, fresh);
        for (; more == 0 && !Stopped(); more = FindNext(found)) {
            if ((found.attrib & FA_DIREC) && !found.name.starts_with('.')) EnterSubdirectory(dir, found.name, fresh);
        }
    }

    void EnterSubdirectory(std::string& dir, const std::string& name, std::vector<NewFile>& fresh) {
        const std::size_t dirLength = dir.size();
        dir += name + "/";
        // Each once: a directory of the key file is walked on its own.
        if (seenDirectories_.insert(dir).second) {
            if (dir.size() > kMaxPath) {
                fresh.push_back(UnreachableDirectory(dir, FileProblem::PathTooLong));
            } else {
                events_.DirectoryEntered(dir);
                FindNewFiles(dir, fresh);
            }
        }
        dir.resize(dirLength);
    }

    void NoteIfNew(const std::string& dir, const std::string& name, std::vector<NewFile>& fresh) {
        const std::string path = dir + name;
        if (!listed_.contains(path) && !IsRunFile(path)) fresh.push_back({dir, name, {}, false});
    }

    // A directory ("/a/b/") reported under its parent ("/a/") by its name
    // and a '/' ("b/").
    static NewFile UnreachableDirectory(const std::string& dir, FileProblem problem) {
        const std::size_t slash = dir.size() < 2 ? std::string::npos : dir.rfind('/', dir.size() - 2);
        const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
        return {dir.substr(0, cut), dir.substr(cut), {}, false, problem};
    }

    // Each new file's checksum under every kind that a missing file was
    // checked with. A file that cannot be read whole gets none, and so never
    // stands for a missing one.
    void ChecksumNewFiles(std::vector<NewFile>& fresh) {
        std::set<std::uint16_t> kinds;
        for (const MissingFile& file : missing_) kinds.insert(file.kind);
        for (NewFile& file : fresh) {
            if (file.problem != FileProblem::NewFile) continue;
            events_.DirectoryEntered(file.directory);
            events_.FileStarted(file.name);
            for (std::uint16_t kind : kinds) {
                if (Stopped()) return;
                const core_detail::OpenedFile opened = core_detail::OpenForChecksumRun(file.directory + file.name);
                if (opened.file == HFILE_ERROR) break;
                const FileRead read = core_detail::ChecksumOpenFile(opened.file, kind, events_, work_);
                _lclose(opened.file);
                if (read == FileRead::Stopped) return Stop(OutcomeKind::Stopped);
                if (read == FileRead::Whole) file.checksums[kind] = work_.text;
            }
        }
    }

    // Pairs a missing file with a new one when its checksum, under its
    // kind, is that of exactly one new file and of no other missing file.
    // Several candidates on either side pair nothing: each stays missing or
    // new, as a guess between them could name the wrong file.
    void FindMovedFiles(std::vector<NewFile>& fresh) {
        using Key = std::pair<std::uint16_t, std::string>;
        std::map<Key, std::vector<std::size_t>> missingBy, freshBy;
        for (std::size_t i = 0; i < missing_.size(); ++i)
            missingBy[{missing_[i].kind, UpperHex(missing_[i].expected)}].push_back(i);
        for (std::size_t j = 0; j < fresh.size(); ++j)
            for (const auto& [kind, text] : fresh[j].checksums) freshBy[{kind, text}].push_back(j);
        for (const auto& [key, missing] : missingBy) {
            const auto candidates = freshBy.find(key);
            if (missing.size() != 1 || candidates == freshBy.end() || candidates->second.size() != 1) continue;
            NewFile& found = fresh[candidates->second.front()];
            if (found.moved) continue;
            found.moved = true;
            missing_[missing.front()].movedTo = found.directory + found.name;
            missing_[missing.front()].actual = key.second;
        }
    }

    static std::string UpperHex(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    // A result reported at the end of the run, under its own directory's
    // line in the report.
    void ReportAtEnd(const VerifiedFile& file) {
        if (errorsDirectory_ != file.directory) WriteErrorsDirectory(std::string(file.directory));
        ReportVerifyResult(file);
    }

    bool IsRunFile(const std::string& path) const {
        const FileIdentity identity = IdentityOf(path);
        return identity.SameFileAs(keyIdentity_) || identity.SameFileAs(errorsIdentity_) || state_.IsStateFile(path);
    }

    // The report is never verified, though a key file may list it (one made
    // with Generate in the directory it is written to).
    bool IsErrorsFile(const std::string& path) const { return IdentityOf(path).SameFileAs(errorsIdentity_); }

    std::vector<NewFile> FindAllNewFiles() {
        // The directories named by the key file; the walk below adds the
        // subdirectories it enters to seenDirectories_, so none is visited twice.
        std::vector<NewFile> fresh;
        const std::vector<std::string> named = directories_;
        for (std::string dir : named) {
            if (Stopped()) break;
            if (dir.empty() || dir.back() != '/') continue;
            FindNewFiles(dir, fresh);
        }
        return fresh;
    }

    // The end of a run that reports new files: the missing files in key
    // file order, each as moved or as missing, then the new files that are
    // no missing file's new place, in walk order. Missing files are reported
    // whenever the run could still write its report, a cancelled run too.
    void ReportMissingAndNewFiles() {
        std::vector<NewFile> fresh;
        if (!Stopped()) fresh = FindAllNewFiles();
        if (!Stopped() && !missing_.empty() && !fresh.empty()) {
            ChecksumNewFiles(fresh);
            if (!Stopped()) FindMovedFiles(fresh);
        }
        if (outcome_.kind == OutcomeKind::ErrorsFileNotWritable || outcome_.kind == OutcomeKind::Failed) return;
        for (const MissingFile& file : missing_) {
            const bool moved = !file.movedTo.empty();
            ReportAtEnd({file.directory, file.name, moved ? FileProblem::Moved : FileProblem::NotFound, file.method,
                         file.expected, file.actual, file.movedTo});
        }
        for (const NewFile& file : fresh) {
            if (Stopped()) break;
            if (!file.moved) ReportAtEnd({.directory = file.directory, .name = file.name, .result = file.problem});
        }
    }

    // The errors file at its path, or where that cannot be created, at the
    // second place (its folder made first; the errors path may be that
    // place, its folder not yet made). outcome_.errorsPath names the
    // one written.
    NewErrorsFile OpenErrorsFile() {
        if (request_.errorsHandle >= 0) return StartErrorsFile(request_.errorsHandle, request_.keyPath);
        std::string path = request_.errorsPath;
        NewErrorsFile errors = CreateErrorsFile(path, request_.keyPath, request_.replaceAnyErrorsFile);
        const std::string& fallback = request_.errorsFallbackPath;
        if (errors.status == ErrorsFileStatus::CannotCreate && !fallback.empty() &&
            EnsureDirectory(fallback.substr(0, fallback.rfind('/') + 1))) {
            path = fallback;
            errors = CreateErrorsFile(path, request_.keyPath, request_.replaceAnyErrorsFile);
        }
        if (errors.status == ErrorsFileStatus::Created) outcome_.errorsPath = path;
        return errors;
    }

    // ---- The pass -------------------------------------------------------------
    void VerifyKeyFile() {
        if (!OpenKeyFile()) return;
        const NewErrorsFile errors = OpenErrorsFile();
        if (errors.status == ErrorsFileStatus::NotErrorsFile) return Stop(OutcomeKind::ErrorsFileNotErrorsFile);
        if (errors.status != ErrorsFileStatus::Created) return Stop(OutcomeKind::ErrorsFileNotWritable);
        errorsFile_ = errors.file;
        errorsIdentity_ = IdentityOfHandle(errorsFile_);
        errorsSize_ = _llseek(errorsFile_, 0, 1);
        if (!SkipTitleLine()) return;
        events_.Started(false, false);
        kind_ = KIND_CRC16;
        StartPipeline();
        while (!Stopped()) {
            std::optional<KeyLine> line = NextLine();
            if (!line) break;
            switch (line->kind) {
                case KeyLine::File: VerifyFileLine(*line); break;
                case KeyLine::Method: ApplyMethodLine(*line); break;
                case KeyLine::Directory: ApplyDirectoryLine(*line); break;
            }
        }
        if (pipeline_) FinishPipeline();
        if (ReadFailed()) Stop(OutcomeKind::KeyFileUnreadable);
        if (request_.reportNewFiles) ReportMissingAndNewFiles();
        if (!Stopped() && outcome_.filesChecked == 0 && outcome_.errors == 0) Stop(OutcomeKind::NoFilesToVerify);
    }

    const RunRequest& request_;
    RunEvents& events_;
    RunOutcome outcome_;
    HFILE errorsFile_ = HFILE_ERROR;
    long errorsSize_ = 0;
    FileIdentity keyIdentity_;
    FileIdentity errorsIdentity_;
    ChecksumWork work_{request_.directory};
    std::uint16_t kind_ = 0;
    int method_ = kFirstMethod;  // the method in force
    std::unique_ptr<FilePipeline> pipeline_;  // files in flight; none with one thread
    std::optional<KeyFileReader> keyReader_;      // the lines of a key file, or
    std::optional<CheckFileReader> checkReader_;  // those of a check file
    bool pausing_ = true;
    bool methodUnknown_ = false;  // the method line in force names no method
    std::string errorsDirectory_;  // the last directory line of the report
    // New files: the paths the key file lists and the directories it names.
    std::set<std::string> listed_;
    std::set<std::string> seenDirectories_;
    std::vector<std::string> directories_;
    std::vector<MissingFile> missing_;  // with new files reported: the missing files, in key file order
    core_detail::RunState state_{request_, outcome_};
};

}  // namespace

RunOutcome RunVerify(const RunRequest& request, RunEvents& events) { return VerifyRun(request, events).Run(); }

}  // namespace brivox
