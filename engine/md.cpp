// MD4 (RFC 1320) and the MD5 variant (RFC 1321 with one changed constant).
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/algorithms.h"
#include "engine/digest.h"

namespace brivox {
namespace {

using digest::Block;

// The sixteen message words of a block, least significant byte first.
std::array<std::uint32_t, 16> DecodeBlock(Block block) {
    std::array<std::uint32_t, 16> x{};
    for (std::size_t i = 0; i < 16; ++i)
        x[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8 |
               std::uint32_t{block[4 * i + 2]} << 16 | std::uint32_t{block[4 * i + 3]} << 24;
    return x;
}

// ---- MD4 ----------------------------------------------------------------------
// Three rounds of sixteen operations. Round constants: none, sqrt(2) * 2^30
// (0x5A827999) and sqrt(3) * 2^30 (0x6ED9EBA1).
constexpr std::uint32_t F4(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G4(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); }
constexpr std::uint32_t H4(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }

// ---- MD5 ----------------------------------------------------------------------
constexpr std::uint32_t F5(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G5(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H5(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I5(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The additive constants of the 64 operations: T[i] is the integer part of
// 2^32 * |sin(i + 1)| (i counted from 0, radians), as in RFC 1321, except the
// 35th (T[34], round 3, third operation: message word 11, rotation 16), which
// this MD5 takes as 0x69D96122 in place of the RFC's 0x6D9D6122. Digests of
// "MD5" key files depend on that value, so it must stay.
constexpr std::array<std::uint32_t, 64> md5Constants = {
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
constexpr std::array<std::uint8_t, 64> md5WordOrder = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // round 1: k = i
    1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,  // round 2: k = 5i + 1
    5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,   // round 3: k = 3i + 5
    0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,   // round 4: k = 7i
};
constexpr std::array<std::uint8_t, 16> md5Rotations = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

}  // namespace

void Md4Transform(CHECKSUMSTATE& state, Block block) {
    const auto x = DecodeBlock(block);
    std::uint32_t a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3];

    // Round 1: [abcd k s] a = (a + F(b,c,d) + X[k]) <<< s, words in order.
    constexpr int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; i += 4) {
        a = std::rotl(a + F4(b, c, d) + x[i + 0], r1[0]);
        d = std::rotl(d + F4(a, b, c) + x[i + 1], r1[1]);
        c = std::rotl(c + F4(d, a, b) + x[i + 2], r1[2]);
        b = std::rotl(b + F4(c, d, a) + x[i + 3], r1[3]);
    }
    // Round 2: words by columns (0, 4, 8, 12, 1, 5, ...).
    constexpr int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 4; ++i) {
        a = std::rotl(a + G4(b, c, d) + x[i + 0] + 0x5A827999u, r2[0]);
        d = std::rotl(d + G4(a, b, c) + x[i + 4] + 0x5A827999u, r2[1]);
        c = std::rotl(c + G4(d, a, b) + x[i + 8] + 0x5A827999u, r2[2]);
        b = std::rotl(b + G4(c, d, a) + x[i + 12] + 0x5A827999u, r2[3]);
    }
    // Round 3: words in bit-reversed order (0, 8, 4, 12, 2, 10, ...).
    constexpr int r3[4] = {3, 9, 11, 15};
    constexpr int order3[4] = {0, 2, 1, 3};
    for (int j = 0; j < 4; ++j) {
        const int i = order3[j];
        a = std::rotl(a + H4(b, c, d) + x[i + 0] + 0x6ED9EBA1u, r3[0]);
        d = std::rotl(d + H4(a, b, c) + x[i + 8] + 0x6ED9EBA1u, r3[1]);
        c = std::rotl(c + H4(d, a, b) + x[i + 4] + 0x6ED9EBA1u, r3[2]);
        b = std::rotl(b + H4(c, d, a) + x[i + 12] + 0x6ED9EBA1u, r3[3]);
    }

    state.words[0] += a;
    state.words[1] += b;
    state.words[2] += c;
    state.words[3] += d;
}

void Md5Transform(CHECKSUMSTATE& state, Block block) {
    const auto x = DecodeBlock(block);
    std::uint32_t a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3];

    // Operation i: a = b + ((a + f(b,c,d) + X[k] + T[i]) <<< s), then the
    // roles rotate (a, b, c, d) -> (d, a, b, c).
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f = round == 0 ? F5(b, c, d) : round == 1 ? G5(b, c, d) : round == 2 ? H5(b, c, d) : I5(b, c, d);
        const std::uint32_t sum = a + f + x[md5WordOrder[i]] + md5Constants[i];
        const std::uint32_t next = b + std::rotl(sum, md5Rotations[round * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }

    state.words[0] += a;
    state.words[1] += b;
    state.words[2] += c;
    state.words[3] += d;
}

void UpdateMd4(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) { digest::UpdateDigest<Md4Transform>(state, piece); }
void UpdateMd5(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) { digest::UpdateDigest<Md5Transform>(state, piece); }

}  // namespace brivox
