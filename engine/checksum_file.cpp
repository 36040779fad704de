// SPDX-License-Identifier: MIT
// The loop of checksum_file.h.
#include "engine/checksum_file.h"

namespace brivox {
namespace {

// An empty hook, the default argument, counts as Continue; it is tested first because calling an
// empty std::function throws.
bool StopAsked(const RunHook& hook) { return hook && hook() == HookAnswer::Stop; }

// Feeds the state from the reader to the last piece, or until a stop or a
// failed read.
ChecksumOutcome FeedFile(FileReader& reader, CHECKSUMSTATE& state, const RunHook& hook) {
    for (;;) {
        const PieceRun run = reader.NextRun();
        if (run.failed) return ChecksumOutcome::ReadFailed;
        const bool stop = StopAsked(hook);
        if (run.zeros > 0) {
            UpdateChecksumZeros(state, run.zeros);
        } else {
            UpdateChecksum(state, run.bytes);
        }
        // Tested before `stop`, so a Stop answered during the last run still ends as Whole; on an
        // earlier run, the bytes already read are fed before leaving.
        if (run.last) return ChecksumOutcome::Whole;
        if (stop) return ChecksumOutcome::Stopped;
    }
}

FileChecksum ChecksumStarted(FileReader& reader, HFILE file, CHECKSUMSTATE& state, const RunHook& hook) {
    // Needs a state already initialised: its kind decides whether holes arrive as counts, for the
    // CRCs and sums, or as bytes, for the digests.
    reader.Start(file, ComputesZeroRuns(state.kind) ? Holes::Counted : Holes::AsBytes);
    FileChecksum result;
    result.width = state.width;
    result.outcome = FeedFile(reader, state, hook);
    // A stopped or failed file keeps its width but gets no text, since its state covers only part
    // of the bytes.
    if (result.outcome == ChecksumOutcome::Whole) {
        FinishChecksum(state);
        result.text = KeyFileTextOf(state);
    }
    return result;
}

}  // namespace

FileChecksum ChecksumFile(FileReader& reader, HFILE file, std::uint16_t kind, const RunHook& hook) {
    CHECKSUMSTATE state;
    InitChecksum(state, kind);
    return ChecksumStarted(reader, file, state, hook);
}

FileChecksum ChecksumFile(FileReader& reader, HFILE file, const RunHook& hook) {
    CHECKSUMSTATE state;
    InitChecksum(state);
    return ChecksumStarted(reader, file, state, hook);
}

std::string KeyFileTextOf(const CHECKSUMSTATE& state) {
    ChecksumText text;
    // Copied because the view points into the local `text`.
    std::string hex(FormatChecksum(state, text));
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

}  // namespace brivox
