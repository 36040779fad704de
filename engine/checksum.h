// SPDX-License-Identifier: MIT
// The checksum engine's front: the selection of an algorithm kind, the
// running state of one checksum and its rendering as hexadecimal text.
//
// One file's checksum, under the kind in force:
//
//     SelectMethod(kind);              // once per run, or per method line
//     CHECKSUMSTATE state;
//     InitChecksum(state);
//     for each piece: UpdateChecksum(state, piece);   // 64-byte pieces, then
//                                                     // one last of 0 to 63
//     FinishChecksum(state);
//     ChecksumText text;
//     std::string_view hex = FormatChecksum(state, text);  // lower case
//
// The selection is global and stays in force until the next SelectMethod; a
// state remembers the kind it was initialised under (the kind table, kinds.h,
// says what each kind does). Nothing here allocates or fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/methods.h"
#include "engine/standard.h"

namespace brivox {

// The running state of one checksum. For the sums and CRCs words[0] is the
// accumulator and words[1..3] stay 0 (the CRC-16 kinds use only its low 16
// bits); between full pieces the vector form of the CRCs may hold the file so
// far unreduced in all four words, marked by `unreduced` (forms.h), and the
// last piece (or FinishChecksum) turns it back into the register. For MD4 and
// MD5 the words are the chaining values A, B, C, D and bitCount counts the
// message bits fed, modulo 2^32. The standard kinds (13 to 18) keep their
// state and digest in `standard` and leave the words alone.
//
// InitChecksum records the kind and the form of its update routine in the
// state, so that the state is fed and finished by them whatever is selected
// afterwards: states of different kinds may be computed side by side.
inline constexpr std::uint16_t kNoKind = 0xFFFF;  // a state no selection initialised
struct CHECKSUMSTATE {
    std::int16_t width = 0;  // 8, 16, 32, 128, 160, 256 or 512; 0 when no kind was selected
    std::uint32_t bitCount = 0;
    std::array<std::uint32_t, 4> words{};
    std::uint16_t kind = kNoKind;  // the algorithm kind, set by InitChecksum
    std::uint8_t form = 0;         // the form of its update routine (forms.h)
    bool unreduced = false;        // a folded CRC holds its remainder in words
    StandardStateBox standard{};   // the standard kinds' state; empty for the others
};

// Room for the longest text, 128 digits (SHA-512), and its terminating NUL.
using ChecksumText = std::array<char, 129>;

// The update routine of a kind: feeds one piece of the file into the state.
using UpdateRoutine = void (*)(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// The algorithm kind of the method selected in the main window's method box,
// given the box's current selection (CB_GETCURSEL). No selection (-1), or any
// index outside the list, answers for method 0, "Checksum 8".
std::uint16_t KindOfMethod(int selectedIndex);

// Makes `kind` the one in force. Kind 6 and kinds above 18 select KIND_CRC16.
// The CRC tables are compile-time constants, so selecting cannot fail.
void SelectMethod(std::uint16_t kind);

// The selection in force: kind, its width in bits, its update routine. Before
// the first SelectMethod: 0, 0 and no routine.
std::uint16_t CurrentKind();
std::int16_t CurrentWidth();

// Starts a checksum under the kind in force.
void InitChecksum(CHECKSUMSTATE& state);
// Starts a checksum under `kind` (6 and kinds above 18 give KIND_CRC16), in
// the best form allowed, without touching the selection: for callers that
// compute several files at once, possibly on several threads.
void InitChecksum(CHECKSUMSTATE& state, std::uint16_t kind);

// Feeds one piece, or a run of whole pieces, under the state's kind. Pieces
// come in file order: full pieces of 64 bytes, possibly several in one call
// (a run, any multiple of 64 bytes), then exactly one last piece of 0 to 63
// bytes (also when it is empty: MD4 and MD5 pad there). Every kind gives the
// same result however its full pieces are grouped into runs. Does nothing to
// a state initialised before the first SelectMethod.
void UpdateChecksum(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// ---- Runs of zeros ------------------------------------------------------------------
// A hole of a sparse file reads as zeros; these feed such a run without
// reading it. Zeros to feed from: kZeroBlock bytes, aligned to a page.
inline constexpr std::size_t kZeroBlock = 64 * 1024;
std::span<const std::uint8_t> ZeroBlock();
// Whether `kind` computes a run of zeros without going over its bytes: a CRC
// carries its register over them (times x^(8n) modulo its generator), and a
// sum adds nothing. The digests go over them in memory.
bool ComputesZeroRuns(std::uint16_t kind);
// Feeds `count` zero bytes (a multiple of 64: whole pieces) with the result
// UpdateChecksum would give them: at once for the kinds above, from
// ZeroBlock for the others.
void UpdateChecksumZeros(CHECKSUMSTATE& state, std::uint64_t count);

// Ends a checksum after its last piece (the final complement of
// KIND_CRC32_INVERTED, the root of joined BLAKE3 parts; nothing for the
// other kinds).
void FinishChecksum(CHECKSUMSTATE& state);

// ---- One file in parts ------------------------------------------------------------
// The CRCs and the sums of a file can be computed in consecutive parts, on
// several threads, and joined: a sum is the sum of the parts' sums, and a
// CRC register is linear in the register and the bytes, so the register
// after A then B is the register after A carried over |B| zero bytes, XOR
// the register of B alone from zero. BLAKE3 is a tree over 1024-byte chunks:
// a part whose length is a power of two of chunks, starting at a multiple
// of that length, is one subtree, and joining puts the subtrees together.
// MD4, MD5 and the other standard kinds cannot be joined.
//
//     InitChecksumOfPartAt(parts[i], kind, offset of part i);
//     feed part i: its whole pieces, then an empty last piece
//     for i > 0: JoinPart(parts[0], parts[i], length of part i);
//     FinishChecksum(parts[0]);          // the file's checksum
//
// Whether files of `kind` can be computed in parts.
bool CanJoinParts(std::uint16_t kind);
// Starts the state of one part: the first part as InitChecksum(state, kind)
// does; a later part from a zero register (a CRC) or a zero sum.
void InitChecksumOfPart(CHECKSUMSTATE& state, std::uint16_t kind, bool first);
// The same for the part that begins `offset` bytes into its file; for
// BLAKE3 every part but the last is as long as the others, a power of two
// of 1024-byte chunks, and the offset a multiple of that length.
void InitChecksumOfPartAt(CHECKSUMSTATE& state, std::uint16_t kind, std::uint64_t offset);
// Appends the part that follows `whole`: `part`, `partLength` bytes long.
// Both were fed up to an empty last piece and neither is finished.
void JoinPart(CHECKSUMSTATE& whole, const CHECKSUMSTATE& part, std::uint64_t partLength);

// Writes the checksum into `text` as lower-case hex, NUL-terminated, by the
// state's width: 2, 4, 8 or 32 digits (for 128 bits, the bytes of words[0] to
// words[3], each word least significant byte first). A standard kind writes
// its digest's bytes in order, as its published form prints them (XXH3-128:
// 32 digits, high half first; BLAKE3: 64). Answers the digits. A state of any
// other width, one still unreduced, or a standard one before its last piece,
// gives the empty text.
std::string_view FormatChecksum(const CHECKSUMSTATE& state, ChecksumText& text);

}  // namespace brivox
