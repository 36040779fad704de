// SPDX-License-Identifier: MIT
// A run's use of the key file's state database: opened when the run first
// reads or writes it, fed as files are recorded and verified, written in one
// transaction when the run has put its key file in place. A state that
// cannot be opened or written is left alone and the run goes on without it:
// it only ever saves reads and adds words to a report. Private to core/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "os/files.h"
#include "filestate/state.h"

namespace brivox::core_detail {

class RunState {
public:
    RunState(const RunRequest& request, RunOutcome& outcome);
    // Whether a state file was there when the run began, and could be opened.
    bool Active() { return identity_.known && Store() != nullptr; }
    // The store, opened at its first use: a run that ends before it has
    // anything to keep leaves no state file behind.
    StateStore* Store();
    std::int64_t RunStartNs() const { return runStart_; }

    // The state file or one of its journals, by name or (for the database)
    // by identity: never checksummed, recorded or verified. By name alone
    // for a walk that passes over the identities below as it opens files;
    // by identity alone for a file whose look the caller has. By name, the
    // state another key file keeps beside it is passed over too.
    bool IsStateFile(const std::string& path) const;
    bool IsStateFileNamed(const std::string& path) const;
    bool IsStateFileLook(const FileLook& look) const;
    std::vector<FileIdentity> Identities() const;

    // A checksum the run took of the file at `path`, looked at now.
    void Taken(const std::string& path, int method, const std::string& checksum);
    // What the state says of a file whose content no longer matches
    // `expected`: only a row taken of that content tells anything.
    Suspect Classify(const std::string& path, int method, std::string_view expected);
    // One verification's result; a file that passed is looked at now.
    void Verified(const std::string& path, int method, FileProblem result, std::string_view checksum);
    // A file whose line the run took out of the key file.
    void Dropped(const std::string& path, int method);
    // Writes what the run queued; a failure is noted in the outcome.
    void Commit();

private:
    const RunRequest& request_;
    RunOutcome& outcome_;
    std::unique_ptr<StateStore> store_;
    bool opened_ = false;  // the store was asked for
    // Rows for the store, written by Commit.
    std::vector<StateRow> taken_, verified_;
    std::vector<std::pair<std::string, int>> dropped_;
    FileIdentity identity_;
    std::int64_t runStart_ = NowNs();
};

}  // namespace brivox::core_detail
