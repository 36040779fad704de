// SPDX-License-Identifier: MIT
// The kind table (kinds.h): one row per algorithm kind.
#include "engine/kinds.h"

namespace brivox {
namespace {

using W16 = std::uint16_t;
using W32 = std::uint32_t;

// The initial chaining values of both digest RFCs: the bytes 01 23 45 67 89
// ab cd ef fe dc ba 98 76 54 32 10, read least significant byte first.
constexpr std::array<std::uint32_t, 4> kDigestStart = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
// The sums add onto words[0] and so need it to begin at 0; KIND_CRC32 and the 16-bit CRCs start
// from a zero register too.
constexpr std::array<std::uint32_t, 4> kZero = {0, 0, 0, 0};
// KIND_CRC32_INVERTED starts with all ones and complements at the end.
constexpr std::array<std::uint32_t, 4> kAllOnes = {0xFFFFFFFFu, 0, 0, 0};

// The routines come from the caller because their constant is a template argument. It has to be
// the constant of `table`, as 0xA001 goes with crc16TableA001: the plain form works from the
// table, the faster ones from the argument, and nothing here compares the two.
constexpr KindDescriptor Crc16Row(std::uint16_t kind, const char* name, const Crc16Table& table,
                                  std::array<UpdateRoutine, kEngineFormCount> update) {
    // The values are matched to the fields of KindDescriptor by position, here and in the other
    // row functions, so a field added or moved there has to be followed in each of them. The row
    // keeps the table's address, not a copy.
    return {kind, name, 16, kZero, false, update, true, 0, &table, nullptr};
}

// Both 32-bit kinds run the same routines and differ only in `start` and `finalXor`. With no input
// the inverted kind gives 0xFFFFFFFF ^ 0xFFFFFFFF = 0, the same as the plain one.
constexpr KindDescriptor Crc32Row(std::uint16_t kind, const char* name, std::array<std::uint32_t, 4> start,
                                  std::uint32_t finalXor) {
    return {kind,  name, 32, start, false,
            {UpdateCrc32, UpdateCrcSliced<W32, 0xEDB88320u>, UpdateCrcFolded<W32, 0xEDB88320u>,
             UpdateCrcVector256<W32, 0xEDB88320u>,
             UpdateCrcVector512<W32, 0xEDB88320u>},
            true, finalXor, nullptr, &crc32TableEDB88320};
}

// `plain` fills slot 0 and `fast` slots 1 to 4, so for these kinds a form above Portable changes
// nothing.
constexpr KindDescriptor DigestRow(std::uint16_t kind, const char* name, UpdateRoutine plain, UpdateRoutine fast) {
    return {kind, name, 128, kDigestStart, true, {plain, fast, fast, fast, fast}, false, 0, nullptr, nullptr};
}

// The three vector forms share one routine. The portable and vector sums never look at the width:
// they add into all 32 bits of words[0] for SUM8 as for SUM32.
constexpr KindDescriptor SumRow(std::uint16_t kind, const char* name, std::int16_t width) {
    return {kind, name, width, kZero, false, {UpdateSum, UpdateSumPortable, UpdateSumVector, UpdateSumVector, UpdateSumVector}, false, 0, nullptr, nullptr};
}

// One routine serves every kind built here and fills all five slots, so the chosen form has no
// effect on them.
constexpr KindDescriptor StandardRow(std::uint16_t kind, const char* name, std::int16_t width) {
    return {kind, name, width, kZero, true, {UpdateStandard, UpdateStandard, UpdateStandard, UpdateStandard, UpdateStandard}, false, 0, nullptr, nullptr};
}

// In kind order; kind 6 has no row.
constexpr KindDescriptor kinds[] = {
    Crc16Row(KIND_CRC16, "CRC16", crc16TableA001,
             {UpdateCrc16, UpdateCrcSliced<W16, 0xA001>, UpdateCrcFolded<W16, 0xA001>,
             UpdateCrcVector256<W16, 0xA001>,
             UpdateCrcVector512<W16, 0xA001>}),
    Crc16Row(KIND_CRC16_REVERSE, "CRC16_REVERSE", crc16TableC002,
             {UpdateCrc16, UpdateCrcSliced<W16, 0xC002>, UpdateCrcFolded<W16, 0xC002>,
             UpdateCrcVector256<W16, 0xC002>,
             UpdateCrcVector512<W16, 0xC002>}),
    Crc16Row(KIND_CCITT, "CCITT", crc16Table8408,
             {UpdateCrc16, UpdateCrcSliced<W16, 0x8408>, UpdateCrcFolded<W16, 0x8408>,
             UpdateCrcVector256<W16, 0x8408>,
             UpdateCrcVector512<W16, 0x8408>}),
    Crc16Row(KIND_CCITT_REVERSE, "CCITT_REVERSE", crc16Table8810,
             {UpdateCrc16, UpdateCrcSliced<W16, 0x8810>, UpdateCrcFolded<W16, 0x8810>,
             UpdateCrcVector256<W16, 0x8810>,
             UpdateCrcVector512<W16, 0x8810>}),
    Crc32Row(KIND_CRC32, "CRC32", kZero, 0),
    Crc32Row(KIND_CRC32_INVERTED, "CRC32_INVERTED", kAllOnes, 0xFFFFFFFFu),
    Crc16Row(KIND_LRC16, "LRC16", crc16Table8000,
             {UpdateCrc16, UpdateCrcSliced<W16, 0x8000>, UpdateCrcFolded<W16, 0x8000>,
             UpdateCrcVector256<W16, 0x8000>,
             UpdateCrcVector512<W16, 0x8000>}),
    DigestRow(KIND_MD4, "MD4", UpdateMd4, UpdateMd4Unrolled),
    DigestRow(KIND_MD5, "MD5", UpdateMd5, UpdateMd5Unrolled),
    SumRow(KIND_SUM8, "SUM8", 8),
    SumRow(KIND_SUM16, "SUM16", 16),
    SumRow(KIND_SUM32, "SUM32", 32),
    StandardRow(KIND_SHA1, "SHA1", 160),
    StandardRow(KIND_SHA256, "SHA256", 256),
    StandardRow(KIND_SHA512, "SHA512", 512),
    StandardRow(KIND_BLAKE3, "BLAKE3", 256),
    StandardRow(KIND_XXH3_128, "XXH3_128", 128),
    StandardRow(KIND_MD5_RFC, "MD5_RFC1321", 128),
    StandardRow(KIND_SHA224, "SHA224", 224),
    StandardRow(KIND_SHA384, "SHA384", 384),
    StandardRow(KIND_SHA512_256, "SHA512_256", 256),
    StandardRow(KIND_BLAKE2B, "BLAKE2B512", 512),
};

// The row of each kind number 0 to 22; -1 for kind 6.
constexpr int kLastKind = KIND_BLAKE2B;
// Filling with -1 first is what marks a number without a row. kLastKind has to stay the highest
// kind: a row above it would index past the array, which stops the build as this runs at compile
// time.
constexpr std::array<int, kLastKind + 1> rowOfKind = [] {
    std::array<int, kLastKind + 1> rows{};
    rows.fill(-1);
    for (int i = 0; i < static_cast<int>(std::size(kinds)); ++i) rows[kinds[i].kind] = i;
    return rows;
}();
// Past the gap at 6 a kind sits one row below its number, so kind 22 is in row 21. A row inserted
// or removed ahead of a checked one shifts it and fails the build until these numbers follow.
static_assert(rowOfKind[6] == -1 && rowOfKind[KIND_CRC16] == 0 && rowOfKind[KIND_SUM32] == 11 &&
              rowOfKind[KIND_MD5_RFC] == 17 && rowOfKind[KIND_BLAKE2B] == 21);

}  // namespace

// The range test has to come first, as it guards the array index: 23 stops there, while 6 passes
// it and is caught by its -1. The row is static, so the pointer stays valid and is not the
// caller's to free.
const KindDescriptor* FindKind(std::uint16_t kind) {
    if (kind > kLastKind || rowOfKind[kind] < 0) return nullptr;
    return &kinds[rowOfKind[kind]];
}

// Positions in the span are rows, not kind numbers: element 6 is LRC16, though kind 6 does not
// exist. FindKind is the way from a number to its row.
std::span<const KindDescriptor> AllKinds() { return kinds; }

}  // namespace brivox
