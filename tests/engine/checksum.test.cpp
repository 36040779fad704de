// SPDX-License-Identifier: MIT
// The engine's front: known answers for every method, the selection rules,
// and piece-cutting independence of the CRC and sum kinds.
#include "engine/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/algorithms.h"
#include "engine/methods.h"

namespace brivox {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Feeds `bytes` as the passes do: full pieces of 64, then one last piece of
// 0 to 63 bytes, then finishes and formats.
std::string ChecksumOf(std::span<const std::uint8_t> bytes) {
    CHECKSUMSTATE state;
    InitChecksum(state);
    while (bytes.size() >= 64) {
        UpdateChecksum(state, bytes.first(64));
        bytes = bytes.subspan(64);
    }
    UpdateChecksum(state, bytes);
    FinishChecksum(state);
    ChecksumText text;
    return std::string(FormatChecksum(state, text));
}

std::string MethodChecksum(std::string_view method, std::string_view input) {
    int index = FindMethodByPrefix(method);
    EXPECT_GE(index, 0) << method;
    SelectMethod(KindOfMethod(index));
    return ChecksumOf(Bytes(input));
}

struct KnownAnswer {
    std::string_view method, digits, empty, byteFF, bytes807F;
};

// For each method: "123456789", the empty file, the byte 0xFF, the bytes 0x80 0x7F.
constexpr KnownAnswer knownAnswers[] = {
    {"Checksum 8", "dd", "00", "ff", "ff"},
    {"Checksum 16", "01dd", "0000", "ffff", "ffff"},
    {"Checksum 32", "000001dd", "00000000", "ffffffff", "ffffffff"},
    {"CRC-16", "bb3d", "0000", "4040", "2020"},
    {"CRC-32", "2dfd2d88", "00000000", "2d02ef8d", "fb39f4e6"},
    {"ETHERNET", "2dfd2d88", "00000000", "2d02ef8d", "fb39f4e6"},
    {"SDLC", "2189", "0000", "0f78", "07bc"},
    {"CCITT", "2189", "0000", "0f78", "07bc"},
    {"CRC-16 Reverse", "779e", "0000", "2a80", "1540"},
    {"SDLC Reverse", "83d1", "0000", "1ef3", "8769"},
    {"LRCC-16", "3908", "0000", "ff00", "7f80"},
    {"IBM", "2189", "0000", "0f78", "07bc"},
    {"IBM Reverse", "83d1", "0000", "1ef3", "8769"},
    {"CCITT Reverse", "83d1", "0000", "1ef3", "8769"},
    {"MD4", "2ae523785d0caf4d2fb557c12016185c", "31d6cfe0d16ae931b73c59d7e0c089c0",
     "82c167af8e345bd055487af8d2b540c9", "6869c64d9bac94ce2e8d101d5a0d207c"},
    {"MD5", "c958e708c8e94e3a093cfa23771069b9", "ddd49ab4bfd77b8bcab8ed5fe3136d5b",
     "b561dbdc6c4267a483fb549de1a2bfb8", "1177ba56c600a785b15cfa793c6d33f7"},
    {"ZModem", "cbf43926", "00000000", "ff000000", "bae0e619"},
    {"PK-Zip", "cbf43926", "00000000", "ff000000", "bae0e619"},
    {"ARJ", "cbf43926", "00000000", "ff000000", "bae0e619"},
    {"ARC", "bb3d", "0000", "4040", "2020"},
    {"LHA", "bb3d", "0000", "4040", "2020"},
    {"Zoo", "bb3d", "0000", "4040", "2020"},
};

TEST(Checksum, EveryMethodGivesItsKnownAnswers) {
    ASSERT_EQ(std::size(knownAnswers), methodNames.size());
    for (std::size_t i = 0; i < methodNames.size(); ++i) {
        const KnownAnswer& k = knownAnswers[i];
        SCOPED_TRACE(std::string(k.method));
        ASSERT_EQ(k.method, methodNames[i]);  // the table follows list order
        EXPECT_EQ(MethodChecksum(k.method, "123456789"), k.digits);
        EXPECT_EQ(MethodChecksum(k.method, ""), k.empty);
        EXPECT_EQ(MethodChecksum(k.method, "\xFF"), k.byteFF);
        EXPECT_EQ(MethodChecksum(k.method, "\x80\x7F"), k.bytes807F);
    }
}

TEST(Checksum, SwitchingBetweenTableWidthsGivesFreshResults) {
    // 16-bit, 32-bit, 16-bit again with another constant, and back: each
    // selection must use its own table, whatever was selected before.
    const std::pair<std::string_view, std::string_view> sequence[] = {
        {"CRC-16", "bb3d"}, {"CRC-32", "2dfd2d88"}, {"CCITT", "2189"},
        {"CRC-16", "bb3d"}, {"PK-Zip", "cbf43926"}, {"LRCC-16", "3908"},
    };
    for (const auto& [method, expected] : sequence)
        EXPECT_EQ(MethodChecksum(method, "123456789"), expected) << method;
}

TEST(Checksum, UnknownKindsSelectCrc16) {
    for (std::uint16_t kind : {std::uint16_t{6}, std::uint16_t{23}, std::uint16_t{65535}}) {
        SelectMethod(KIND_MD5);
        SelectMethod(kind);
        EXPECT_EQ(CurrentKind(), KIND_CRC16) << kind;
        EXPECT_EQ(CurrentWidth(), 16) << kind;
        EXPECT_EQ(ChecksumOf(Bytes("123456789")), "bb3d") << kind;
    }
}

TEST(Checksum, KindOfMethodTakesMethodZeroWithoutASelection) {
    EXPECT_EQ(KindOfMethod(-1), KIND_SUM8);
    EXPECT_EQ(KindOfMethod(22), KIND_SUM8);  // outside the list
    EXPECT_EQ(KindOfMethod(4), KIND_CRC32);
    EXPECT_EQ(KindOfMethod(15), KIND_MD5);
    EXPECT_EQ(KindOfMethod(21), KIND_CRC16);
}

TEST(Checksum, FormatRendersByTheStateWidth) {
    SelectMethod(KIND_MD4);
    CHECKSUMSTATE fresh;
    InitChecksum(fresh);
    ChecksumText text;
    EXPECT_EQ(FormatChecksum(fresh, text), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(text[32], '\0');

    // Only the bits of the width are shown, zero-padded.
    CHECKSUMSTATE narrow{8, 0, {0x12345607u, 0, 0, 0}};
    EXPECT_EQ(FormatChecksum(narrow, text), "07");
    narrow.width = 16;
    EXPECT_EQ(FormatChecksum(narrow, text), "5607");
    narrow.width = 32;
    EXPECT_EQ(FormatChecksum(narrow, text), "12345607");

    // A state that no selection initialised, or any other width, renders as
    // nothing rather than leaving an earlier file's text in place.
    for (std::int16_t width : {std::int16_t{0}, std::int16_t{24}, std::int16_t{-1}}) {
        CHECKSUMSTATE odd{width, 0, {1, 2, 3, 4}};
        EXPECT_EQ(FormatChecksum(odd, text), "") << width;
        EXPECT_EQ(text[0], '\0') << width;
    }
}

TEST(Checksum, InitLeavesBitCountAloneOutsideTheDigests) {
    SelectMethod(KIND_CRC32);
    CHECKSUMSTATE state{0, 1234, {9, 9, 9, 9}};
    InitChecksum(state);
    EXPECT_EQ(state.width, 32);
    EXPECT_EQ(state.bitCount, 1234u);
    EXPECT_EQ(state.words, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
}

// A plain bit-at-a-time reflected CRC, independent of the tables.
std::uint32_t BitwiseCrc(std::uint32_t constant, std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ constant : crc >> 1;
    }
    return crc;
}

TEST(Checksum, CrcAndSumKindsDoNotDependOnHowBytesAreCut) {
    struct Kind {
        std::uint16_t kind;
        std::uint32_t constant;  // 0 for the sums
        std::uint32_t init, mask;
    };
    const Kind kinds[] = {
        {KIND_CRC16, 0xA001, 0, 0xFFFF},          {KIND_CRC16_REVERSE, 0xC002, 0, 0xFFFF},
        {KIND_CCITT, 0x8408, 0, 0xFFFF},          {KIND_CCITT_REVERSE, 0x8810, 0, 0xFFFF},
        {KIND_LRC16, 0x8000, 0, 0xFFFF},          {KIND_CRC32, 0xEDB88320, 0, 0xFFFFFFFF},
        {KIND_CRC32_INVERTED, 0xEDB88320, 0xFFFFFFFF, 0xFFFFFFFF},
        {KIND_SUM8, 0, 0, 0xFF},                  {KIND_SUM16, 0, 0, 0xFFFF},
        {KIND_SUM32, 0, 0, 0xFFFFFFFF},
    };
    std::mt19937 random(20240601);
    std::vector<std::uint8_t> data(700);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());

    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        SelectMethod(k.kind);
        for (std::size_t length : {0, 1, 63, 64, 65, 200, 700}) {
            auto input = std::span<const std::uint8_t>(data).first(length);
            // Expected: the whole input at once, through an independent reference.
            std::uint32_t expected = 0;
            if (k.constant != 0) {
                expected = BitwiseCrc(k.constant, k.init, input);
                if (k.kind == KIND_CRC32_INVERTED) expected = ~expected;
            } else {
                for (std::uint8_t b : input) expected += static_cast<std::uint32_t>(static_cast<std::int8_t>(b));
            }
            for (int trial = 0; trial < 20; ++trial) {
                CHECKSUMSTATE state;
                InitChecksum(state);
                auto rest = input;
                while (!rest.empty()) {  // pieces of 0 to 64 bytes, empty ones included
                    std::size_t cut = std::min<std::size_t>(random() % 65, rest.size());
                    UpdateChecksum(state, rest.first(cut));
                    rest = rest.subspan(cut);
                }
                UpdateChecksum(state, rest);
                FinishChecksum(state);
                ASSERT_EQ(state.words[0] & k.mask, expected & k.mask) << "length " << length;
                ASSERT_EQ(state.words[1] | state.words[2] | state.words[3], 0u);
            }
        }
    }
}

}  // namespace
}  // namespace brivox

namespace brivox {
namespace {

// A state keeps the kind it was started under: states of different kinds fed
// in turn, with the selection changed in between, each give their own known
// answer.
TEST(Checksum, StatesOfDifferentKindsRunSideBySide) {
    struct Side {
        std::uint16_t kind;
        std::string_view expected;  // of "123456789"
    };
    const Side sides[] = {{KIND_MD5, "c958e708c8e94e3a093cfa23771069b9"}, {KIND_CRC32_INVERTED, "cbf43926"},
                          {KIND_CCITT_REVERSE, "83d1"}, {KIND_SUM16, "01dd"}};
    CHECKSUMSTATE states[std::size(sides)];
    for (std::size_t i = 0; i < std::size(sides); ++i) InitChecksum(states[i], sides[i].kind);
    const auto input = Bytes("123456789");
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        SelectMethod(KIND_SUM8);  // the selection does not reach a started state
        UpdateChecksum(states[i], input);
        FinishChecksum(states[i]);
    }
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        ChecksumText text;
        EXPECT_EQ(FormatChecksum(states[i], text), sides[i].expected) << sides[i].kind;
    }
}

}  // namespace
}  // namespace brivox
