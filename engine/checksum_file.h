// SPDX-License-Identifier: MIT
// The checksum of one open file: the reader's runs into the engine, with a
// hook between runs where the caller may pump a message and call a stop.
// Every front end and benchmark checksums a file through this one loop.
//
//     FileReader reader(ReadBufferSizeFor(directory));
//     FileChecksum sum = ChecksumFile(reader, file, kind, [&] { return PumpAndAnswer(); });
//     if (sum.outcome == ChecksumOutcome::Whole) use(sum.text);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/checksum.h"
#include "engine/reader.h"

namespace brivox {

// What the hook answers: go on with the file, or stop the run.
enum class HookAnswer { Continue, Stop };
// Called once per run of pieces, before the run goes into the engine, and
// so at least once per file: the place to pump one message and look for a stop.
using RunHook = std::function<HookAnswer()>;

enum class ChecksumOutcome {
    Whole,       // every byte was read: `text` is the checksum
    Stopped,     // the hook answered Stop before the last piece
    ReadFailed,  // a read failed, at the first byte or later: no checksum
};

struct FileChecksum {
    ChecksumOutcome outcome = ChecksumOutcome::ReadFailed;
    std::string text;        // upper-case hex, as the key file holds it; empty unless Whole
    std::int16_t width = 0;  // the kind's width in bits (128 for the digests)
};

// Checksums `file` from its first byte under `kind` (InitChecksum's rules),
// reading through `reader`. A Stop answered at the last piece comes too late
// to stop the file: it is whole. The caller keeps and closes the handle.
FileChecksum ChecksumFile(FileReader& reader, HFILE file, std::uint16_t kind, const RunHook& hook = {});
// The same under the kind selected by SelectMethod.
FileChecksum ChecksumFile(FileReader& reader, HFILE file, const RunHook& hook = {});

// The text of a finished state as the key file holds it: upper-case hex.
std::string KeyFileTextOf(const CHECKSUMSTATE& state);

}  // namespace brivox
