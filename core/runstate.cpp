// SPDX-License-Identifier: MIT
#include "core/runstate.h"

#include "engine/methods.h"
#include "formats/keyfile.h"

namespace brivox::core_detail {
namespace {

// Changes only the ASCII letters a to z, so "ab3f" becomes "AB3F" and other bytes stay as they
// are. Checksums are stored and compared in this one case.
std::string UpperText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The range is tested before the lookup, and a number outside it gives an empty name, which the
// callers take as a sign to leave the file out.
std::string NameOf(int method) {
    return method >= 0 && method < kAllMethodCount ? std::string(MethodName(method)) : std::string();
}

}  // namespace

// The identity is taken here, before Store can create the database, so identity_.known keeps
// telling whether a state file was there at the start.
RunState::RunState(const RunRequest& request, RunOutcome& outcome) : request_(request), outcome_(outcome) {
    if (!request.statePath.empty()) identity_ = IdentityOf(request.statePath);
}

StateStore* RunState::Store() {
    if (opened_ || request_.statePath.empty()) return store_.get();
    // Set before the attempt, so a failed open is not tried again: later calls return the null
    // store_.
    opened_ = true;
    std::string why;
    store_ = StateStore::Open(request_.statePath, why);
    if (!store_) outcome_.stateProblem = why;
    return store_.get();
}

bool RunState::IsStateFile(const std::string& path) const {
    // The name is tested first; the file's identity is looked up only when the name does not
    // settle it.
    return IsStateFileNamed(path) || (identity_.known && IdentityOf(path).SameFileAs(identity_));
}

bool RunState::IsStateFileNamed(const std::string& path) const {
    return (!request_.statePath.empty() && IsStateFileName(path, request_.statePath)) || IsStateBesideKeyFile(path);
}

bool RunState::IsStateFileLook(const FileLook& look) const {
    return identity_.known && look.device == identity_.device && look.inode == identity_.inode;
}

std::vector<FileIdentity> RunState::Identities() const {
    if (!identity_.known) return {};
    return {identity_};
}

void RunState::Taken(const std::string& path, int method, const std::string& checksum) {
    if (request_.statePath.empty() || NameOf(method).empty()) return;
    const std::optional<FileLook> look = LookOf(path);
    if (!look) return;
    StateRow row;
    row.path = path;
    row.method = NameOf(method);
    row.look = *look;
    row.checksum = UpperText(checksum);
    // The run's start, not the present moment, so all rows of one run carry the same time.
    row.takenNs = runStart_;
    taken_.push_back(std::move(row));
}

Suspect RunState::Classify(const std::string& path, int method, std::string_view expected) {
    const std::optional<FileLook> now = LookOf(path);
    if (!now) return Suspect::None;
    // identity_.known comes before Store(), so a mere question never creates a database where none
    // was.
    if (identity_.known && !NameOf(method).empty() && Store()) {
        const std::optional<StateRow> row = Store()->Row(path, NameOf(method));
        // A row taken of other content than the key file's line says
        // nothing about that line.
        if (row && row->takenNs > 0 && ChecksumMatches(row->checksum, UpperText(expected)))
            return RowStampsHold(*row, *now) ? Suspect::Corruption : Suspect::Changed;
    }
    return Suspect::None;
}

void RunState::Verified(const std::string& path, int method, FileProblem result, std::string_view checksum) {
    if (request_.statePath.empty() || NameOf(method).empty()) return;
    StateRow row;
    row.path = path;
    row.method = NameOf(method);
    row.verifiedNs = runStart_;
    row.verifiedResult = result == FileProblem::None ? "OK" : std::string(ProblemText(result));
    // A failed result fills in only the verification fields, with no look or checksum. A file that
    // passed but can no longer be looked at is queued the same way.
    if (result == FileProblem::None) {
        const std::optional<FileLook> look = LookOf(path);
        if (look) {
            row.look = *look;
            row.checksum = UpperText(checksum);
            row.takenNs = runStart_;
        }
    }
    verified_.push_back(std::move(row));
}

void RunState::Dropped(const std::string& path, int method) {
    if (!request_.statePath.empty() && !NameOf(method).empty()) dropped_.emplace_back(path, method);
}

void RunState::Commit() {
    // Must come before Store(), which would otherwise open a database for a run with nothing to
    // write.
    if (taken_.empty() && verified_.empty() && dropped_.empty()) return;
    StateStore* store = Store();
    if (!store) return;
    for (StateRow& row : taken_) store->Taken(std::move(row));
    for (StateRow& row : verified_) store->Verified(std::move(row));
    for (auto& [path, method] : dropped_) store->Dropped(std::move(path), NameOf(method));
    taken_.clear();
    verified_.clear();
    dropped_.clear();
    // An earlier problem is kept rather than overwritten.
    if (!store->Commit() && outcome_.stateProblem.empty()) outcome_.stateProblem = "the state could not be written";
}

}  // namespace brivox::core_detail
