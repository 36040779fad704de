// SPDX-License-Identifier: MIT
// One large file checksummed in parts on several threads: each part is read
// from its own offset (pread), its state computed from a zero register or
// sum (InitChecksumOfPartAt), and the parts joined in order (JoinPart). For
// the CRC and sum kinds and BLAKE3 (CanJoinParts: kPartLength is a power of
// two of BLAKE3 chunks, so each part is one subtree); MD4, MD5 and the other
// standard kinds stay one stream.
//
//     if (IsWorthParts(size, kind, threads))
//         FileChecksum sum = ChecksumFileInParts(file, size, kind, threads);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/checksum_file.h"

namespace brivox {

// A file is read in parts from this size on, in parts of kPartLength (a
// multiple of 64, so every part but the last is whole pieces): large enough
// that joining costs nothing beside reading, small enough that the threads
// end together.
inline constexpr std::uint64_t kPartsFrom = 8 << 20;
inline constexpr std::uint64_t kPartLength = 2 << 20;
// A file whose first page is not in the page cache comes from the disk: its
// parts are read a MiB at a time, in fewer and larger requests (a virtual
// disk that slowed down after a long read took 383 ms for a GiB in 128 KiB
// reads and 291 ms in 1 MiB reads), on twice the threads, whose reads then
// wait more than they work, so that more are in flight.
inline constexpr std::size_t kDiskPartRead = 1 << 20;

// Whether a file of `size` bytes under `kind` is read in parts on `threads`.
bool IsWorthParts(std::uint64_t size, std::uint16_t kind, unsigned threads);
// The number of parts of a file of `size` bytes, and the length of one.
std::size_t PartCount(std::uint64_t size);
std::uint64_t PartLength(std::uint64_t size, std::size_t part);

// Told the bytes of each read of a part, after it went into the state: Stop
// ends the part unfinished.
using PartHook = std::function<HookAnswer(std::size_t bytes)>;

// Reads part `part` of `file` (`size` bytes) through `buffer` (page-aligned,
// a multiple of 64 bytes) into `state`, up to its empty last piece, not
// finished. False when a read failed or came short (the file was cut), or
// the hook answered Stop.
bool ChecksumPart(HFILE file, std::uint64_t size, std::size_t part, std::uint16_t kind, std::span<std::uint8_t> buffer,
                  CHECKSUMSTATE& state, const PartHook& hook = {});

// The file's checksum text (upper-case hex) from the states of all its parts.
std::string JoinedText(std::span<const CHECKSUMSTATE> parts, std::uint64_t size);

// The whole file on `threads` threads (the caller's among them), each taking
// the next part: Whole with the text, or ReadFailed. Fewer threads are used
// when no more can be started.
FileChecksum ChecksumFileInParts(HFILE file, std::uint64_t size, std::uint16_t kind, unsigned threads);

}  // namespace brivox
