// SPDX-License-Identifier: MIT
// Feeds bytes through the engine as the reader does, for engine tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "engine/checksum.h"

namespace brivox::test {

// `data` through the engine as a run of its whole pieces of 64, in runs of at
// most `run` bytes, then the last piece of 0 to 63; the checksum text.
inline std::string ChecksumOf(std::uint16_t kind, std::span<const std::uint8_t> data, std::size_t run) {
    CHECKSUMSTATE state;
    InitChecksum(state, kind);
    const std::size_t whole = data.size() - data.size() % 64;
    for (std::size_t at = 0; at < whole; at += run) UpdateChecksum(state, data.subspan(at, std::min(run, whole - at)));
    UpdateChecksum(state, data.subspan(whole));
    FinishChecksum(state);
    ChecksumText text;
    return std::string(FormatChecksum(state, text));
}

}  // namespace brivox::test
