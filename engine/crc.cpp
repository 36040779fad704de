// SPDX-License-Identifier: MIT
// The table CRCs and the additive sums.
#include "engine/algorithms.h"

namespace brivox {

// ---- The tables ---------------------------------------------------------------
// Every CRC here is reflected (see algorithms.h for the table math). A table
// depends only on its constant, the bit-reversed generator polynomial, so
// each is computed once, at compile time, into read-only storage. Each check
// below is a known entry: entry 255 is the CRC of the single byte 0xFF from a
// zero register, and entry 1 is the register after eight steps from 1.

// KIND_CRC16 (CRC-16, ARC, LHA, Zoo): x^16 + x^15 + x^2 + 1, polynomial
// 0x8005, reversed 0xA001. Its check value for "123456789" is 0xBB3D.
constexpr Crc16Table crc16TableA001 = BuildCrc16Table(0xA001);
static_assert(crc16TableA001[1] == 0xC0C1 && crc16TableA001[255] == 0x4040);

// KIND_CRC16_REVERSE: x^16 + x^14 + x + 1, polynomial 0x4003, reversed 0xC002.
constexpr Crc16Table crc16TableC002 = BuildCrc16Table(0xC002);
static_assert(crc16TableC002[1] == 0x7F81 && crc16TableC002[255] == 0x2A80);

// KIND_CCITT (SDLC, CCITT, IBM): x^16 + x^12 + x^5 + 1, polynomial 0x1021,
// reversed 0x8408. From a zero register this is the Kermit CRC (check 0x2189).
constexpr Crc16Table crc16Table8408 = BuildCrc16Table(0x8408);
static_assert(crc16Table8408[1] == 0x1189 && crc16Table8408[255] == 0x0F78);

// KIND_CCITT_REVERSE: x^16 + x^11 + x^4 + 1, polynomial 0x0811, reversed 0x8810.
constexpr Crc16Table crc16Table8810 = BuildCrc16Table(0x8810);
static_assert(crc16Table8810[1] == 0x2314 && crc16Table8810[255] == 0x1EF3);

// KIND_LRC16: x^16 + 1, polynomial 0x0001, reversed 0x8000. Each shift step
// rotates the register right by one place, so entry i is i << 8: every byte
// swaps the register's two bytes and XORs itself into the new high byte, a
// longitudinal parity over alternate bytes.
constexpr Crc16Table crc16Table8000 = BuildCrc16Table(0x8000);
static_assert([] {
    for (unsigned i = 0; i < 256; ++i)
        if (crc16Table8000[i] != (i << 8)) return false;
    return true;
}());

// KIND_CRC32 and KIND_CRC32_INVERTED (CRC-32, ETHERNET; ZModem, PK-Zip, ARJ):
// polynomial 0x04C11DB7, reversed 0xEDB88320. With the register starting at
// all ones and complemented at the end this is the CRC-32 of ZIP and HDLC
// (check 0xCBF43926); KIND_CRC32 leaves out both steps.
constexpr Crc32Table crc32TableEDB88320 = BuildCrc32Table(0xEDB88320u);
static_assert(crc32TableEDB88320[1] == 0x77073096u && crc32TableEDB88320[255] == 0x2D02EF8Du);

// ---- Kernels ------------------------------------------------------------------
// One table lookup, one shift and two XORs per byte.

std::uint16_t Crc16Bytes(const Crc16Table& table, std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
    return crc;
}

std::uint32_t Crc32Bytes(const Crc32Table& table, std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
    return crc;
}

// ---- Additive sums ------------------------------------------------------------

void UpdateSum(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    std::uint32_t sum = state.words[0];
    // Each byte counts as a signed value: 0x80..0xFF add -128..-1. The sum
    // wraps modulo 2^32, so adding the sign-extended value in unsigned
    // arithmetic is exact.
    for (std::uint8_t b : piece) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
    state.words[0] = sum;
}

}  // namespace brivox
