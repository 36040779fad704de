// SPDX-License-Identifier: MIT
// The 22 checksum methods: their names, in list order, and the algorithm kind
// behind each. A method's 0-based position in this list is its method index;
// the main window's method box and the string table (ids 300 to 321) hold the
// names in the same order.
//
// After them come the standard algorithms (SHA-1, SHA-256, SHA-512, BLAKE3,
// XXH3-128, MD5 as RFC 1321 defines it, SHA-224, SHA-384, SHA-512/256 and
// BLAKE2b-512), with method indexes 22 to 31: the full list is the 22
// methods followed by these, in every method list.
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
    // The standard algorithms (standard.h).
    KIND_SHA1 = 13,
    KIND_SHA256 = 14,
    KIND_SHA512 = 15,
    KIND_BLAKE3 = 16,
    KIND_XXH3_128 = 17,
    KIND_MD5_RFC = 18,
    KIND_SHA224 = 19,
    KIND_SHA384 = 20,
    KIND_SHA512_256 = 21,
    KIND_BLAKE2B = 22,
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

// The standard algorithms, in list order after the 22 methods. Each name says
// what it computes, in at most 14 characters; the standard MD5 is named so
// that nobody takes it for the method "MD5", whose constant differs.
inline constexpr int kStandardCount = 10;
inline constexpr int kAllMethodCount = kMethodCount + kStandardCount;
inline constexpr std::array<std::string_view, kStandardCount> standardNames = {
    "SHA-1", "SHA-256", "SHA-512", "BLAKE3", "XXH3-128", "MD5 (RFC 1321)",
    "SHA-224", "SHA-384", "SHA-512/256", "BLAKE2b-512",
};
inline constexpr std::array<std::uint16_t, kStandardCount> standardKinds = {
    KIND_SHA1, KIND_SHA256, KIND_SHA512, KIND_BLAKE3, KIND_XXH3_128, KIND_MD5_RFC,
    KIND_SHA224, KIND_SHA384, KIND_SHA512_256, KIND_BLAKE2B,
};
static_assert(standardNames[5].size() <= 14);

// The name and kind of a method index of the full list (0 to 31); method 0
// for any index outside it.
std::string_view MethodName(int index);
std::uint16_t MethodKind(int index);
// What `brivox-cli methods` says beside a method's name: that the method
// "MD5" and the CRC-32 methods (CRC-32, ETHERNET) are not the standard algorithms of the same
// name. Empty for the others.
std::string_view MethodNote(int index);

// The index of the first of the 22 methods, in list order, whose name begins
// with `text`, ASCII letters compared without regard to case; failing that, a
// standard algorithm whose whole name is `text`; -1 when none is. This is the
// lookup that a list box's find-string search makes over the method names, so
// key files and settings find the same method everywhere. A standard
// algorithm is found only by its whole name, so that every text that found no
// method before still finds none.
int FindMethodByPrefix(std::string_view text);

}  // namespace brivox
