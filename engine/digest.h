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
