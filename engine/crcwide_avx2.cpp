// SPDX-License-Identifier: MIT
// The 256-bit wide CRC kernel. This file alone is built for AVX2, PCLMULQDQ
// and VPCLMULQDQ (engine's CMakeLists): its functions run only on a
// processor that has them.
#include "engine/crcwide_fold.h"

namespace brivox::crcwide {
namespace {

struct Ops {
    using V = __m256i;
    static constexpr std::size_t kLanes = 2;
    static V Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V FirstLane(const std::array<std::uint64_t, 2>& q) { return _mm256_zextsi128_si256(Lane(q)); }
    static V Constants(Move m) {
        const auto low = static_cast<long long>(m.low), high = static_cast<long long>(m.high);
        return _mm256_set_epi64x(high, low, high, low);
    }
    // v's lanes moved by the shift k holds, XORed with w.
    static V MoveXor(V v, V k, V w) {
        return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(v, k, 0x00), _mm256_clmulepi64_epi128(v, k, 0x11)), w);
    }
    // The first lane moved onto the second.
    template <class Word, Word kConstant>
    static std::array<std::uint64_t, 2> LastLane(V r) {
        constexpr Move by128 = MoveBy<Word>(kConstant, 128);
        const __m128i first = MoveLane(_mm256_castsi256_si128(r), by128);
        return Quadwords(_mm_xor_si128(first, _mm256_extracti128_si256(r, 1)));
    }
};

}  // namespace

template <class Word, Word kConstant>
std::size_t FoldGroups256(const std::uint8_t* bytes, std::size_t size, const std::array<std::uint64_t, 2>& before,
                          std::array<std::uint64_t, 2>& x) {
    static_assert(kRegisters * 16 * Ops::kLanes == kGroup256);
    return FoldGroups<Ops, Word, kConstant>(bytes, size, before, x);
}

#define BRIVOX_CRC_WIDE_DEFINE(Word, constant)                                                        \
    template std::size_t FoldGroups256<Word, constant>(const std::uint8_t*, std::size_t,              \
                                                       const std::array<std::uint64_t, 2>&, std::array<std::uint64_t, 2>&);
BRIVOX_REFLECTED_CRCS(BRIVOX_CRC_WIDE_DEFINE)
#undef BRIVOX_CRC_WIDE_DEFINE

}  // namespace brivox::crcwide
