// SPDX-License-Identifier: MIT
// Eight BLAKE3 chunks at once. This file alone is built for AVX2 (engine's
// CMakeLists): it runs only on a processor that has it (WideForms asks).
#include <immintrin.h>

#include "engine/blake3_wide.h"

namespace brivox::blake3 {
namespace {

struct Ops {
    using V = __m256i;
    static constexpr std::size_t kLanes = 8;
    static V Set1(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static V Load(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    // Rotations by whole bytes are one byte shuffle; the others two shifts.
    template <int n>
    static V Rotr(V x) {
        if constexpr (n == 16) {
            return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3,
                                                           0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
        } else if constexpr (n == 8) {
            return _mm256_shuffle_epi8(x, _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2,
                                                           3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
        } else {
            return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
        }
    }
    // The same word of eight chunks, 1024 bytes apart.
    static V Gather(const std::uint8_t* p) {
        const V index = _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792);
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), index, 4);
    }
};

}  // namespace

void ChunksAvx2(const std::uint8_t* input, std::uint64_t counter, Words8* cvs) {
    wide::Chunks<Ops>(input, counter, cvs);
}

}  // namespace brivox::blake3
