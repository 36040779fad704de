// SPDX-License-Identifier: MIT
// The state database: one table, `files`, a row per path and method, kept
// in the order of its key (WITHOUT ROWID: no second copy of every path in
// an index of its own).
#include "filestate/state.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace brivox {
namespace {

// Both places a state can live use this ending: added to the key file's path, or to the escaped
// name NameForPath builds. IsStateBesideKeyFile strips it again to find the key file.
constexpr std::string_view kSuffix = ".state";
// A file system may keep time stamps in steps of up to 2 s (FAT), and the
// kernel stamps files from a clock that lags the wall clock a little: a
// change less than this before a look was taken may not show in the stamp.
constexpr std::int64_t kStampSlackNs = 2'000'000'000;
// Counted after escaping and before the suffix: 240 bytes, 6 for ".state" and 8 for SQLite's
// "-journal" make 254, within the usual limit of 255 bytes for a file name.
constexpr std::size_t kMaxName = 240;

// Paths are blobs because file names are bytes in no certain encoding. SQLite never finds a blob
// equal to a text, so a path must be bound with Bytes, not Text. The look's columns may be NULL,
// for a file that has only ever failed.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS files ("
    " path BLOB NOT NULL, method TEXT NOT NULL,"
    " size INTEGER, mtime_ns INTEGER, device INTEGER, inode INTEGER,"
    " checksum TEXT, taken_ns INTEGER NOT NULL DEFAULT 0,"
    " verified_ns INTEGER NOT NULL DEFAULT 0, verified_result TEXT,"
    " ctime_ns INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (path, method)) WITHOUT ROWID";
// A state written before the status change time was kept gets its column:
// its rows have 0 there, so each file is read once more before it is
// trusted again.
constexpr const char* kAddChangeTime = "ALTER TABLE files ADD COLUMN ctime_ns INTEGER NOT NULL DEFAULT 0";

// Preparing is the whole test: SQLite refuses a statement that names a missing column, so nothing
// needs to be stepped.
bool HasChangeTime(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ctime_ns FROM files LIMIT 0", -1, &statement, nullptr) != SQLITE_OK) return false;
    sqlite3_finalize(statement);
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The key file's whole path as one file name: '%' and '/' written as %25
// and %2F, so that different paths never give the same name; a name too
// long for a folder keeps its end and a hash of the whole path.
std::string NameForPath(const std::string& path) {
    std::string name;
    for (char c : path) {
        if (c == '%') name += "%25";
        else if (c == '/') name += "%2F";
        else name += c;
    }
    if (name.size() <= kMaxName) return name + std::string(kSuffix);
    // Hashes the path as given, not the escaped name. The unsigned char keeps bytes above 127 from
    // being sign-extended, so the name does not depend on whether char is signed.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // Keeps the last 223 bytes, then a dash and 16 hex digits: 240 again before the suffix. The
    // cut may split a "%2F", which does no harm as the name is never decoded here.
    return name.substr(name.size() - (kMaxName - 17)) + "-" + hex + std::string(kSuffix);
}

// Makes each level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips a leading slash.
// Results are ignored because most levels usually exist already; a folder that really could not be
// made shows when SQLite opens the file.
void MakeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        ::mkdir(folder.substr(0, at).c_str(), 0700);
        if (at == std::string::npos) break;
    }
}

std::int64_t ColumnInt(sqlite3_stmt* statement, int column) { return sqlite3_column_int64(statement, column); }
// Reads text and blobs alike by their byte count, so a zero byte does not cut the value short.
// NULL and an empty value both come back as an empty string.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

