// SPDX-License-Identifier: MIT
// The lane kernels: MD4 and MD5 over `count` blocks of every lane at once,
// one function per instruction set, each in a file of its own built for that
// set (lanes_avx2.cpp, lanes_avx512.cpp). Call one only when the processor
// runs its set (BestLaneForm). Private to engine/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivox::lanes {

// The chaining values A to D of every lane, a row per value, so each row
// loads into one vector register.
struct LaneWords {
    alignas(64) std::uint32_t w[4][16];
};

// `count` blocks of every lane: lane j's blocks follow each other from
// blocks[j]; its chaining values are words.w[0..3][j].
using LaneKernel = void (*)(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);

void Md4Avx2(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);    // 8 lanes
void Md5Avx2(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);
void Md4Avx512(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);  // 16 lanes
void Md5Avx512(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);

}  // namespace brivox::lanes
