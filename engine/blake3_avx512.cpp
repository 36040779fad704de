// SPDX-License-Identifier: MIT
// Sixteen BLAKE3 chunks at once. This file alone is built for AVX-512
// (engine's CMakeLists): it runs only on a processor that has it (WideForms
// asks).
#include <immintrin.h>

#include "engine/blake3_wide.h"

// GCC 12 takes the intrinsics' own "undefined" start values (of the
// rotation and the gather) for uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace brivox::blake3 {
namespace {

struct Ops {
    using V = __m512i;
    static constexpr std::size_t kLanes = 16;
    static V Set1(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static V Load(const std::uint32_t* p) { return _mm512_load_si512(p); }
    static void Store(std::uint32_t* p, V v) { _mm512_store_si512(p, v); }
    static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    template <int n>
    static V Rotr(V x) {
        return _mm512_ror_epi32(x, n);
    }
    // The same word of sixteen chunks, 1024 bytes apart.
    static V Gather(const std::uint8_t* p) {
        const V index =
            _mm512_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840);
        return _mm512_i32gather_epi32(index, p, 4);
    }
};

}  // namespace

void ChunksAvx512(const std::uint8_t* input, std::uint64_t counter, Words8* cvs) {
    wide::Chunks<Ops>(input, counter, cvs);
}

}  // namespace brivox::blake3

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