// stat follows links, so a link gets the look of the file it leads to. Folders, devices and pipes
// get none, just as a missing file does.
std::optional<FileLook> LookOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileLook{static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// Compares all but the status change time, which is overwritten with the current one first. The
// modification must also lie more than the slack before the look: for a row taken at 10 s, a stamp
// of 7.9 s holds and one of 8 s does not.
bool RowStampsHold(const StateRow& row, const FileLook& now) {
    FileLook recorded = row.look;
    recorded.ctimeNs = now.ctimeNs;
    return row.takenNs > 0 && recorded == now && now.mtimeNs + kStampSlackNs < row.takenNs;
}

// The stricter test. A status change time also moves on a chmod or rename, and cannot be set back
// the way a modification time can. Rows from before that column hold 0 and so fail here, though
// they may still pass RowStampsHold.
bool RowStillHolds(const StateRow& row, const FileLook& now) {
    return RowStampsHold(row, now) && row.look.ctimeNs == now.ctimeNs;
}

// The real-time clock, because the result is compared with file stamps, which count from the same
// epoch.
std::int64_t NowNs() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Beside the key file if its folder can be written, else in a "brivox" folder under the state
// home. A `stateHome` passed in wins over the environment, whose values count only when absolute.
// An empty answer means there is no place for a state.
std::string StatePathFor(const std::string& keyPath, std::string stateHome) {
    if (::access(FolderOf(keyPath).c_str(), W_OK) == 0) return keyPath + std::string(kSuffix);
    if (stateHome.empty()) {
        if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
            stateHome = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
            stateHome = std::string(home) + "/.local/state";
        } else {
            return {};
        }
    }
    if (!stateHome.ends_with('/')) stateHome += '/';
    return stateHome + "brivox/" + NameForPath(keyPath);
}

bool IsStateFileName(std::string_view path, std::string_view statePath) {
    // Every path starts with an empty string, so without the first test an empty state path would
    // match a file named "-wal".
    if (statePath.empty() || !path.starts_with(statePath)) return false;
    const std::string_view rest = path.substr(statePath.size());
    // The database itself or a side file SQLite keeps next to it; "k.state-wal" matches "k.state",
    // "k.state2" does not.
    return rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm";
}

