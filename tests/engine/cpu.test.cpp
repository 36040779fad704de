// SPDX-License-Identifier: MIT
// The ceiling on the instruction sets: what each BRIVOX_SIMD value names
// and what each ceiling lets through.
#include "engine/cpu.h"

#include <gtest/gtest.h>

namespace brivox {
namespace {

TEST(SimdCeiling, ValuesNameCeilingsAndUnknownOnesNone) {
    EXPECT_EQ(ParseSimdCeiling("none"), SimdCeiling::None);
    EXPECT_EQ(ParseSimdCeiling("sse4.1"), SimdCeiling::Sse41);
    EXPECT_EQ(ParseSimdCeiling("avx2"), SimdCeiling::Avx2);
    EXPECT_EQ(ParseSimdCeiling("avx512"), SimdCeiling::Avx512);
    // An unknown value gives no ceiling at all, which differs from "none", a real ceiling that
    // shuts every set out. Matching is exact: "AVX2" fails on case, "avx2 " on its trailing space.
    for (const char* unknown : {"", "AVX2", "avx", "sse2", "avx2 "}) EXPECT_EQ(ParseSimdCeiling(unknown), std::nullopt) << unknown;
}

TEST(SimdCeiling, EachCeilingAllowsTheSetsBelowIt) {
    struct Row {
        SimdCeiling ceiling;
        // Once a column turns true it stays true in the rows below. The 256-bit and carry-less
        // sets part from AVX-512 at the Avx2 row: vpclmulqdq is true there, avx512f still false.
        bool sse41Pclmul, avx2, vpclmulqdq, avx512f;
    } const rows[] = {
        {SimdCeiling::None, false, false, false, false},
        {SimdCeiling::Sse41, true, false, false, false},
        {SimdCeiling::Avx2, true, true, true, false},
        {SimdCeiling::Avx512, true, true, true, true},
    };
    for (const Row& r : rows) {
        // All rows share the four checks below, so the ceiling's number tells which row failed.
        SCOPED_TRACE(static_cast<int>(r.ceiling));
        EXPECT_EQ(AllowedUnder(CpuFeature::Sse41Pclmul, r.ceiling), r.sse41Pclmul);
        EXPECT_EQ(AllowedUnder(CpuFeature::Avx2, r.ceiling), r.avx2);
        EXPECT_EQ(AllowedUnder(CpuFeature::Vpclmulqdq, r.ceiling), r.vpclmulqdq);
        EXPECT_EQ(AllowedUnder(CpuFeature::Avx512f, r.ceiling), r.avx512f);
    }
}

}  // namespace
}  // namespace brivox
