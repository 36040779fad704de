// SPDX-License-Identifier: MIT
// The Update pass: brings a key file up to date with its files without
// reading those that did not change.
//
// Every line of the key file stays as it is, except that
//   - a listed file whose size, time stamp, device or inode differ from what
//     the state recorded with its checksum (or that has no row in the state)
//     is read again, and its line takes the checksum it has now, written as
//     Generate writes a line;
//   - a listed file that is gone is reported, and with `prune` its line is
//     taken out;
// and the files of the directory (with includeSubdirs, of its
// subdirectories; chosen by the patterns and the Files list as Generate
// chooses them) that the key file does not list are appended as a run of
// their own, as `generate --files-from` with those files would write it.
// Earlier runs are left as they were written: each run stays one run's
// record, and the new run tells which files came in later. A file whose row
// still holds is never opened: its size and time stamp stand for its
// content, as for the common update and bit-rot tools.
//
// The key file is replaced whole in one step, as Generate does, and only
// when a line changes; the state is written after it.
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/internal.h"
#include "core/runstate.h"
#include "engine/methods.h"
#include "formats/keyfile.h"

namespace brivox {
namespace {

using core_detail::ChecksumWork;
using core_detail::FileRead;
using core_detail::HeaderCheck;

// The method in force before a key file's first method line.
constexpr int kFirstMethod = 3;  // CRC-16

// The key file's lines as they are, each with its line end.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

// One file of the new run.
struct NewFile {
    std::string directory, name;
};

class UpdateRun {
public:
    UpdateRun(const RunRequest& request, RunEvents& events) : request_(request), events_(events) {}

    RunOutcome Run() {
        if (ReadKeyFile()) {
            events_.Started(false, false);
            UpdateListedFiles();
            if (!Stopped()) AddNewFiles();
            if (!Stopped()) WriteKeyFile();
            if (!Stopped()) state_.Commit();
        }
        return outcome_;
    }

private:
    bool Stopped() const { return core_detail::HasEnded(outcome_); }
    void Stop(OutcomeKind kind) { core_detail::EndRun(outcome_, kind); }

    bool ReadKeyFile() {
        if (!LockKeyFile()) return false;
        switch (core_detail::CheckKeyFileHeader(request_.keyPath)) {
            case HeaderCheck::Passed: break;
            case HeaderCheck::Missing: Stop(OutcomeKind::NoKeyFile); return false;
            case HeaderCheck::NotKeyFile: Stop(OutcomeKind::NotKeyFile); return false;
            case HeaderCheck::Unreadable: Stop(OutcomeKind::KeyFileUnreadable); return false;
        }
        Result<std::string> content = ReadKeyFileContent(request_.keyPath);
        if (!content) {
            Stop(OutcomeKind::KeyFileUnreadable);
            return false;
        }
        lines_ = SplitLines(*content);
        runFiles_ = {IdentityOf(request_.keyPath), hold_.lock.identity()};
        for (const FileIdentity& identity : state_.Identities()) runFiles_.push_back(identity);
        return true;
    }

    bool LockKeyFile() {
        if (core_detail::TakeKeyFileLock(request_, events_, hold_)) return true;
        Stop(OutcomeKind::KeyFileBusy);
        return false;
    }

    // The state's rows of one method, by path; read once per method.
    const std::unordered_map<std::string, StateRow>& RowsOf(int method) {
        auto [at, added] = rows_.try_emplace(method);
        if (added && state_.Active())
            for (StateRow& row : state_.Store()->RowsOf(MethodName(method))) at->second.emplace(row.path, std::move(row));
        return at->second;
    }

    // The checksum of the file at `path` under `method`, read whole; empty
    // when it could not be, or when a new file is one a run passes over (an
    // errors report, when the request says so).
    std::string ReadChecksum(const std::string& path, const std::string& name, int method, bool fresh = false) {
        const core_detail::OpenedFile opened = core_detail::OpenForChecksumRun(path);
        if (fresh && opened.file != HFILE_ERROR &&
            core_detail::IsPassedOver(opened.file, runFiles_, request_.passOverReports)) {
            _lclose(opened.file);
            return {};
        }
        events_.FileStarted(name);
        if (opened.file == HFILE_ERROR) {
            ++outcome_.unreadFiles;
            events_.NotRecorded(path, opened.problem);
            return {};
        }
        ++outcome_.filesRead;
        const FileRead read = core_detail::ChecksumOpenFile(opened.file, MethodKind(method), events_, work_);
        _lclose(opened.file);
        if (read == FileRead::Stopped) {
            Stop(OutcomeKind::Stopped);
            return {};
        }
        if (read == FileRead::Failed) {
            ++outcome_.unreadFiles;
            events_.NotRecorded(path, FileProblem::ReadFailed);
            return {};
        }
        state_.Taken(path, method, work_.text);
        return work_.text;
    }