// Judges by name, then by the key file's presence, then by content. For a journal, the database it
// belongs to is examined, not the journal.
bool IsStateBesideKeyFile(std::string_view path) {
    for (std::string_view journal : {"-journal", "-wal", "-shm"})
        if (path.ends_with(journal)) {
            path.remove_suffix(journal.size());
            break;
        }
    // A file named just ".state" has no key name in front. The size test must come before the
    // index, which would otherwise wrap below zero.
    if (!path.ends_with(kSuffix) || path.size() == kSuffix.size() || path[path.size() - kSuffix.size() - 1] == '/')
        return false;
    const std::string state(path);
    const std::string key = state.substr(0, state.size() - kSuffix.size());
    struct stat st {};
    if (::stat(key.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Every SQLite database begins with these 16 bytes.
    constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    // O_NONBLOCK keeps the open from waiting if the name belongs to a pipe, and O_NOFOLLOW makes
    // it fail on a link.
    const int fd = ::open(state.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[16];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    // The length is tested first, so a shorter file fails without its unfilled bytes being
    // compared.
    return got == static_cast<ssize_t>(sizeof head) && std::string_view(head, sizeof head) == kMagic;
}

struct StateStore::Db {
    sqlite3* handle = nullptr;
    // Also closes after a failed open, which usually still yields a handle; closing null does
    // nothing. Statements must be finalized before this, or SQLite refuses to close.
    ~Db() { sqlite3_close(handle); }
};

namespace {

// One prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare leaves the pointer null, which ok() reports; check it before binding.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    Statement& Bytes(int at, std::string_view bytes) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
        sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Text(int at, std::string_view text) {
        sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Int(int at, std::int64_t value) {
        sqlite3_bind_int64(statement_, at, value);
        return *this;
    }
    // Fills four parameters in a row, `at` to `at` + 3. The status change time is not among them:
    // callers bind it separately, at its own number.
    Statement& Look(int at, const FileLook& look) {
        return Int(at, static_cast<std::int64_t>(look.size))
            .Int(at + 1, look.mtimeNs)
            .Int(at + 2, static_cast<std::int64_t>(look.device))
            .Int(at + 3, static_cast<std::int64_t>(look.inode));
    }
    // Runs a statement that returns no rows, ready to be bound again.
    bool Run() {
        // The result is kept before the reset, and the bindings are cleared so that no value of
        // one row can slip into the next.
        const int rc = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// RowAt reads these columns by number, from 0 for path to 10 for ctime_ns; change the two
// together.
constexpr const char* kSelect =
    "SELECT path, method, size, mtime_ns, device, inode, checksum, taken_ns, verified_ns, verified_result,"
    " ctime_ns FROM files";

StateRow RowAt(sqlite3_stmt* s) {
    StateRow row;
    row.path = ColumnText(s, 0);
    row.method = ColumnText(s, 1);
    row.look = {static_cast<std::uint64_t>(ColumnInt(s, 2)), ColumnInt(s, 3), static_cast<std::uint64_t>(ColumnInt(s, 4)),
                static_cast<std::uint64_t>(ColumnInt(s, 5)), ColumnInt(s, 10)};
    row.checksum = ColumnText(s, 6);
    // A row without a look (a file only ever seen failing) never holds.
    row.takenNs = sqlite3_column_type(s, 2) == SQLITE_NULL ? 0 : ColumnInt(s, 7);
    row.verifiedNs = ColumnInt(s, 8);
    row.verifiedResult = ColumnText(s, 9);
    return row;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

// On failure returns null with SQLite's message in `why`. A store is handed out only once its
// table exists with all the columns the statements here name.
std::unique_ptr<StateStore> StateStore::Open(const std::string& path, std::string& why) {
    MakeFolders(FolderOf(path));
    auto db = std::make_unique<Db>();
    // Never through a link: whatever it leads to is not Brivox's to write.
    const int rc = sqlite3_open_v2(path.c_str(), &db->handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK) {
        // Set before the schema runs, so that even the first statement waits up to 10 s for
        // another process's lock instead of failing at once.
        sqlite3_busy_timeout(db->handle, 10'000);
        // The order matters: a new table already has the column, so only an older one reaches the
        // ALTER.
        if (Exec(db->handle, kSchema) && (HasChangeTime(db->handle) || Exec(db->handle, kAddChangeTime)))
            return std::unique_ptr<StateStore>(new StateStore(std::move(db)));
    }
    // Copied into the string while the handle is still open. The handle is null only if SQLite
    // could not allocate it, and then the code alone gives the text.
    why = db->handle ? sqlite3_errmsg(db->handle) : sqlite3_errstr(rc);
    return nullptr;
}

StateStore::StateStore(std::unique_ptr<Db> db) : db_(std::move(db)) {}
// Defined here, where Db is complete, as unique_ptr needs to delete it. Rows still queued are not
// written.
StateStore::~StateStore() = default;

// The key begins with the path, so this walks the whole table. A statement that cannot be prepared
// gives an empty list, the same as no rows.
std::vector<StateRow> StateStore::RowsOf(std::string_view method) {
    std::vector<StateRow> rows;
    Statement select(db_->handle, (std::string(kSelect) + " WHERE method = ?1").c_str());
    if (!select.ok()) return rows;
    select.Text(1, method);
    while (sqlite3_step(select.get()) == SQLITE_ROW) rows.push_back(RowAt(select.get()));
    return rows;
}

// Both key columns are given, so at most one row can match.
std::optional<StateRow> StateStore::Row(std::string_view path, std::string_view method) {
    Statement select(db_->handle, (std::string(kSelect) + " WHERE path = ?1 AND method = ?2").c_str());
    if (!select.ok()) return std::nullopt;
    select.Bytes(1, path).Text(2, method);
    if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
    return RowAt(select.get());
}

// These three only queue; Row and RowsOf do not see the changes until Commit has written them.
void StateStore::Taken(StateRow row) { taken_.push_back(std::move(row)); }
void StateStore::Verified(StateRow row) { verified_.push_back(std::move(row)); }
void StateStore::Dropped(std::string path, std::string method) { dropped_.emplace_back(std::move(path), std::move(method)); }

// Writes the queues in one transaction, all or nothing, in the order taken, verified, dropped. The
// later step wins: a key both taken and dropped ends up deleted.
bool StateStore::Commit() {
    if (taken_.empty() && verified_.empty() && dropped_.empty()) return true;
    sqlite3* db = db_->handle;
    // IMMEDIATE takes the write lock now, so any wait for another writer happens here and not
    // halfway through the rows.
    bool ok = Exec(db, "BEGIN IMMEDIATE");
    {
        // The inner block finalizes the four statements before the COMMIT. This one leaves an
        // existing row's verification columns alone; a new row gets their defaults.
        Statement take(db,
                       "INSERT INTO files (path, method, size, mtime_ns, device, inode, checksum, taken_ns, ctime_ns)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (path, method) DO UPDATE SET"
                       " size = excluded.size, mtime_ns = excluded.mtime_ns, device = excluded.device,"
                       " inode = excluded.inode, checksum = excluded.checksum, taken_ns = excluded.taken_ns,"
                       " ctime_ns = excluded.ctime_ns");
        Statement passed(db,
                         "INSERT INTO files (path, method, size, mtime_ns, device, inode, checksum, taken_ns,"
                         " verified_ns, verified_result, ctime_ns) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
                         " ON CONFLICT (path, method) DO UPDATE SET size = excluded.size,"
                         " mtime_ns = excluded.mtime_ns, device = excluded.device, inode = excluded.inode,"
                         " checksum = excluded.checksum, taken_ns = excluded.taken_ns,"
                         " verified_ns = excluded.verified_ns, verified_result = excluded.verified_result,"
                         " ctime_ns = excluded.ctime_ns");
        // A failure keeps the row's look and checksum: they are what the
        // next run compares against.
        Statement failed(db,
                         "INSERT INTO files (path, method, verified_ns, verified_result) VALUES (?1, ?2, ?3, ?4)"
                         " ON CONFLICT (path, method) DO UPDATE SET verified_ns = excluded.verified_ns,"
                         " verified_result = excluded.verified_result");
        Statement drop(db, "DELETE FROM files WHERE path = ?1 AND method = ?2");
        ok = ok && take.ok() && passed.ok() && failed.ok() && drop.ok();
        for (const StateRow& row : taken_) {
            if (!ok) break;
            ok = take.Bytes(1, row.path).Text(2, row.method).Look(3, row.look).Text(7, row.checksum)
                     .Int(8, row.takenNs).Int(9, row.look.ctimeNs).Run();
        }
        for (const StateRow& row : verified_) {
            if (!ok) break;
            // An empty checksum marks a failed verification. For a path not yet in the table that
            // leaves size NULL, which RowAt turns into a takenNs of 0, so the row cannot hold.
            if (!row.checksum.empty()) {
                ok = passed.Bytes(1, row.path).Text(2, row.method).Look(3, row.look).Text(7, row.checksum)
                         .Int(8, row.takenNs).Int(9, row.verifiedNs).Text(10, row.verifiedResult)
                         .Int(11, row.look.ctimeNs).Run();
            } else {
                ok = failed.Bytes(1, row.path).Text(2, row.method).Int(3, row.verifiedNs)
                         .Text(4, row.verifiedResult).Run();
            }
        }
        for (const auto& [path, method] : dropped_) {
            if (!ok) break;
            // Deleting a row that is not there also counts as success.
            ok = drop.Bytes(1, path).Text(2, method).Run();
        }
    }
    ok = ok && Exec(db, "COMMIT");
    // Needed after a failed COMMIT too, which can leave the transaction open. If BEGIN itself
    // failed there is nothing to roll back, and the error is ignored.
    if (!ok) Exec(db, "ROLLBACK");
    // Emptied on failure as well: a batch that was rolled back is not tried again by the next
    // Commit.
    taken_.clear();
    verified_.clear();
    dropped_.clear();
    return ok;
}

// Counts committed rows, one per path and method, so a file checked by two methods counts twice.
// An error also answers 0.
std::uint64_t StateStore::RowCount() {
    Statement count(db_->handle, "SELECT COUNT(*) FROM files");
    if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) return 0;
    return static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
}

}  // namespace brivox
