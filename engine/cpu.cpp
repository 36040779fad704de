// SPDX-License-Identifier: MIT
// The processor's instruction sets under the user's ceiling; see cpu.h.
#include "engine/cpu.h"

#include <cstdlib>

namespace brivox {
namespace {

// The lowest ceiling that still allows each feature.
SimdCeiling LowestCeilingFor(CpuFeature feature) {
    switch (feature) {
        case CpuFeature::Sse41Pclmul: return SimdCeiling::Sse41;
        case CpuFeature::Avx2: return SimdCeiling::Avx2;
        // Shares AVX2's ceiling because the 256-bit folding kernel is built for both sets.
        case CpuFeature::Vpclmulqdq: return SimdCeiling::Avx2;
        case CpuFeature::Avx512f: return SimdCeiling::Avx512;
    }
    return SimdCeiling::Avx512;
}

bool ProcessorRuns(CpuFeature feature) {
#if defined(__x86_64__) || defined(__i386__)
    // GCC requires this before __builtin_cpu_supports in code that may run ahead of static
    // constructors; repeated calls do no harm.
    __builtin_cpu_init();
    switch (feature) {
        case CpuFeature::Sse41Pclmul: return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("pclmul");
        case CpuFeature::Avx2: return __builtin_cpu_supports("avx2");
        case CpuFeature::Vpclmulqdq: return __builtin_cpu_supports("vpclmulqdq");
        case CpuFeature::Avx512f: return __builtin_cpu_supports("avx512f");
    }
#endif
    (void)feature;
    // On other architectures every feature is refused, whatever the ceiling.
    return false;
}

SimdCeiling UserCeiling() {
    const char* value = std::getenv("BRIVOX_SIMD");
    // Unset and unrecognised values both end at the top ceiling, so a misspelling such as "AVX2"
    // restricts nothing.
    return value ? ParseSimdCeiling(value).value_or(SimdCeiling::Avx512) : SimdCeiling::Avx512;
}

}  // namespace

std::optional<SimdCeiling> ParseSimdCeiling(std::string_view value) {
    if (value == "none") return SimdCeiling::None;
    if (value == "sse4.1") return SimdCeiling::Sse41;
    if (value == "avx2") return SimdCeiling::Avx2;
    if (value == "avx512") return SimdCeiling::Avx512;
    return std::nullopt;
}

// Relies on SimdCeiling's enumerators staying in ascending order: under Avx2 (2), Sse41Pclmul
// (needs 1) passes and Avx512f (needs 3) fails.
bool AllowedUnder(CpuFeature feature, SimdCeiling ceiling) { return ceiling >= LowestCeilingFor(feature); }

bool CpuOffers(CpuFeature feature) {
    // Initialised once, on the first call and thread-safely; later changes to the environment have
    // no effect.
    static const SimdCeiling ceiling = UserCeiling();
    return AllowedUnder(feature, ceiling) && ProcessorRuns(feature);
}

}  // namespace brivox