    // Whether the raw line is the file line the reader took apart: only such
    // a line is ever rewritten or taken out.
    bool IsPlainFileLine(const KeyLine& line) const {
        if (line.tooLong || line.damaged || !line.hasChecksum || line.lineNumber == 0 ||
            line.lineNumber > lines_.size())
            return false;
        const KeyLine raw = ClassifyKeyLine(WithoutLineEnd(lines_[line.lineNumber - 1]), request_.directory);
        return raw.kind == KeyLine::File && raw.name == line.name && raw.checksum == line.checksum;
    }

    // Each listed file: passed over when its row still holds, else read
    // again; gone, reported (and with prune taken out).
    void UpdateListedFiles() {
        Result<KeyFileReader> reader = KeyFileReader::Open(request_.keyPath, request_.directory);
        if (!reader) return Stop(OutcomeKind::KeyFileUnreadable);
        if (!reader->SkipTitleLine()) return;
        int method = kFirstMethod;
        bool methodKnown = true;
        while (!Stopped()) {
            std::optional<KeyLine> line = reader->Next();
            if (!line) break;
            if (line->kind == KeyLine::Method) {
                methodKnown = line->methodIndex >= 0;
                if (methodKnown) method = line->methodIndex;
                lastMethod_ = line->methodIndex;
                continue;
            }
            if (line->kind == KeyLine::Directory) {
                if (!line->malformed) events_.DirectoryEntered(line->directory);
                continue;
            }
            if (!line->hasName) continue;
            listed_.insert(line->path);
            if (methodKnown && IsPlainFileLine(*line) && !state_.IsStateFileNamed(line->path))
                UpdateLine(*line, method);
        }
        if (reader->failed()) Stop(OutcomeKind::KeyFileUnreadable);
    }

    void UpdateLine(const KeyLine& line, int method) {
        const std::optional<FileLook> look = LookOf(line.path);
        if (!look) {
            if (IdentityOf(line.path).known) return;  // there, but no regular file: left as it is
            ++outcome_.filesRemoved;
            events_.KeyLineUpdated(line.path, request_.prune ? RunEvents::LineChange::TakenOut
                                                             : RunEvents::LineChange::Removed, method, {});
            if (request_.prune) {
                newLines_[line.lineNumber - 1] = "";
                state_.Dropped(line.path, method);
            }
            return;
        }
        if (state_.IsStateFileLook(*look)) return;
        const auto& rows = RowsOf(method);
        const auto row = rows.find(line.path);
        std::string checksum;
        if (row != rows.end() && RowStillHolds(row->second, *look)) {
            checksum = row->second.checksum;
        } else {
            checksum = ReadChecksum(line.path, line.name, method);
            if (checksum.empty()) return;
        }
        if (ChecksumMatches(line.checksum, checksum)) {
            if (row != rows.end() && RowStillHolds(row->second, *look)) ++outcome_.filesUnchanged;
            return;
        }
        ++outcome_.filesChanged;
        events_.KeyLineUpdated(line.path, RunEvents::LineChange::Changed, method, checksum);
        newLines_[line.lineNumber - 1] = FileLine(line.name, checksum);
    }

    // ---- New files --------------------------------------------------------
    bool IsRunFile(const std::string& path) const {
        return state_.IsStateFileNamed(path) || core_detail::IsOneOf(IdentityOf(path), runFiles_);
    }

