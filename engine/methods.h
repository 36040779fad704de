// SPDX-License-Identifier: MIT
// The 22 checksum methods: their names, in list order, and the algorithm kind
// behind each. A method's 0-based position in this list is its method index;
// the main window's method box and the string table (ids 300 to 321) hold the
// names in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brivox {

// Algorithm kinds. Kind 6 has no algorithm and appears in no method.
enum : std::uint16_t {
    KIND_CRC16 = 0,
    KIND_CRC16_REVERSE = 1,
    KIND_CCITT = 2,
    KIND_CCITT_REVERSE = 3,
    KIND_CRC32 = 4,
    KIND_CRC32_INVERTED = 5,
    KIND_LRC16 = 7,
    KIND_MD4 = 8,
    KIND_MD5 = 9,
    KIND_SUM8 = 10,
    KIND_SUM16 = 11,
    KIND_SUM32 = 12,
};

inline constexpr int kMethodCount = 22;

// Method names in list order. Where one name begins with another ("CRC-16"
// and "CRC-16 Reverse"), the shorter comes first, so a lookup by prefix finds
// each stored name's own method.
inline constexpr std::array<std::string_view, kMethodCount> methodNames = {
    "Checksum 8", "Checksum 16",    "Checksum 32",  "CRC-16",      "CRC-32",        "ETHERNET",
    "SDLC",       "CCITT",          "CRC-16 Reverse", "SDLC Reverse", "LRCC-16",     "IBM",
    "IBM Reverse", "CCITT Reverse", "MD4",          "MD5",         "ZModem",        "PK-Zip",
    "ARJ",        "ARC",            "LHA",          "Zoo",
};

// The algorithm kind of each method index.
inline constexpr std::array<std::uint16_t, kMethodCount> methodKinds = {
    KIND_SUM8,          KIND_SUM16,         KIND_SUM32,         KIND_CRC16,
    KIND_CRC32,         KIND_CRC32,         KIND_CCITT,         KIND_CCITT,
    KIND_CRC16_REVERSE, KIND_CCITT_REVERSE, KIND_LRC16,         KIND_CCITT,
    KIND_CCITT_REVERSE, KIND_CCITT_REVERSE, KIND_MD4,           KIND_MD5,
    KIND_CRC32_INVERTED, KIND_CRC32_INVERTED, KIND_CRC32_INVERTED, KIND_CRC16,
    KIND_CRC16,         KIND_CRC16,
};

// The index of the first method, in list order, whose name begins with
// `text`, ASCII letters compared without regard to case; -1 when none does.
// This is the lookup that a list box's find-string search makes over the
// method names, so key files and settings find the same method everywhere.
int FindMethodByPrefix(std::string_view text);

}  // namespace brivox
