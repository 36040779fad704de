// SPDX-License-Identifier: MIT
// One large file in parts; see parts.h.
#include "engine/parts.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace brivox {

// A BLAKE3 part must be one whole subtree: a power of two of 1024-byte chunks.
static_assert(kPartLength % 1024 == 0 && (kPartLength & (kPartLength - 1)) == 0);
static_assert(kDiskPartRead % 64 == 0 && kPartLength % kDiskPartRead == 0);

bool IsWorthParts(std::uint64_t size, std::uint16_t kind, unsigned threads) {
    return threads >= 2 && size >= kPartsFrom && CanJoinParts(kind);
}

// Rounds up: kPartLength + 1 bytes make two parts, an exact multiple adds no empty part, and size
// 0 gives 0.
std::size_t PartCount(std::uint64_t size) { return static_cast<std::size_t>((size + kPartLength - 1) / kPartLength); }

// `part` must be below PartCount(size); beyond that the unsigned subtraction wraps and the result
// is meaningless.
std::uint64_t PartLength(std::uint64_t size, std::size_t part) { return std::min(kPartLength, size - part * kPartLength); }

bool ChecksumPart(HFILE file, std::uint64_t size, std::size_t part, std::uint16_t kind, std::span<std::uint8_t> buffer,
                  CHECKSUMSTATE& state, const PartHook& hook) {
    const std::uint64_t length = PartLength(size, part);
    std::uint64_t offset = part * kPartLength;
    // The state is told where in the file its part begins, so this must run before any update.
    InitChecksumOfPartAt(state, kind, offset);
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        // A short read counts as failure just like an error, for instance when the file has shrunk
        // since `size` was taken.
        if (_lreadat(file, buffer.first(want), offset) != static_cast<long>(want)) return false;
        // Whole pieces; the file's tail comes only in the last read of the last part.
        const std::size_t whole = want - want % kPieceSize;
        if (whole > 0) UpdateChecksum(state, buffer.first(whole));
        if (whole < want) UpdateChecksum(state, buffer.subspan(whole, want - whole));
        offset += want;
        left -= want;
        // The hook is asked after the bytes are counted in. Stop returns false, as a failed read
        // does, and leaves the state incomplete.
        if (hook && hook(want) == HookAnswer::Stop) return false;
    }
    if (length % kPieceSize == 0) UpdateChecksum(state, {});  // the empty last piece
    return true;
}

// `parts` must hold at least one state and be in file order. Joining works on a copy, and
// finishing waits until the last part is in.
std::string JoinedText(std::span<const CHECKSUMSTATE> parts, std::uint64_t size) {
    CHECKSUMSTATE joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) JoinPart(joined, parts[i], PartLength(size, i));
    FinishChecksum(joined);
    return KeyFileTextOf(joined);
}

FileChecksum ChecksumFileInParts(HFILE file, std::uint64_t size, std::uint16_t kind, unsigned threads) {
    std::vector<CHECKSUMSTATE> parts(PartCount(size));
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    // One probe at offset 0 settles both the read size and the thread count for the whole file.
    const bool fromDisk = !IsCachedAt(file, 0);
    if (fromDisk) threads *= 2;
    auto work = [&] {
        const PageBuffer pages(fromDisk ? kDiskPartRead : kLargeReadAhead);
        // The atomic increment hands each part to exactly one thread, so the writes to parts[part]
        // need no lock. After a failure the other threads finish their current part and claim no
        // more work.
        for (std::size_t part = next++; part < parts.size() && !failed; part = next++)
            if (!ChecksumPart(file, size, part, kind, pages.Bytes(), parts[part])) failed = true;
    };
    std::vector<std::thread> helpers;
    try {
        // Starts at 1 because the calling thread works too: 4 threads means 3 helpers, or 7 once
        // doubled for disk.
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one share the parts.
    }
    work();
    // The helpers use this function's locals by reference, so all must end before `failed` and
    // `parts` are read or the function returns.
    for (std::thread& helper : helpers) helper.join();
    FileChecksum result;
    result.width = parts[0].width;
    if (failed) return result;
    result.outcome = ChecksumOutcome::Whole;
    result.text = JoinedText(parts, size);
    return result;
}

}  // namespace brivox
