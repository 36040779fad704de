// SPDX-License-Identifier: MIT
// The algorithms behind the twelve kinds: the reflected table CRCs, the
// additive sums, MD4 and the MD5 variant. Each kind's update routine has the
// shape of UpdateRoutine (checksum.h) and is reached through UpdateChecksum;
// they are declared here for tests and benchmarks, and so that a faster
// routine for one kind can be put beside the portable one and checked
// against it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/checksum.h"

namespace brivox {

// ---- Reflected table CRCs ---------------------------------------------------
// The register shifts right and the bytes enter at its low end, least
// significant bit first. `constant` is the generator polynomial with its bits
// reversed (0xA001 for x^16 + x^15 + x^2 + 1, written 0x8005). Entry i is the
// register after eight shift steps starting from i: each step shifts right by
// one and, when the bit shifted out was 1, XORs in the constant. A byte b then
// advances the register c by
//     c = (c >> 8) ^ table[(c ^ b) & 0xFF].
using Crc16Table = std::array<std::uint16_t, 256>;
using Crc32Table = std::array<std::uint32_t, 256>;

template <class Word>
constexpr std::array<Word, 256> BuildCrcTable(Word constant) {
    std::array<Word, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        Word v = static_cast<Word>(i);
        for (int step = 0; step < 8; ++step)
            v = (v & 1) ? static_cast<Word>((v >> 1) ^ constant) : static_cast<Word>(v >> 1);
        table[i] = v;
    }
    return table;
}
constexpr Crc16Table BuildCrc16Table(std::uint16_t constant) { return BuildCrcTable(constant); }
constexpr Crc32Table BuildCrc32Table(std::uint32_t constant) { return BuildCrcTable(constant); }

// The tables of the kinds, built at compile time (crc.cpp says which kind
// uses which).
extern const Crc16Table crc16TableA001;
extern const Crc16Table crc16TableC002;
extern const Crc16Table crc16Table8408;
extern const Crc16Table crc16Table8810;
extern const Crc16Table crc16Table8000;
extern const Crc32Table crc32TableEDB88320;

// Advance a register over `bytes` with a table. These are the kernels; the
// update routines below apply them to a state.
std::uint16_t Crc16Bytes(const Crc16Table& table, std::uint16_t crc, std::span<const std::uint8_t> bytes);
std::uint32_t Crc32Bytes(const Crc32Table& table, std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The 16-bit CRC kinds (0, 1, 2, 3, 7) with the table of the state's kind
// (kinds.h), on the low 16 bits of words[0].
void UpdateCrc16(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
// The 32-bit CRC kinds (4, 5) on words[0].
void UpdateCrc32(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// ---- Additive sums (kinds 10, 11, 12) ----------------------------------------
// Adds every byte to words[0] as a signed 8-bit value (0xFF adds -1), modulo
// 2^32. The three kinds differ only in how many bits FormatChecksum shows.
void UpdateSum(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// ---- MD4 and the MD5 variant (kinds 8, 9) -------------------------------------
// A piece whose length is a positive multiple of 64 is transformed straight
// from the caller's bytes and is never the last one. Any other piece (0 to 63
// bytes after its full blocks) is the last: it is padded with 0x80, zeros and
// bitCount (least significant byte first in bytes 56 to 59, bytes 60 to 63
// zero) and transformed once, or twice when 56 or more bytes are left.
void UpdateMd4(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
void UpdateMd5(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// The compression functions on words[0..3]: MD4 exactly as RFC 1320; MD5 as
// RFC 1321 except that its 35th operation adds 0x69D96122 (the RFC: 0x6D9D6122).
void Md4Transform(CHECKSUMSTATE& state, std::span<const std::uint8_t, 64> block);
void Md5Transform(CHECKSUMSTATE& state, std::span<const std::uint8_t, 64> block);

}  // namespace brivox
