// SPDX-License-Identifier: MIT
// The wide CRC folding kernels: a long run of full pieces folded many 128-bit
// lanes at a time, one function per register width, each in a file of its
// own built for its instruction set (crcwide_avx2.cpp: 256-bit registers,
// AVX2 and VPCLMULQDQ; crcwide_avx512.cpp: 512-bit, AVX-512F and
// VPCLMULQDQ). Call one only when the processor runs its set. Private to
// engine/; crcfast.cpp calls them from the Vector256 and Vector512 forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/forms.h"

namespace brivox::crcwide {

// x^e mod P for the generator P of the reflected table constant `constant`
// (a CRC of 16 or 32 bits), laid out for a reflected 64-bit lane: the
// coefficient of x^d in bit 63 - d. A carry-less product of two such lanes
// holds the product times x in reflected 128-bit order (its bit i is the
// coefficient of x^(127 - i)), so the constant that multiplies by x^e is
// x^(e-1) mod P.
template <class Word>
constexpr std::uint64_t FoldConstant(Word constant, int e) {
    constexpr int width = 8 * sizeof(Word);
    // The generator in normal bit order, its x^width term implied.
    std::uint64_t poly = 0;
    for (int i = 0; i < width; ++i)
        if ((static_cast<std::uint64_t>(constant) >> i) & 1) poly |= std::uint64_t{1} << (width - 1 - i);
    std::uint64_t r = 1;  // x^0
    for (int i = 0; i < e - 1; ++i) {
        r <<= 1;
        if ((r >> width) & 1) r ^= poly | (std::uint64_t{1} << width);
    }
    std::uint64_t lane = 0;
    for (int d = 0; d < width; ++d)
        if ((r >> d) & 1) lane |= std::uint64_t{1} << (63 - d);
    return lane;
}

// The pair of constants that moves a 128-bit lane forward by `bits`: its
// first eight bytes A (the low quadword, of higher degree) by x^(bits + 64),
// its last eight B by x^bits. Each product has degree below 64 + the CRC's
// width, so the two XORed stay within 128 bits.
struct Move {
    std::uint64_t low, high;
};
template <class Word>
constexpr Move MoveBy(Word constant, int bits) {
    return {FoldConstant<Word>(constant, bits + 64), FoldConstant<Word>(constant, bits)};
}

// The check on a known entry: x^32 mod P of CRC-32, the register after four
// zero bytes from 1, is the well-known 0x04C11DB7 (its own generator).
static_assert(FoldConstant<std::uint32_t>(0xEDB88320u, 33) == std::uint64_t{0xEDB88320u} << 32);

// Each kernel folds the whole groups at the start of `bytes` (`size`, at
// least one group): 256 bytes for the 256-bit kernel, 512 for the 512-bit.
// `before` (two quadwords, a 128-bit lane) is XORed into the first lane: the
// register or the moved remainder of what came before. `x` receives the
// 128-bit remainder of it all, in the layout of the 128-bit folding
// (crcfast.cpp). Returns the bytes folded.
inline constexpr std::size_t kGroup256 = 256;
inline constexpr std::size_t kGroup512 = 512;

template <class Word, Word kConstant>
std::size_t FoldGroups256(const std::uint8_t* bytes, std::size_t size, const std::array<std::uint64_t, 2>& before,
                          std::array<std::uint64_t, 2>& x);
template <class Word, Word kConstant>
std::size_t FoldGroups512(const std::uint8_t* bytes, std::size_t size, const std::array<std::uint64_t, 2>& before,
                          std::array<std::uint64_t, 2>& x);

// Instantiated in the kernels' files for the six constants of the kinds.
#define BRIVOX_CRC_WIDE_DECLARE(Word, constant)                                                                  \
    extern template std::size_t FoldGroups256<Word, constant>(const std::uint8_t*, std::size_t,                  \
                                                              const std::array<std::uint64_t, 2>&,                \
                                                              std::array<std::uint64_t, 2>&);                     \
    extern template std::size_t FoldGroups512<Word, constant>(const std::uint8_t*, std::size_t,                  \
                                                              const std::array<std::uint64_t, 2>&,                \
                                                              std::array<std::uint64_t, 2>&);
BRIVOX_REFLECTED_CRCS(BRIVOX_CRC_WIDE_DECLARE)
#undef BRIVOX_CRC_WIDE_DECLARE

}  // namespace brivox::crcwide
