// SPDX-License-Identifier: MIT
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
//   Vector256 Vector, with long runs of the CRCs folded 16 lanes of 128 bits
//             at a time in 256-bit registers (AVX2 and VPCLMULQDQ);
//   Vector512 the same in 512-bit registers, 32 lanes at a time (AVX-512F
//             and VPCLMULQDQ); both checked at run time.
//
// SelectMethod takes the best form the processor runs. Tests limit the
// choice with SetEngineFormForTesting to run every form against the others.
// The routines of each form are reached through the kind table (kinds.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/checksum.h"

namespace brivox {

enum class EngineForm : int { Plain = 0, Portable = 1, Vector = 2, Vector256 = 3, Vector512 = 4 };
inline constexpr int kEngineFormCount = 5;
inline constexpr EngineForm kHighestEngineForm = EngineForm::Vector512;

// The best form this processor runs.
EngineForm BestEngineForm();
// Every form this processor runs, Plain first: the forms tests run against
// each other.
std::vector<EngineForm> EngineFormsOfThisProcessor();
// The form SelectMethod chooses from now on: `form`, or the best this
// processor runs if that is lower. Takes effect at the next SelectMethod.
void SetEngineFormForTesting(EngineForm form);
// The form in force for the next SelectMethod.
EngineForm ChosenEngineForm();

// ---- The faster routines, by form ----------------------------------------------
// The reflected CRCs by their word and table constant (0xA001, 0xC002,
// 0x8408, 0x8810, 0x8000 on 16 bits; 0xEDB88320 on 32), instantiated for
// those six. Sliced is the Portable form, Folded the Vector form, and
// Vector256 and Vector512 their forms; each is never chosen on a processor
// without its instructions.
template <class Word, Word kConstant>
void UpdateCrcSliced(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
template <class Word, Word kConstant>
void UpdateCrcFolded(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
template <class Word, Word kConstant>
void UpdateCrcVector256(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
template <class Word, Word kConstant>
void UpdateCrcVector512(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

// Instantiated in crcfast.cpp for the six constants of the kinds.
// The six reflected CRC constants, as X(Word, constant).
#define BRIVOX_REFLECTED_CRCS(X) \
    X(std::uint16_t, 0xA001)     \
    X(std::uint16_t, 0xC002)     \
    X(std::uint16_t, 0x8408)     \
    X(std::uint16_t, 0x8810)     \
    X(std::uint16_t, 0x8000)     \
    X(std::uint32_t, 0xEDB88320u)

#define BRIVOX_CRC_FORMS_DECLARE(Word, constant)                                                             \
    extern template void UpdateCrcSliced<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>);    \
    extern template void UpdateCrcFolded<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>);    \
    extern template void UpdateCrcVector256<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>); \
    extern template void UpdateCrcVector512<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>);
BRIVOX_REFLECTED_CRCS(BRIVOX_CRC_FORMS_DECLARE)
#undef BRIVOX_CRC_FORMS_DECLARE

void UpdateSumPortable(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
void UpdateSumVector(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

void UpdateMd4Unrolled(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
void UpdateMd5Unrolled(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);

}  // namespace brivox
