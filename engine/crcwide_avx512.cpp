// SPDX-License-Identifier: MIT
// The 512-bit wide CRC kernel. This file alone is built for AVX-512F,
// PCLMULQDQ and VPCLMULQDQ (engine's CMakeLists): its functions run only on
// a processor that has them.
#include "engine/crcwide_fold.h"

namespace brivox::crcwide {
namespace {

struct Ops {
    using V = __m512i;
    static constexpr std::size_t kLanes = 4;
    static V Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    static V FirstLane(const std::array<std::uint64_t, 2>& q) { return _mm512_zextsi128_si512(Lane(q)); }
    static V Constants(Move m) {
        const auto low = static_cast<long long>(m.low), high = static_cast<long long>(m.high);
        return _mm512_set_epi64(high, low, high, low, high, low, high, low);
    }
    // v's lanes moved by the shift k holds, XORed with w: the three-input
    // logic 0x96 is a XOR b XOR c.
    static V MoveXor(V v, V k, V w) {
        return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(v, k, 0x00), _mm512_clmulepi64_epi128(v, k, 0x11),
                                         w, 0x96);
    }
    // Lanes 0, 1 and 2 moved onto lane 3, by 384, 256 and 128 bits. (The
    // lanes go through memory: GCC 12 warns of an uninitialized value inside
    // its own extract intrinsic.)
    template <class Word, Word kConstant>
    static std::array<std::uint64_t, 2> LastLane(V r) {
        constexpr Move by384 = MoveBy<Word>(kConstant, 384), by256 = MoveBy<Word>(kConstant, 256),
                       by128 = MoveBy<Word>(kConstant, 128);
        alignas(64) std::uint8_t lanes[64];
        _mm512_store_si512(lanes, r);
        const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i)); };
        __m128i t = lane(3);
        t = _mm_xor_si128(t, MoveLane(lane(0), by384));
        t = _mm_xor_si128(t, MoveLane(lane(1), by256));
        t = _mm_xor_si128(t, MoveLane(lane(2), by128));
        return Quadwords(t);
    }
};

}  // namespace

template <class Word, Word kConstant>
std::size_t FoldGroups512(const std::uint8_t* bytes, std::size_t size, const std::array<std::uint64_t, 2>& before,
                          std::array<std::uint64_t, 2>& x) {
    static_assert(kRegisters * 16 * Ops::kLanes == kGroup512);
    return FoldGroups<Ops, Word, kConstant>(bytes, size, before, x);
}

#define BRIVOX_CRC_WIDE_DEFINE(Word, constant)                                                        \
    template std::size_t FoldGroups512<Word, constant>(const std::uint8_t*, std::size_t,              \
                                                       const std::array<std::uint64_t, 2>&, std::array<std::uint64_t, 2>&);
BRIVOX_REFLECTED_CRCS(BRIVOX_CRC_WIDE_DEFINE)
#undef BRIVOX_CRC_WIDE_DEFINE

}  // namespace brivox::crcwide
