// Inside the run core: the pieces that the two passes share. Private to core/.
#pragma once

#include <string>

#include "core/core.h"
#include "engine/checksum.h"
#include "engine/reader.h"
#include "os/files.h"

namespace brivox::core_detail {

// How reading one file ended.
enum class FileRead { Whole, Stopped, Failed };

// One file's checksum: the state and piece buffer that a run reuses.
struct ChecksumWork {
    CHECKSUMSTATE state;
    Piece piece{};
    std::string text;  // upper-case hex after a whole read
};

// Feeds the open file's pieces into the engine under the kind in force,
// asking the events to go on between pieces, and on a whole read renders the
// checksum into work.text. Any failed read, after any number of bytes, makes
// the file Failed: a checksum is never taken of part of a file.
FileRead ChecksumOpenFile(HFILE file, RunEvents& events, ChecksumWork& work);

// The outcome of a header test. Passed: the key file begins with the header.
enum class HeaderCheck { Passed, Missing, NotKeyFile, Unreadable };
HeaderCheck CheckKeyFileHeader(const std::string& keyPath);

// Creates the key file holding only the header, and closes it; false when it
// cannot be created or the header cannot be written.
bool CreateKeyFileWithHeader(const std::string& keyPath);

}  // namespace brivox::core_detail
