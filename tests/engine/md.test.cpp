// SPDX-License-Identifier: MIT
// MD4 and the MD5 variant against a one-shot reference written from the RFC
// descriptions, at lengths on both sides of every padding boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/algorithms.h"
#include "engine/checksum.h"

namespace brivox {
namespace {

// ---- Reference: whole message in memory, padded the textbook way ----------

std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

std::vector<std::uint8_t> Padded(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> m(message.begin(), message.end());
    const std::uint64_t bits = std::uint64_t{message.size()} * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 0; i < 8; ++i) m.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return m;
}

std::uint32_t Word(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }

std::string Hex(const std::uint32_t (&h)[4]) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint32_t w : h)
        for (int i = 0; i < 4; ++i) {
            out += digits[(w >> (8 * i + 4)) & 0xF];
            out += digits[(w >> (8 * i)) & 0xF];
        }
    return out;
}

std::string ReferenceMd4(std::span<const std::uint8_t> message) {
    // Each round as a list of (word, shift), operations applied to a, d, c, b in turn.
    static const int order[3][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                     {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                     {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}};
    static const int shifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
    static const std::uint32_t adds[3] = {0, 0x5A827999, 0x6ED9EBA1};
    std::uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    const auto m = Padded(message);
    for (std::size_t off = 0; off < m.size(); off += 64) {
        std::uint32_t v[4] = {h[0], h[1], h[2], h[3]};  // a, b, c, d
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 16; ++j) {
                int t = (4 - j % 4) % 4;  // target: a, d, c, b
                std::uint32_t x = v[(t + 1) % 4], y = v[(t + 2) % 4], z = v[(t + 3) % 4];
                std::uint32_t f = r == 0 ? (x & y) | (~x & z) : r == 1 ? (x & y) | (x & z) | (y & z) : x ^ y ^ z;
                v[t] = Rotl(v[t] + f + Word(&m[off + 4 * order[r][j]]) + adds[r], shifts[r][j % 4]);
            }
        for (int i = 0; i < 4; ++i) h[i] += v[i];
    }
    return Hex(h);
}

