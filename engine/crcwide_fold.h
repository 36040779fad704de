// SPDX-License-Identifier: MIT
// The body of both wide CRC kernels (crcwide.h), over the register
// operations `Ops` of one width: kLanes 128-bit lanes a register. Included
// only by the kernels' files, each built for its instruction set.
//
// The group is eight registers, each folded forward over the whole group per
// step: eight chains one product and two XORs long run side by side, and
// each 128-bit lane costs two carry-less products. At the end the registers
// fold onto the last one register at a time, and its lanes onto its last
// lane (Ops::LastLane), which is the remainder of the run.
#pragma once

#include <immintrin.h>

#include "engine/crcwide.h"

namespace brivox::crcwide {

inline __m128i Lane(const std::array<std::uint64_t, 2>& q) {
    return _mm_set_epi64x(static_cast<long long>(q[1]), static_cast<long long>(q[0]));
}

inline std::array<std::uint64_t, 2> Quadwords(__m128i v) {
    std::array<std::uint64_t, 2> q;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.data()), v);
    return q;
}

// One 128-bit lane moved forward by the shift of `m`.
inline __m128i MoveLane(__m128i v, Move m) {
    const __m128i k = Lane({m.low, m.high});
    return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), _mm_clmulepi64_si128(v, k, 0x11));
}

inline constexpr std::size_t kRegisters = 8;

template <class Ops, class Word, Word kConstant>
std::size_t FoldGroups(const std::uint8_t* bytes, std::size_t size, const std::array<std::uint64_t, 2>& before,
                       std::array<std::uint64_t, 2>& x) {
    using V = typename Ops::V;
    constexpr std::size_t registerBytes = 16 * Ops::kLanes;
    constexpr std::size_t groupBytes = kRegisters * registerBytes;
    constexpr Move group = MoveBy<Word>(kConstant, 8 * static_cast<int>(groupBytes));
    constexpr Move oneRegister = MoveBy<Word>(kConstant, 8 * static_cast<int>(registerBytes));
    const std::size_t folded = size - size % groupBytes;
    V acc[kRegisters];
    for (std::size_t i = 0; i < kRegisters; ++i) acc[i] = Ops::Load(bytes + registerBytes * i);
    acc[0] = Ops::Xor(acc[0], Ops::FirstLane(before));
    const V byGroup = Ops::Constants(group);
    for (std::size_t at = groupBytes; at < folded; at += groupBytes)
        for (std::size_t i = 0; i < kRegisters; ++i)
            acc[i] = Ops::MoveXor(acc[i], byGroup, Ops::Load(bytes + at + registerBytes * i));
    const V byRegister = Ops::Constants(oneRegister);
    V r = acc[0];
    for (std::size_t i = 1; i < kRegisters; ++i) r = Ops::MoveXor(r, byRegister, acc[i]);
    x = Ops::template LastLane<Word, kConstant>(r);
    return folded;
}

}  // namespace brivox::crcwide
