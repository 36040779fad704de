// The forms of the update routines. Every kind has its plain form
// (algorithms.h: one table lookup per byte, the compression rounds as loops)
// and faster forms with identical results, chosen by SelectMethod:
//
//   Plain     the reference forms;
//   Portable  slicing-by-8 CRCs, a sum over whole 64-byte pieces, fully
//             unrolled MD4 and MD5 rounds: plain C++ for any processor;
//   Vector    carry-less multiplication folding for the CRCs and a byte-sum
//             instruction for the sums, on x86 processors that have them
//             (checked at run time); MD4 and MD5 as in Portable.
//
// SelectMethod takes the best form the processor runs. Tests limit the
// choice with SetEngineFormForTesting to run every form against the others.
#pragma once

#include <cstdint>

#include "engine/checksum.h"

namespace brivox {

enum class EngineForm : int { Plain = 0, Portable = 1, Vector = 2 };

// The best form this processor runs.
EngineForm BestEngineForm();
// The form SelectMethod chooses from now on: `form`, or the best this
// processor runs if that is lower. Takes effect at the next SelectMethod.
void SetEngineFormForTesting(EngineForm form);
// The form in force for the next SelectMethod.
EngineForm ChosenEngineForm();

// The update routine of a kind in a form above Plain (Portable or Vector),
// for SelectMethod. CRCs by their table constant (0xA001, 0xC002, 0x8408,
// 0x8810, 0x8000; anything else is CRC-32's 0xEDB88320).
UpdateRoutine FastCrcRoutine(std::uint32_t constant, EngineForm form);
UpdateRoutine FastSumRoutine(EngineForm form);
UpdateRoutine FastMd4Routine();
UpdateRoutine FastMd5Routine();

}  // namespace brivox