// MD5 with the additive constant of operation 35 given: 0x6D9D6122 is RFC
// 1321, 0x69D96122 the program's variant. The other constants come from the
// sine, as the RFC defines them.
std::string ReferenceMd5(std::span<const std::uint8_t> message, std::uint32_t constant35) {
    std::uint32_t t[64];
    for (int i = 0; i < 64; ++i) t[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    t[34] = constant35;
    static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    const auto m = Padded(message);
    for (std::size_t off = 0; off < m.size(); off += 64) {
        std::uint32_t v[4] = {h[0], h[1], h[2], h[3]};
        for (int i = 0; i < 64; ++i) {
            int r = i / 16, k = 0;
            int t0 = (4 - i % 4) % 4;
            std::uint32_t x = v[(t0 + 1) % 4], y = v[(t0 + 2) % 4], z = v[(t0 + 3) % 4];
            std::uint32_t f = 0;
            switch (r) {
                case 0: f = (x & y) | (~x & z); k = i; break;
                case 1: f = (x & z) | (y & ~z); k = (5 * i + 1) % 16; break;
                case 2: f = x ^ y ^ z; k = (3 * i + 5) % 16; break;
                default: f = y ^ (x | ~z); k = (7 * i) % 16; break;
            }
            v[t0] = x + Rotl(v[t0] + f + Word(&m[off + 4 * k]) + t[i], shifts[r][i % 4]);
        }
        for (int i = 0; i < 4; ++i) h[i] += v[i];
    }
    return Hex(h);
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- Engine ---------------------------------------------------------------

// The engine's digest with the bytes cut into pieces of `pieceSize` (a
// multiple of 64), then the rest, then an empty last piece where needed.
std::string EngineDigest(std::uint16_t kind, std::span<const std::uint8_t> bytes, std::size_t pieceSize = 64) {
    SelectMethod(kind);
    CHECKSUMSTATE state;
    InitChecksum(state);
    while (bytes.size() >= pieceSize) {
        UpdateChecksum(state, bytes.first(pieceSize));
        bytes = bytes.subspan(pieceSize);
    }
    UpdateChecksum(state, bytes);
    // A rest that is a positive multiple of 64 is not the last piece either.
    if (!bytes.empty() && bytes.size() % 64 == 0) UpdateChecksum(state, {});
    FinishChecksum(state);
    ChecksumText text;
    return std::string(FormatChecksum(state, text));
}

TEST(Digest, ReferenceAgreesWithPublishedVectors) {
    // RFC 1320 appendix A.5 and RFC 1321 appendix A.5: these vouch for the
    // reference, which then vouches for the engine below.
    const std::string eighty = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const std::pair<std::string, std::string> md4[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {eighty, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [input, digest] : md4) {
        EXPECT_EQ(ReferenceMd4(Bytes(input)), digest) << input;
        EXPECT_EQ(EngineDigest(KIND_MD4, Bytes(input)), digest) << input;
    }
    const std::pair<std::string, std::string> md5[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"123456789", "25f9e794323b453885f5181f1b624d0b"},
        {eighty, "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : md5) EXPECT_EQ(ReferenceMd5(Bytes(input), 0x6D9D6122), digest) << input;
}

TEST(Digest, VariantMd5DiffersFromRfcOnlyByItsConstant) {
    const std::pair<std::string, std::string> variant[] = {
        {"", "ddd49ab4bfd77b8bcab8ed5fe3136d5b"},
        {"abc", "acffcca3604d51008a1c00e17da5a9fe"},
        {"123456789", "c958e708c8e94e3a093cfa23771069b9"},
        {std::string(55, 'a'), "4a533cb3a8c3843f253f0e7b37348087"},
        {std::string(56, 'a'), "058b87515fa55412800efab6a8424bfa"},
        {std::string(63, 'a'), "89963c05e7bf7d45160d828a2b8ec70e"},
        {std::string(64, 'a'), "d301fb84c5ca2a47aee8dd3c450006b7"},
        {std::string(65, 'a'), "621fd468888e0ff61bb21a79626c5307"},
    };
    for (const auto& [input, digest] : variant) {
        EXPECT_EQ(ReferenceMd5(Bytes(input), 0x69D96122), digest) << input.size();
        EXPECT_EQ(EngineDigest(KIND_MD5, Bytes(input)), digest) << input.size();
    }
    const std::pair<std::string, std::string> md4[] = {
        {std::string(55, 'a'), "c889c81dd86c4d2e025778944ea02881"},
        {std::string(56, 'a'), "d5f9a9e9257077a5f08b0b92f348b0ad"},
        {std::string(63, 'a'), "7ea3da77432d44c323671097d1348fc8"},
        {std::string(64, 'a'), "52f5076fabd22680234a3fa9f9dc5732"},
        {std::string(65, 'a'), "330e377bf231f3cacfecc2c182fe7e5b"},
    };
    for (const auto& [input, digest] : md4) EXPECT_EQ(EngineDigest(KIND_MD4, Bytes(input)), digest) << input.size();
}

TEST(Digest, EngineMatchesReferenceAroundEveryPaddingBoundary) {
    std::vector<std::uint8_t> data(8193);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    std::vector<std::size_t> lengths = {55, 56, 63, 64, 65, 127, 128, 129, 8191, 8192, 8193};
    for (std::size_t n = 0; n <= 8; ++n) lengths.push_back(n);

    for (std::size_t length : lengths) {
        auto input = std::span<const std::uint8_t>(data).first(length);
        const std::string md4 = ReferenceMd4(input);
        const std::string md5 = ReferenceMd5(input, 0x69D96122);
        // Pieces of 64, as the reader delivers them; and larger multiples of
        // 64, which the routines also accept as "not the last piece".
        for (std::size_t pieceSize : {64, 128, 8192}) {
            EXPECT_EQ(EngineDigest(KIND_MD4, input, pieceSize), md4) << length << " in " << pieceSize;
            EXPECT_EQ(EngineDigest(KIND_MD5, input, pieceSize), md5) << length << " in " << pieceSize;
        }
    }
}

TEST(Digest, CountsBitsAndNeverTouchesThePiece) {
    SelectMethod(KIND_MD5);
    CHECKSUMSTATE state;
    InitChecksum(state);
    std::array<std::uint8_t, 64> piece;
    piece.fill(0x5A);
    const auto copy = piece;
    UpdateChecksum(state, piece);
    UpdateChecksum(state, std::span<const std::uint8_t>(piece).first(60));  // last: two blocks
    EXPECT_EQ(state.bitCount, 124u * 8);
    EXPECT_EQ(piece, copy);
}

}  // namespace
}  // namespace brivox