    // The files of `dir` that the key file does not list, as Generate's walk
    // finds and chooses them, in its order.
    void FindNewFiles(std::string& dir, int depth) {
        if (!PseudoFileSystemOf(dir).empty()) {
            ++outcome_.unreadDirectories;
            return events_.NotRecorded(dir, FileProblem::PseudoFileSystem);
        }
        const FilesListIndex* filesList = depth == 0 ? &filesList_ : nullptr;
        FindRecord found;
        int more = FindFirst(dir + "*.*", 0, found);
        if (found.failed) {
            ++outcome_.unreadDirectories;
            return events_.NotRecorded(dir, FileProblem::NotListable);
        }
        for (const auto& [attrib, name] : found.unusable) {
            if (!IsFileSelected(filesList, name, request_.include, request_.exclude)) continue;
            ++outcome_.unreadFiles;
            events_.NotRecorded(dir + name, FileProblem::UnusableName);
        }
        for (; more == 0; more = FindNext(found)) {
            const std::string path = dir + found.name;
            if (listed_.contains(path) || !IsFileSelected(filesList, found.name, request_.include, request_.exclude))
                continue;
            if (path.size() > kMaxPath || IsRunFile(path)) continue;
            fresh_.push_back({dir, found.name});
        }
        if (!request_.includeSubdirs) return;
        const std::size_t length = dir.size();
        for (more = FindFirst(dir + "*.*", FA_DIREC, found); more == 0; more = FindNext(found)) {
            if (!(found.attrib & FA_DIREC) || found.name.starts_with('.')) continue;
            dir += found.name + "/";
            if (dir.size() <= kMaxPath) FindNewFiles(dir, depth + 1);
            dir.resize(length);
        }
    }

    int NewRunMethod() const {
        if (request_.method >= 0 && request_.method < kAllMethodCount) return request_.method;
        return lastMethod_ >= 0 ? lastMethod_ : kFirstMethod;
    }

    std::string DirectoryLineOf(const std::string& dir) const {
        if (!request_.options.namesOnly) return DirectoryLine(dir);
        return NamesOnlyDirectoryLine(std::string_view(dir).substr(request_.directory.size()));
    }

    // The new files' run: its method line, then each directory holding new
    // files with their lines.
    void AddNewFiles() {
        std::string dir = request_.directory;
        FindNewFiles(dir, 0);
        const int method = NewRunMethod();
        std::string directory;
        for (const NewFile& file : fresh_) {
            if (Stopped()) return;
            if (file.directory != directory) events_.DirectoryEntered(file.directory);
            const std::string checksum = ReadChecksum(file.directory + file.name, file.name, method, true);
            if (checksum.empty()) continue;
            if (newRun_.empty()) newRun_ = MethodLine(MethodName(method));
            if (file.directory != directory) newRun_ += DirectoryLineOf(file.directory);
            directory = file.directory;
            ++outcome_.filesAdded;
            events_.KeyLineUpdated(file.directory + file.name, RunEvents::LineChange::Added, method, checksum);
            newRun_ += FileLine(file.name, checksum);
        }
    }

    // ---- The new version ----------------------------------------------------
    void WriteKeyFile() {
        if (newLines_.empty() && newRun_.empty()) return;
        std::string content;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const auto changed = newLines_.find(i);
            content += changed == newLines_.end() ? lines_[i] : changed->second;
        }
        if (!newRun_.empty()) content = KeyFileReadyToAppend(std::move(content)) + newRun_;
        Replacement next = BeginReplacement(request_.keyPath);
        if (next.file == HFILE_ERROR) return Stop(OutcomeKind::KeyFileNotWritable);
        if (!WriteKeyLine(next.file, content).ok()) {
            AbandonReplacement(next);
            return Stop(OutcomeKind::KeyFileWriteFailed);
        }
        if (core_detail::PlaceKeyFile(next, hold_, outcome_)) outcome_.keyFileWritten = true;
    }

    const RunRequest& request_;
    RunEvents& events_;
    RunOutcome outcome_;
    FilesListOf ownFiles_{request_.filesList};
    const FilesListView& files_ = request_.filesView ? *request_.filesView : ownFiles_;
    FilesListIndex filesList_{files_};
    ChecksumWork work_{request_.directory};
    std::vector<std::string> lines_;                // the key file as it was
    std::map<std::size_t, std::string> newLines_;   // by index: a rewritten line, or "" taken out
    std::string newRun_;
    std::set<std::string> listed_;
    core_detail::KeyFileHold hold_;  // the writer lock, and the key file as the run found it
    std::vector<NewFile> fresh_;
    std::vector<FileIdentity> runFiles_;
    std::map<int, std::unordered_map<std::string, StateRow>> rows_;
    int lastMethod_ = -1;
    core_detail::RunState state_{request_, outcome_};
};

}  // namespace

RunOutcome RunUpdate(const RunRequest& request, RunEvents& events) { return UpdateRun(request, events).Run(); }

}  // namespace brivox
