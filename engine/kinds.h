// SPDX-License-Identifier: MIT
// The table of the algorithm kinds: for each kind its width, its starting
// words, its update routine in every form, its last step and its name. The
// front (checksum.cpp) reads everything it does from here, so adding a form
// or a kind is one row or one column, not a switch in every file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/algorithms.h"
#include "engine/checksum.h"
#include "engine/forms.h"

namespace brivox {

struct KindDescriptor {
    std::uint16_t kind;
    const char* name;  // short and without blanks: benchmark rows, test messages
    std::int16_t width;
    // InitChecksum: the words to start from; a digest also starts bitCount at
    // 0, the other kinds leave it as it was.
    std::array<std::uint32_t, 4> initialWords;
    bool digest;
    // The update routine of each form, indexed by EngineForm.
    std::array<UpdateRoutine, kEngineFormCount> update;
    // FinishChecksum: a CRC is given one empty piece, which brings a state
    // that a faster form holds unreduced back to its register (a no-op on a
    // plain register); then words[0] is XORed with finalXor.
    bool reduceAtFinish;
    std::uint32_t finalXor;
    // The CRC table of the plain form; null for the kinds without one.
    const Crc16Table* crc16Table;
    const Crc32Table* crc32Table;
};

// The row of `kind`; null for kind 6 and kinds above 18, which have none.
const KindDescriptor* FindKind(std::uint16_t kind);
// Every row, in kind order.
std::span<const KindDescriptor> AllKinds();

}  // namespace brivox
