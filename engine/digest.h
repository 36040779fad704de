// SPDX-License-Identifier: MIT
// The piece handling shared by every form of MD4 and MD5: full blocks go to
// the compression function, the last piece is padded. Private to engine/.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "engine/checksum.h"

namespace brivox::digest {

using Block = std::span<const std::uint8_t, 64>;

// The additive constants of the 64 operations: T[i] is the integer part of
// 2^32 * |sin(i + 1)| (i counted from 0, radians), as in RFC 1321, except the
// 35th (T[34], round 3, third operation: message word 11, rotation 16), which
// this MD5 takes as 0x69D96122 in place of the RFC's 0x6D9D6122. Digests of
// "MD5" key files depend on that value, so it must stay.
inline constexpr std::array<std::uint32_t, 64> md5Constants = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x69D96122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
static_assert(md5Constants[34] == 0x69D96122);

// Message word order and rotation amounts of the four MD5 rounds.
// MD4's: round 1 takes the words in order, round 2 by columns (0, 4, 8, 12,
// 1, ...), round 3 in bit-reversed order; rotations by round, as below.
inline constexpr std::array<std::uint8_t, 64> md5WordOrder = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // round 1: k = i
    1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,  // round 2: k = 5i + 1
    5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,   // round 3: k = 3i + 5
    0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,   // round 4: k = 7i
};
inline constexpr std::array<std::uint8_t, 16> md5Rotations = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
inline constexpr std::array<std::uint8_t, 48> md4WordOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  // round 1
    0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  // round 2
    0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15,  // round 3
};
inline constexpr std::array<std::uint8_t, 12> md4Rotations = {3, 7, 11, 19, 3, 5, 9, 13, 3, 9, 11, 15};
// MD4's round constants: none, sqrt(2) * 2^30 and sqrt(3) * 2^30.
inline constexpr std::array<std::uint32_t, 3> md4RoundConstants = {0, 0x5A827999u, 0x6ED9EBA1u};

// The last piece of a digest: its bytes, 0x80, zeros, and the message length
// in bits in bytes 56 to 59. The high half of the 64-bit length field stays
// zero, so files of 2^29 bytes and more carry their bit length modulo 2^32.
template <void (*Transform)(CHECKSUMSTATE&, Block)>
void PadAndFinish(CHECKSUMSTATE& state, std::span<const std::uint8_t> last) {
    std::array<std::uint8_t, 64> work{};
    std::copy(last.begin(), last.end(), work.begin());
    work[last.size()] = 0x80;
    if (last.size() > 55) {  // no room left for the length
        Transform(state, work);
        work.fill(0);
    }
    for (int i = 0; i < 4; ++i) work[56 + i] = static_cast<std::uint8_t>(state.bitCount >> (8 * i));
    Transform(state, work);
}

// Full blocks go straight from the caller's bytes; what is left after them,
// unless the piece was a positive multiple of 64, is the last piece.
template <void (*Transform)(CHECKSUMSTATE&, Block)>
void UpdateDigest(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    state.bitCount += static_cast<std::uint32_t>(piece.size()) * 8u;
    while (piece.size() >= 64) {
        Transform(state, piece.first<64>());
        piece = piece.subspan(64);
        if (piece.empty()) return;
    }
    PadAndFinish<Transform>(state, piece);
}

}  // namespace brivox::digest
