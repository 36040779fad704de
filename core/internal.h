// SPDX-License-Identifier: MIT
// Inside the run core: the pieces that the two passes share. Private to core/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "engine/checksum_file.h"
#include "engine/reader.h"
#include "os/files.h"

namespace brivox::core_detail {

inline constexpr std::string_view kOutOfMemory = "Out of memory.";

// A run has ended early once its outcome is anything but Finished; the
// first reason to end it is the one it keeps.
inline bool HasEnded(const RunOutcome& outcome) { return outcome.kind != OutcomeKind::Finished; }
inline void EndRun(RunOutcome& outcome, OutcomeKind kind) {
    if (!HasEnded(outcome)) outcome.kind = kind;
}
// A failure outranks any other way the run ended: it is why the run ended.
inline void EndRunFailed(RunOutcome& outcome, std::string why) {
    outcome.kind = OutcomeKind::Failed;
    outcome.failure = std::move(why);
}

// How reading one file ended.
enum class FileRead { Whole, Stopped, Failed };

// One file's checksum: the reader that a run reuses, sized by the drive
// class of the run's directory, and the last checksum text.
struct ChecksumWork {
    explicit ChecksumWork(const std::string& directory) : reader(ReadBufferSizeFor(directory)) {}
    FileReader reader;
    std::string text;  // upper-case hex after a whole read
};

// Checksums the open file under `kind`, asking the events to go
// on between runs of pieces, and on a whole read puts the checksum into
// work.text. Any failed read, after any number of bytes, makes the file
// Failed: a checksum is never taken of part of a file.
FileRead ChecksumOpenFile(HFILE file, std::uint16_t kind, RunEvents& events, ChecksumWork& work);

// The size of a file just opened for its checksum, for FileProgress; its
// position is left at the first byte. 0 when it cannot be told.
std::uint64_t SizeOfOpenFile(HFILE file);

// Opens a file for its checksum; `problem` says why it could not be opened:
// NotFound, or a file that is never read on principle (a pseudo file
// system's, or one that is not a regular file).
struct OpenedFile {
    HFILE file = HFILE_ERROR;
    FileProblem problem = FileProblem::None;
};
// `named`: the file is named by a check file's line, so a FIFO or a device
// is read too (OpenNamedForReading).
OpenedFile OpenForChecksumRun(const std::string& path, bool named = false);

// Whether a file a Generate run just opened is one it passes over: one of
// `runFiles` (the key file, the errors file), or with `reports` any file that
// begins with the errors file header.
bool IsPassedOver(HFILE file, const std::vector<FileIdentity>& runFiles, bool reports);

// A run that writes a key file holds its writer lock from its first look at
// the key file to the placing of its new version, and notes the version it
// started from. Where no lock can be made (a read-only directory, a file
// system without locks) the run goes on without one: the version check at
// the end still keeps every other writer's work.
struct KeyFileHold {
    WriterLock lock;
    FileVersion startedFrom;
};
// Takes the lock, waiting for another run's end when the request says so
// (told to `events`); false while another run holds it.
bool TakeKeyFileLock(const RunRequest& request, RunEvents& events, KeyFileHold& hold);
// Puts `next` in place only while the key file is still the version the
// run started from; otherwise ends `outcome` (KeyFileChanged, with where
// the run's own version was kept, or KeyFileNotWritable) and answers false.
bool PlaceKeyFile(Replacement& next, const KeyFileHold& hold, RunOutcome& outcome);

// Whether `file` is one of `files`.
inline bool IsOneOf(const FileIdentity& file, const std::vector<FileIdentity>& files) {
    for (const FileIdentity& f : files)
        if (file.SameFileAs(f)) return true;
    return false;
}

// The outcome of a header test. Passed: the key file begins with the header.
enum class HeaderCheck { Passed, Missing, NotKeyFile, Unreadable };
HeaderCheck CheckKeyFileHeader(const std::string& keyPath);


}  // namespace brivox::core_detail
