// SPDX-License-Identifier: MIT
// Processors without the x86 vector sets: the wide BLAKE3 routines exist
// so that the program links, and are never listed by WideForms.
#include "engine/blake3.h"

namespace brivox::blake3 {

void ChunksAvx2(const std::uint8_t*, std::uint64_t, Words8*) {}
void ChunksAvx512(const std::uint8_t*, std::uint64_t, Words8*) {}

}  // namespace brivox::blake3
