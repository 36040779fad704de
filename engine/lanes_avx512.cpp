// SPDX-License-Identifier: MIT
// The 16-lane kernels. This file alone is built for AVX-512 (engine's
// CMakeLists): its functions run only on a processor that has it.
#include <immintrin.h>

#include "engine/lanes_rounds.h"

namespace brivox::lanes {

// The round functions are one ternary-logic instruction each; its immediate is
// the function's truth table over the inputs 0xF0, 0xCC, 0xAA.
// GCC 12 takes the intrinsics' own "undefined" start values for uninitialised
// reads; they are not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace {
struct Ops {
    using V = __m512i;
    static inline V Load(const std::uint32_t* p) { return _mm512_load_si512(p); }
    static inline void Store(std::uint32_t* p, V v) { _mm512_store_si512(p, v); }
    static inline V Set1(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static inline V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static inline V Select(V m, V x, V y) { return _mm512_ternarylogic_epi32(m, x, y, 0xCA); }
    static inline V Majority(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0xE8); }
    static inline V Xor3(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }
    static inline V I(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
    template <int s>
    static inline V Rotl(V x) {
        return _mm512_rol_epi32(x, s);
    }
    // The sixteen message words of every lane's block at `offset`: one load
    // per lane, transposed so that x[k] holds word k of every lane. Pairs of
    // rows interleave by words, then by word pairs; that leaves, in each
    // 128-bit quarter q of u[4g + m], word 4q + m of rows 4g to 4g + 3, and
    // two rounds of quarter shuffles gather each word's four quarters.
    static inline void LoadWords(const std::uint8_t* const* p, std::size_t offset, V (&x)[16]) {
        V t[16];
        for (int i = 0; i < 16; i += 2) {
            const V a = _mm512_loadu_si512(p[i] + offset);
            const V b = _mm512_loadu_si512(p[i + 1] + offset);
            t[i] = _mm512_unpacklo_epi32(a, b);
            t[i + 1] = _mm512_unpackhi_epi32(a, b);
        }
        V u[16];
        for (int g = 0; g < 16; g += 4) {
            u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
            u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
            u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
            u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
        }
        for (int m = 0; m < 4; ++m) {
            const V v0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
            const V v1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
            const V v2 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
            const V v3 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
            x[m] = _mm512_shuffle_i32x4(v0, v2, 0x88);
            x[4 + m] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
            x[8 + m] = _mm512_shuffle_i32x4(v1, v3, 0x88);
            x[12 + m] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
        }
    }
};

}  // namespace

void Md4Avx512(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count) {
    LaneBlocks<Ops, false>(words, blocks, count);
}
void Md5Avx512(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count) {
    LaneBlocks<Ops, true>(words, blocks, count);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif


}  // namespace brivox::lanes
