// SPDX-License-Identifier: MIT
// File, directory and settings services over POSIX: what the program's own
// code needs of files, in the shape it was written for. File handles are
// small integers; -1 (HFILE_ERROR) means "not open".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"

namespace brivox {

// ---- Limits -----------------------------------------------------------------
inline constexpr std::size_t kMaxPath = 4095;  // bytes in a path
inline constexpr std::size_t kMaxName = 255;   // bytes in one name

// ---- Files ------------------------------------------------------------------
using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0;   // open for reading
inline constexpr int OF_WRITE = 1;  // open an existing file for writing, content kept
inline constexpr int OF_CREATE = 0x1000;  // OpenFile: create the file empty

// Opens an existing regular file; -1 when it cannot be opened. Never blocks:
// a FIFO, socket, device or directory is refused, a file opened for reading
// stays in non-blocking mode (a read that would wait fails instead), and a
// file on a pseudo file system is refused before it is opened.
HFILE _lopen(const std::string& path, int mode);
// Creates the file (mode 0666 less the umask), or empties an existing regular
// file; -1 on failure, and for a FIFO, socket, device or directory.
HFILE _lcreat(const std::string& path);
// OF_CREATE: as _lcreat; OF_READ or OF_WRITE: as _lopen.
HFILE OpenFile(const std::string& path, int mode);
// Creates a file that does not exist yet (mode 0666 less the umask), for
// writing; -1 with errno EEXIST when something is already there, a link
// included, and -1 on any other failure. The write seam applies to it.
HFILE CreateNewFile(const std::string& path);

// Opens the regular file at `path` for reading and writing, creating it
// (empty) when it is missing, never through a symbolic link (errno ELOOP);
// its first bytes, up to `peek`, go into `head`, so that the caller can tell
// whether the file is one it may rewrite before it changes a byte. -1 when
// it cannot be opened, and for anything but a regular file.
HFILE OpenWithoutFollowing(const std::string& path, std::size_t peek, std::string& head);

// Files that are never read, and why, in the user's words. Pseudo file
// systems (procfs, sysfs, debugfs, tracefs, securityfs) hold files that never
// end or that block, such as /proc/self/pagemap and /proc/kmsg, so nothing on
// them is opened at all.
inline constexpr std::string_view kReasonPseudoFileSystem = "Pseudo file system, not read";
inline constexpr std::string_view kReasonNotRegularFile = "Not a regular file";
// The name of the pseudo file system that `path` lies on ("procfs", ...),
// following symbolic links as opening does; empty for any other file system
// and when the path cannot be looked at.
std::string_view PseudoFileSystemOf(const std::string& path);
// Opens a file for reading as _lopen does, and says why when the program
// refused it on principle: kReasonPseudoFileSystem or kReasonNotRegularFile.
// `refusal` is empty when the file opened, and when it failed to open for an
// ordinary reason (missing, no permission: errno tells).
struct ReadOpen {
    HFILE file = HFILE_ERROR;
    std::string_view refusal;
};
ReadOpen OpenForReading(const std::string& path);
// Whether `path` is a FIFO or a character or block device (links followed).
bool IsFifoOrDevice(const std::string& path);
// Opens a file that a list names by itself (a line of a check file) as the
// other checksum tools open one: as OpenForReading, and a FIFO or a device
// too, in blocking mode (a FIFO's open waits for its writer). A tree walk
// never meets these: it passes such files over.
ReadOpen OpenNamedForReading(const std::string& path);
// Bytes read: the whole buffer unless the file ends first, also from a pipe
// that delivers in bursts (0 at the end of the file); -1 when the read fails.
// A failure fails the whole call, also after some bytes came: the bytes
// before it are never passed off as the end of the file.
long _lread(HFILE file, std::span<std::uint8_t> buffer);
// Reads from `offset` without moving the file's position, so several threads
// may read one file at once; fills `buffer` unless the file ends first.
// Answers the bytes read, or -1. The read fault and slow-read seams apply as
// to _lread (a read reaching a fault's offset fails).
long _lreadat(HFILE file, std::span<std::uint8_t> buffer, std::uint64_t offset);
// Tells the kernel that `file` will be read from front to back, once, so it
// reads ahead further; harmless (and ignored) on a pipe or a terminal.
void AdviseSequentialRead(HFILE file);
// Whether the byte at `offset` of `file` is in the page cache, so that
// reading it waits on no disk. Asks without waiting (preadv2 RWF_NOWAIT);
// true where the system cannot tell.
bool IsCachedAt(HFILE file, std::uint64_t offset);
// Where the data at or after `offset` of `file` begin, as the file system
// keeps it (SEEK_DATA), found without reading: `offset` itself when it
// holds data, else the end of the hole it lies in, which reads as zeros (the
// file's size for a hole that runs to the end). Nothing where the system
// cannot tell: a pipe, a terminal, an `offset` at or past the end of the
// file, and a file under the read fault seam (so that its reads reach the
// fault); reading then tells. A file system that keeps no holes answers
// `offset`. Never moves the file's position backwards, and moves it only
// past a hole: a caller that reads with _lread sets it where it reads.
std::optional<std::uint64_t> DataFrom(HFILE file, std::uint64_t offset);
// Reads as _lread does, and shows the bytes read in `view` (within `buffer`;
// empty on failure).
long _lreadview(HFILE file, std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& view);
// Writes all of `bytes`, retrying short writes; false when the write failed.
bool _lwrite(HFILE file, std::string_view bytes);
// Moves to `offset` from the start (origin 0), the current position (1) or
// the end of the file (2); the new position, or -1.
long _llseek(HFILE file, long offset, int origin);
void _lclose(HFILE file);

// Test seams: while set, opening a path for which `failOpen` answers true
// fails as an unreadable file would, and reads of a file opened from a path
// for which `failRead` answers true fail with -1 (decided when the file is
// opened, kept until it is closed): at once, or with `goodBytes`, once the
// reads reach that offset, the bytes before it reading well (as at a bad
// sector). Root ignores permissions, so tests make unreadable files this way.
// Pass nullptr to clear.
void SetOpenFaultForTesting(std::function<bool(std::string_view path)> failOpen);
void SetReadFaultForTesting(std::function<bool(std::string_view path)> failRead, std::uint64_t goodBytes = 0);
// Test seam for a slow disk: while set, every read of a file opened (while
// the seam is set) calls `beforeRead` with the path it was opened from,
// first, on the reading thread; the call may wait as long as a slow device
// would. Pass nullptr to clear.
void SetSlowReadForTesting(std::function<void(std::string_view path)> beforeRead);
// The same seam from outside, for tests that start a program: when the
// environment variable BRIVOX_READ_GATE names a FIFO as the program starts,
// every read of a file of the FIFO's name (in any directory) first takes one
// byte from the FIFO, so the test lets the reads through one at a time; once
// the FIFO's last writer has closed it, reads go on unheld.

// Cuts the file to `size` bytes and moves its position there, so a write that
// failed halfway can be taken back; false when that fails.
bool TruncateFile(HFILE file, long size);
// Test seam: while set, each write to a file opened or created (while the
// seam is set) from a path for which `failWrite` answers true stores only the
// first half of its bytes and then fails, as on a full disk. Asked at every
// write, so a counting predicate can let the first writes through. Pass
// nullptr to clear.
void SetWriteFaultForTesting(std::function<bool(std::string_view path)> failWrite);

// ---- Drives -----------------------------------------------------------------
// Kinds of the location of a directory, with the meaning of the old drive
// types: unknown, missing, removable, fixed, remote.
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_NO_ROOT_DIR = 1;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
// Removable media, a missing directory or an undeterminable device give the
// small classes (0, 1, 2); local disks, network file systems and tmpfs give
// DRIVE_FIXED or DRIVE_REMOTE.
int GetDriveType(const std::string& directory);
// Test seam: while set, GetDriveType answers what `driveType` answers, so a
// test can place a directory on removable media. Pass nullptr to clear.
void SetDriveTypeForTesting(std::function<int(const std::string& directory)> driveType);

// ---- Directories and paths --------------------------------------------------
// The process's working directory at the time of the call, ending in '/'.
std::string GetStartupDirectory();

inline constexpr std::uint8_t FA_DIREC = 0x10;

// One entry of a directory search, with the state that FindNext continues.
struct FindRecord {
    std::uint8_t attrib = 0;  // FA_DIREC for directories
    std::string name;         // exactly as stored on disk
    // Search state: the matching entries sorted by name, and the next index.
    // They are packed, because a directory may hold a hundred thousand
    // files: every name's bytes one after another in `names`, and for each
    // entry where its name starts, how long it is and its attribute, eight
    // bytes an entry where a pair with a string would take forty.
    struct Entry {
        std::uint32_t offset = 0;  // of the name's first byte in `names`
        std::uint16_t length = 0;  // of the name (a name has at most 255 bytes)
        std::uint8_t attrib = 0;
    };
    std::vector<Entry> entries;
    std::string names;
    std::size_t next = 0;
    // Entries that match but are never handed out because their names hold
    // a byte below 0x20, which no key file line can carry; the walk reports
    // them. Sorted like the entries.
    std::vector<std::pair<std::uint8_t, std::string>> unusable;
    // The directory could not be opened or read to its end.
    bool failed = false;
};

// Searches the directory of `pathWithPattern` (a directory path followed by
// a name pattern such as "*.*") for names matching the pattern, sorted by
// name in byte order. Mask 0: regular files and links to regular files.
// Mask FA_DIREC: real directories, "." and "..", and the plain files too.
// Hidden names (leading '.'), names with control characters, FIFOs, sockets
// and devices are never returned. The file system root has no "." and ".."
// entries, as a DOS root had none. 0 and the first entry in `record`, or -1
// when nothing matches or the directory cannot be read. A path without '/'
// searches the working directory.
int FindFirst(const std::string& pathWithPattern, std::uint8_t mask, FindRecord& record);
// 0 and the next entry, or -1 when none is left.
int FindNext(FindRecord& record);

// Makes `text` a full path: a relative text is taken against `baseDir` (a
// full directory path ending in '/'); "." and ".." parts are resolved
// lexically and repeated '/' collapse. The result ends in '/' only when the
// text did (or it is "/"); an empty text gives `baseDir`. Fails, with a
// message for the user, for a step above '/', a name longer than kMaxName, a
// NUL byte, and a result longer than kMaxPath.
Result<std::string> FullPath(std::string_view text, std::string_view baseDir);

struct PathParts {
    std::string dir;   // ends in '/'
    std::string name;  // the name without its extension
    std::string ext;   // from the last dot on, the dot included; empty when none
    bool wildcard = false;  // name or extension holds '*' or '?'
};
PathParts SplitPath(std::string_view fullPath);

// ---- Text stream ------------------------------------------------------------
// Reads a text file line by line: CR dropped, lines up to kMaxLine bytes; the
// rest of a longer line is discarded and the line is marked as cut. A Ctrl-Z
// ends the file only when nothing but Ctrl-Z, CR and LF follows it (the old
// end-of-file mark); anywhere else it is an ordinary byte of its line, so a
// stray one can never hide the lines behind it.
inline constexpr std::size_t kMaxLine = 1 << 20;
struct TextLine {
    std::string text;  // without its line feed
    bool cut = false;
};
class TextStream {
public:
    static Result<TextStream> Open(const std::string& path);
    TextStream(TextStream&&) noexcept;
    TextStream& operator=(TextStream&&) = delete;
    ~TextStream();
    // The next line, or nothing at the end of the file (or at the end-of-file
    // mark). The last line needs no line feed.
    std::optional<TextLine> ReadLine();
    // True when a read failed: the lines stop there as at the end of the file.
    bool failed() const { return failed_; }

private:
    explicit TextStream(HFILE file);
    bool EndsTheFile(std::size_t ctrlZ);
    bool OnlyEndBytesFollow();
    HFILE file_ = HFILE_ERROR;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t fill_ = 0;
    std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    // File offset of the last byte found not to be Ctrl-Z, CR or LF: every
    // Ctrl-Z before it is an ordinary byte, without looking again.
    std::uint64_t plainByteAt_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// ---- Settings ---------------------------------------------------------------
// INI text: `[Section]` lines, `key=value` lines, `;` and `#` comment lines.
// Section and key names are matched without regard to ASCII case, and the
// first of duplicates counts; blanks around names and values are trimmed and
// a value in double quotes loses them. The value, or `defaultValue` when
// file, section or key is missing, cut to size - 1 bytes.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& file);
// Sets the key, adding section and key as needed; other sections, keys and
// comments are kept. Writes a new file beside the old one and renames it over
// it, keeping the old file's mode. A missing file is created. False when the
// file may not be written (a file without write permission bits, or one that
// cannot be opened for writing, stays as it is; a failed write leaves the old
// file whole), and for names that would not read back as themselves: an
// empty section or key, blanks at their edges, a leading ';', '#' or '[',
// '=' in the key, ']' in the section, line breaks or NUL anywhere. A value
// with blanks at its edges, or one in double quotes, is written in double
// quotes, so that every value reads back as it was given.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file);

// Full path of the running program, and its directory (ending in '/').
std::string GetModuleFileName();
std::string GetProgramDirectory();
// The first settings location: $XDG_CONFIG_HOME when set and absolute, else
// ~/.config; ends in '/'.
std::string GetSettingsDirectory();
// Where the program keeps what it writes for the user besides settings:
// $XDG_STATE_HOME when set and absolute, else ~/.local/state; ends in '/'.
std::string GetStateDirectory();
// Creates `dir` and its missing parents (new folders private to the user,
// mode 0700 as the settings location wants); true when it exists afterwards
// as a directory.
bool EnsureDirectory(const std::string& dir);

// ---- Replacing a file whole ---------------------------------------------------
// A file is replaced by writing its new version unseen in the same directory
// and renaming that over it, so the old content stays whole until the new
// one is complete, whatever stops the writer: a killed writer leaves the old
// file as it was and no other file beside it. Where the file system has no
// unnamed files the new version has a name from the start,
// ".brivox-PID-NNNNNN", and its writer holds a lock on it for as long as it
// lives, so a later writer can tell a dead writer's leftover (whose lock it
// can take) from a live one's, in any PID namespace and on any host that
// shares the locks.
struct Replacement {
    HFILE file = HFILE_ERROR;  // open for writing; -1 when it could not be made
    std::string target;        // the file replaced: the path with its links followed
    std::string tempPath;      // while a named temporary file exists
};
// Starts the new version of the file at `path`. A symbolic link is written
// through: the link stays and its target gets the new content. The new file
// has the old one's owner, group and permissions (the owner where the
// writer may set it). Leftover temporary files of writers that died are
// removed from that directory first. The write seams apply to the new file
// as to `path`.
Replacement BeginReplacement(const std::string& path);

// The version of the file at a path, its links followed: whether anything is
// there, and which file it is with its size and times of last change, to
// the nanosecond. Another program that writes, replaces, creates or removes
// the file gives it another version; reading it does not.
struct FileVersion {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // the content's last change
    std::int64_t changedNs = 0;   // the inode's, which no program can set back
    bool operator==(const FileVersion&) const = default;
};
FileVersion VersionOf(const std::string& path);

// How a conditional commit ended.
enum class Placement {
    Placed,   // the new version is in place
    Failed,   // it could not be put in place; the file stays as it was
    Changed,  // the file was no longer the version the writer started from:
              // it stays as the other program left it, and the new version
              // is kept beside it (CommitResult::keptAs)
};
struct CommitResult {
    Placement placement = Placement::Failed;
    std::string keptAs;  // Changed: the kept new version's path; empty when it could not be kept
};
// Puts the new version in place only when the file there is still
// `startedFrom` (absent, when that was absent), so that nothing another
// program wrote since is lost. A file created meanwhile is never replaced.
// For an existing file the comparison comes just before the rename: a
// program that writes or replaces it in the instant between them still
// loses its change, which the writer lock (below) excludes for every writer
// that takes it. Closes the file.
CommitResult CommitReplacementIfUnchanged(Replacement& replacement, const FileVersion& startedFrom);

// Test seam: while false, the file services act as on a file system without
// unnamed files (O_TMPFILE), so every new version is written under a name.
void SetUnnamedFilesForTesting(bool available);

// Drops the new version; the old file stays as it was.
void AbandonReplacement(Replacement& replacement);
// Removes the temporary files that writers which no longer run left in
// `dir`: those whose lock can be taken. A live writer's, whatever its
// process id, stays.
void RemoveDeadWritersFiles(const std::string& dir);

// A descriptor the caller opened, made known to the file services under
// `path`, so that their seams apply to it; the handle.
HFILE AdoptDescriptor(int fd, const std::string& path);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// ---- File identity --------------------------------------------------------------
// A file's device and inode: two paths name one file exactly when they give
// the same identity, whatever their spelling, case or links.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;  // false when the path named nothing that could be looked at
    bool operator==(const FileIdentity&) const = default;
    bool SameFileAs(const FileIdentity& other) const { return known && other.known && *this == other; }
};
FileIdentity IdentityOf(const std::string& path);
FileIdentity IdentityOfHandle(HFILE file);

// ---- One writer at a time ---------------------------------------------------------
// An advisory lock on writing the file at `path` (its links followed), for
// writers that replace it whole: an empty lock file beside it,
// ".NAME.brivox-lock", created when taken and removed when released (also on
// SIGINT, SIGTERM and SIGHUP). One a killed writer left is taken and removed
// by the next. Hidden, so that no walk of the directory sees it.
class WriterLock {
public:
    enum class State {
        Held,         // this writer holds it
        Busy,         // another writer holds it
        Unavailable,  // no lock can be made or taken there (a read-only
                      // directory, a file system without locks)
    };
    // Takes the lock at once, or with `wait` waits until its holder lets go.
    static WriterLock Take(const std::string& path, bool wait);
    WriterLock() = default;
    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&& other) noexcept;
    ~WriterLock() { Release(); }
    State state() const { return state_; }
    // The lock file, which a run never checksums; unknown unless held.
    FileIdentity identity() const;
    // Lets go; nothing when not held.
    void Release();

private:
    int fd_ = -1;
    std::string path_;  // of the lock file
    State state_ = State::Unavailable;
};
// The lock file that WriterLock uses for the file at `path`.
std::string WriterLockPath(const std::string& path);

}  // namespace brivox
