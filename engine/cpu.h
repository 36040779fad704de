// SPDX-License-Identifier: MIT
// The instruction sets the fast paths ask for, as this processor offers
// them, under a ceiling the user may set: BRIVOX_SIMD=avx2 runs the
// program as on a processor without AVX-512, sse4.1 as on one without AVX2
// or VPCLMULQDQ either, none with the portable forms alone. The benchmarks
// use it to time the paths of older processors on a newer one; results are
// the same on every path.
#pragma once

#include <optional>
#include <string_view>

namespace brivox {

enum class CpuFeature { Sse41Pclmul, Avx2, Vpclmulqdq, Avx512f };

// The ceilings, lowest first.
enum class SimdCeiling { None, Sse41, Avx2, Avx512 };

// The ceiling a BRIVOX_SIMD value names; nothing for an unknown value.
std::optional<SimdCeiling> ParseSimdCeiling(std::string_view value);

// Whether `feature` is offered under `ceiling` (pure: the processor is not asked).
bool AllowedUnder(CpuFeature feature, SimdCeiling ceiling);

// Whether the processor runs `feature` and BRIVOX_SIMD (read once; an
// unknown value is no ceiling) allows it.
bool CpuOffers(CpuFeature feature);

}  // namespace brivox
