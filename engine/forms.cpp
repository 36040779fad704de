// SPDX-License-Identifier: MIT
// The choice among the forms of the update routines, and the faster forms of
// the additive sums.
#include "engine/forms.h"

#include "engine/algorithms.h"
#include "engine/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#define BRIVOX_X86 1
#include <immintrin.h>
#endif

namespace brivox {
namespace {

// The form SelectMethod chooses; the best this processor runs until a test
// says otherwise.
EngineForm limit = kHighestEngineForm;

// ---- Sums over whole pieces ----------------------------------------------------
// The signed value of a byte b is (b ^ 0x80) - 128: flipping the top bit adds
// 128 to the signed value and leaves an unsigned byte. So the sum of n signed
// bytes is the plain unsigned sum of the flipped bytes less 128 * n, and an
// unsigned byte sum is what vector units and compilers do fast.
#ifdef BRIVOX_X86
// Sixteen bytes at a time: PSADBW of the flipped bytes against zero gives the
// sums of each eight as two 64-bit lanes. SSE2 is part of every x86-64. A full
// piece, the common case, is four such sums in two independent chains.
__attribute__((target("sse2"))) inline __m128i SumOf16(const std::uint8_t* p) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
    return _mm_sad_epu8(v, _mm_setzero_si128());
}

// A run of full pieces adds four sums per piece into two independent chains.
__attribute__((target("sse2"))) void SumVector(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    const std::uint8_t* p = piece.data();
    std::size_t n = piece.size();
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    for (; n >= 64; n -= 64, p += 64) {
        even = _mm_add_epi64(even, _mm_add_epi64(SumOf16(p), SumOf16(p + 16)));
        odd = _mm_add_epi64(odd, _mm_add_epi64(SumOf16(p + 32), SumOf16(p + 48)));
    }
    __m128i lanes = _mm_add_epi64(even, odd);
    for (; n >= 16; n -= 16, p += 16) lanes = _mm_add_epi64(lanes, SumOf16(p));
    auto flipped = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(lanes, lanes)));
    for (; n > 0; --n, ++p) flipped += static_cast<std::uint8_t>(*p ^ 0x80);
    state.words[0] += flipped - 128u * static_cast<std::uint32_t>(piece.size());
}
#endif

}  // namespace

EngineForm BestEngineForm() {
    if (!CpuOffers(CpuFeature::Sse41Pclmul)) return EngineForm::Portable;
    if (!CpuOffers(CpuFeature::Vpclmulqdq)) return EngineForm::Vector;
    if (CpuOffers(CpuFeature::Avx512f)) return EngineForm::Vector512;
    if (CpuOffers(CpuFeature::Avx2)) return EngineForm::Vector256;
    return EngineForm::Vector;
}

std::vector<EngineForm> EngineFormsOfThisProcessor() {
    std::vector<EngineForm> forms;
    for (int form = 0; form <= static_cast<int>(BestEngineForm()); ++form) forms.push_back(static_cast<EngineForm>(form));
    return forms;
}

void SetEngineFormForTesting(EngineForm form) { limit = form; }

EngineForm ChosenEngineForm() {
    static const EngineForm best = BestEngineForm();
    return limit < best ? limit : best;
}

void UpdateSumPortable(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    std::uint32_t flipped = 0;
    for (std::uint8_t b : piece) flipped += static_cast<std::uint8_t>(b ^ 0x80);
    state.words[0] += flipped - 128u * static_cast<std::uint32_t>(piece.size());
}

void UpdateSumVector(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
#ifdef BRIVOX_X86
    SumVector(state, piece);
#else
    UpdateSumPortable(state, piece);  // never chosen here
#endif
}

}  // namespace brivox
