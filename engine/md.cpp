// SPDX-License-Identifier: MIT
// MD4 (RFC 1320) and the MD5 variant (RFC 1321 with one changed constant).
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/algorithms.h"
#include "engine/digest.h"

namespace brivox {
namespace {

using digest::Block;
using digest::md5Constants;
using digest::md5Rotations;
using digest::md5WordOrder;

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
