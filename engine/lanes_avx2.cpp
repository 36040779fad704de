// SPDX-License-Identifier: MIT
// The 8-lane kernels. This file alone is built for AVX2 (engine's
// CMakeLists): its functions run only on a processor that has it. AVX2 has
// no three-input logic and no rotation, so Select, Majority and Rotl are
// spelled out.
#include <immintrin.h>

#include "engine/lanes_rounds.h"

namespace brivox::lanes {

namespace {
struct Ops {
    using V = __m256i;
    static inline V Load(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
    static inline void Store(std::uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
    static inline V Set1(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static inline V Select(V m, V x, V y) {
        return _mm256_xor_si256(y, _mm256_and_si256(m, _mm256_xor_si256(x, y)));
    }
    static inline V Majority(V a, V b, V c) {
        return _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
    }
    static inline V Xor3(V a, V b, V c) { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
    static inline V I(V b, V c, V d) {
        return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
    }
    template <int s>
    static inline V Rotl(V x) {
        return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
    }
    // Eight rows of eight words transposed: pairs of rows interleave by
    // words, then by word pairs, and the 128-bit halves are paired last.
    static inline void Transpose8(const V (&r)[8], V* x) {
        V t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
        }
        for (int g = 0; g < 8; g += 4) {
            u[g] = _mm256_unpacklo_epi64(t[g], t[g + 2]);
            u[g + 1] = _mm256_unpackhi_epi64(t[g], t[g + 2]);
            u[g + 2] = _mm256_unpacklo_epi64(t[g + 1], t[g + 3]);
            u[g + 3] = _mm256_unpackhi_epi64(t[g + 1], t[g + 3]);
        }
        for (int m = 0; m < 4; ++m) {
            x[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
            x[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
        }
    }
    // The sixteen message words of every lane's block at `offset`: each
    // block's halves (words 0 to 7, 8 to 15) as rows, transposed.
    static inline void LoadWords(const std::uint8_t* const* p, std::size_t offset, V (&x)[16]) {
        V low[8], high[8];
        for (int j = 0; j < 8; ++j) {
            low[j] = _mm256_loadu_si256(reinterpret_cast<const V*>(p[j] + offset));
            high[j] = _mm256_loadu_si256(reinterpret_cast<const V*>(p[j] + offset + 32));
        }
        Transpose8(low, x);
        Transpose8(high, x + 8);
    }
};

}  // namespace

void Md4Avx2(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count) {
    LaneBlocks<Ops, false>(words, blocks, count);
}
void Md5Avx2(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count) {
    LaneBlocks<Ops, true>(words, blocks, count);
}

}  // namespace brivox::lanes
