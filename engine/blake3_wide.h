// SPDX-License-Identifier: MIT
// Whole BLAKE3 chunks side by side, one chunk per 32-bit lane of a vector:
// the rounds written once over the vector operations `Ops` that each
// instruction set's file (blake3_avx2.cpp, blake3_avx512.cpp) supplies and
// builds for its own set. Private to engine/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/blake3.h"

namespace brivox::blake3::wide {

// Ops: V (the vector type), kLanes, Set1, Load (from kLanes words), Store,
// Add, Xor, Rotr<16/12/8/7>, and Gather (word w of block b of every lane's
// chunk: the 32-bit word at byte b * 64 + w * 4 of each chunk).
template <class Ops>
inline void G(typename Ops::V* s, int a, int b, int c, int d, typename Ops::V x, typename Ops::V y) {
    s[a] = Ops::Add(Ops::Add(s[a], s[b]), x);
    s[d] = Ops::template Rotr<16>(Ops::Xor(s[d], s[a]));
    s[c] = Ops::Add(s[c], s[d]);
    s[b] = Ops::template Rotr<12>(Ops::Xor(s[b], s[c]));
    s[a] = Ops::Add(Ops::Add(s[a], s[b]), y);
    s[d] = Ops::template Rotr<8>(Ops::Xor(s[d], s[a]));
    s[c] = Ops::Add(s[c], s[d]);
    s[b] = Ops::template Rotr<7>(Ops::Xor(s[b], s[c]));
}

template <class Ops>
inline void Rounds(typename Ops::V* s, const typename Ops::V* m) {
    for (const auto& o : kSchedule) {
        G<Ops>(s, 0, 4, 8, 12, m[o[0]], m[o[1]]);
        G<Ops>(s, 1, 5, 9, 13, m[o[2]], m[o[3]]);
        G<Ops>(s, 2, 6, 10, 14, m[o[4]], m[o[5]]);
        G<Ops>(s, 3, 7, 11, 15, m[o[6]], m[o[7]]);
        G<Ops>(s, 0, 5, 10, 15, m[o[8]], m[o[9]]);
        G<Ops>(s, 1, 6, 11, 12, m[o[10]], m[o[11]]);
        G<Ops>(s, 2, 7, 8, 13, m[o[12]], m[o[13]]);
        G<Ops>(s, 3, 4, 9, 14, m[o[14]], m[o[15]]);
    }
}

// The chaining values of Ops::kLanes chunks from `input`, numbered from
// `counter`.
template <class Ops>
inline void Chunks(const std::uint8_t* input, std::uint64_t counter, Words8* cvs) {
    using V = typename Ops::V;
    constexpr std::size_t n = Ops::kLanes;
    alignas(64) std::uint32_t low[n], high[n];
    for (std::size_t l = 0; l < n; ++l) {
        low[l] = static_cast<std::uint32_t>(counter + l);
        high[l] = static_cast<std::uint32_t>((counter + l) >> 32);
    }
    const V counterLow = Ops::Load(low), counterHigh = Ops::Load(high);
    V h[8];
    for (std::size_t i = 0; i < 8; ++i) h[i] = Ops::Set1(kIv[i]);
    for (std::size_t b = 0; b < kChunkLength / kBlockLength; ++b) {
        V m[16];
        for (std::size_t w = 0; w < 16; ++w) m[w] = Ops::Gather(input + b * kBlockLength + w * 4);
        const std::uint32_t flags = (b == 0 ? kChunkStart : 0) | (b == 15 ? kChunkEnd : 0);
        V s[16] = {h[0],  h[1],  h[2],  h[3],  h[4],  h[5],  h[6],  h[7], Ops::Set1(kIv[0]), Ops::Set1(kIv[1]),
                   Ops::Set1(kIv[2]), Ops::Set1(kIv[3]), counterLow, counterHigh, Ops::Set1(kBlockLength),
                   Ops::Set1(flags)};
        Rounds<Ops>(s, m);
        for (std::size_t i = 0; i < 8; ++i) h[i] = Ops::Xor(s[i], s[i + 8]);
    }
    alignas(64) std::uint32_t out[8][n];
    for (std::size_t i = 0; i < 8; ++i) Ops::Store(out[i], h[i]);
    for (std::size_t l = 0; l < n; ++l)
        for (std::size_t i = 0; i < 8; ++i) cvs[l][i] = out[i][l];
}

}  // namespace brivox::blake3::wide
