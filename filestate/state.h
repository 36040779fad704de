// SPDX-License-Identifier: MIT
// The state of a key file: for each file that a run recorded or verified,
// its size, modification time, device and inode when its checksum was
// taken, the method and the checksum, and when it was last verified with
// what result. It is kept in an SQLite database beside the key file
// (`KEYFILE.state`), or under $XDG_STATE_HOME/brivox/ when the key file's
// folder cannot be written.
//
// The state only ever saves work or adds a word to a report: the key file
// stays the record. Every row is a fact about a file as it was seen ("this
// file, with this size and time stamp, had this checksum"), true whatever
// the key file says, so a state left behind by a killed run, an older state
// or none at all never changes a verdict. A row is trusted only when the
// file's time stamp lies clearly before the moment its row was taken (a
// file changed while or just before it was read keeps the stamp of that
// moment, and is read again).
//
// All writes of a run go in one transaction at its end: a kill leaves the
// state as it was before the run. A database that cannot be opened or read
// is not used: the run reads every file as without a state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivox {

// What a file looks like on disk, as its row records it.
struct FileLook {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;  // modification time, ns since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Status change time, ns: a program that writes a file and sets its
    // modification time back (rsync --inplace -t, touch -r) cannot set it
    // back too.
    std::int64_t ctimeNs = 0;
    bool operator==(const FileLook&) const = default;
};
// The look of the file at `path` (links followed); nothing when it cannot
// be looked at or is not a regular file.
std::optional<FileLook> LookOf(const std::string& path);

// One file under one method.
struct StateRow {
    std::string path;       // full path
    std::string method;     // the method's name
    FileLook look;
    std::string checksum;   // upper-case hex, as the key file holds it
    std::int64_t takenNs = 0;  // when the run that took the look started
    std::int64_t verifiedNs = 0;  // 0: never verified
    std::string verifiedResult;   // "OK" or the failure's words
};

// A row describes the file as it is now: same look, and the look was taken
// clearly after the file's last change.
bool RowStillHolds(const StateRow& row, const FileLook& now);
// As RowStillHolds, but for the status change time (which a new mode or
// owner moves too): the file's size and time stamp are those recorded.
bool RowStampsHold(const StateRow& row, const FileLook& now);

// The wall clock, ns since the epoch.
std::int64_t NowNs();

// The state file of the key file at `keyPath` (a full path): beside it
// when its folder may be written, else in `stateHome`/brivox/ under a name
// made of the key file's whole path, so that two key files never share one.
// `stateHome` empty: $XDG_STATE_HOME, else ~/.local/state.
std::string StatePathFor(const std::string& keyPath, std::string stateHome = {});

// Whether `path` is the state file at `statePath` or one of its journals
// (-journal, -wal, -shm), by name; such files are never checksummed.
bool IsStateFileName(std::string_view path, std::string_view statePath);

// Whether `path` is the state file that a run keeps beside a key file
// (any key file's, not only a given one's), or one of its journals: named
// after a file beside it with ".state" after the name, and a database.
// Such a file changes with every run of its key file: it is never
// checksummed either.
bool IsStateBesideKeyFile(std::string_view path);

class StateStore {
public:
    // Opens (creating it and its folder when missing) the database at
    // `path`; nothing when it cannot be opened, created or read, `why`
    // then saying so.
    static std::unique_ptr<StateStore> Open(const std::string& path, std::string& why);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // The rows of one method, or one row; nothing when none is there or the
    // database could not be read.
    std::vector<StateRow> RowsOf(std::string_view method);
    std::optional<StateRow> Row(std::string_view path, std::string_view method);

    // Queued, written by Commit in one transaction.
    // A checksum taken: the row's look, checksum and time (its last
    // verification kept).
    void Taken(StateRow row);
    // A verification: its time and result; for a file that passed also its
    // look and checksum (`row.checksum` non-empty).
    void Verified(StateRow row);
    // Rows to drop (a file no longer in the key file).
    void Dropped(std::string path, std::string method);
    // Writes what is queued; false (and nothing written) when it failed.
    bool Commit();
    // Rows in the database, for reports and tests.
    std::uint64_t RowCount();

private:
    struct Db;
    explicit StateStore(std::unique_ptr<Db> db);
    std::unique_ptr<Db> db_;
    std::vector<StateRow> taken_, verified_;
    std::vector<std::pair<std::string, std::string>> dropped_;
};

}  // namespace brivox
