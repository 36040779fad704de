// SPDX-License-Identifier: MIT
// The multi-file hasher of lanes.h: the lane kernels for AVX2 and AVX-512,
// and the lanes' bookkeeping around them.
#include "engine/lanes.h"

#include <algorithm>
#include <cstring>

#include "engine/digest.h"

#if defined(__x86_64__)
#define BRIVOX_LANES_X86 1
#include <immintrin.h>
#endif

namespace brivox {
namespace {

// The chaining values A to D of every lane, a row per value, so each row
// loads into one vector register.
struct LaneWords {
    alignas(64) std::uint32_t w[4][16];
};

// Where an idle lane reads: zeros enough for the longest round of a lane
// (kLongestRun over the 8 lanes of AVX2).
constexpr std::size_t kIdleBytes = kLongestRun / 8;
alignas(64) constexpr std::uint8_t idleBlocks[kIdleBytes] = {};

using LaneKernel = void (*)(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count);

// The fewest busy lanes for which a vector round beats one stream per busy
// lane. A vector round costs the same however many lanes are busy; measured
// per core (brivox_bench Lanes/ and EngineRuns/), one lane of a full round
// gets 0.17 to 0.27 GB/s while one stream alone gets 0.6 (MD5) to 1.1 (MD4)
// GB/s, in both the 8- and the 16-lane form: the round pays from four lanes
// on. Below that (one large file, or the last files of a tree) each busy
// lane goes on its own.
constexpr std::size_t kFewestLanesForVector = 4;

#ifdef BRIVOX_LANES_X86
// ---- AVX-512: 16 lanes ---------------------------------------------------------
// The round functions are one ternary-logic instruction each; its immediate is
// the function's truth table over the inputs 0xF0, 0xCC, 0xAA.
// GCC 12 takes the intrinsics' own "undefined" start values for uninitialised
// reads; they are not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace avx512 {
#define BRIVOX_LANES_INLINE __attribute__((target("avx512f"), always_inline)) inline
#define BRIVOX_LANES_KERNEL __attribute__((target("avx512f")))
struct Ops {
    using V = __m512i;
    static BRIVOX_LANES_INLINE V Load(const std::uint32_t* p) { return _mm512_load_si512(p); }
    static BRIVOX_LANES_INLINE void Store(std::uint32_t* p, V v) { _mm512_store_si512(p, v); }
    static BRIVOX_LANES_INLINE V Set1(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static BRIVOX_LANES_INLINE V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static BRIVOX_LANES_INLINE V Select(V m, V x, V y) { return _mm512_ternarylogic_epi32(m, x, y, 0xCA); }
    static BRIVOX_LANES_INLINE V Majority(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0xE8); }
    static BRIVOX_LANES_INLINE V Xor3(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }
    static BRIVOX_LANES_INLINE V I(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
    template <int s>
    static BRIVOX_LANES_INLINE V Rotl(V x) {
        return _mm512_rol_epi32(x, s);
    }
    // The sixteen message words of every lane's block at `offset`: one load
    // per lane, transposed so that x[k] holds word k of every lane. Pairs of
    // rows interleave by words, then by word pairs; that leaves, in each
    // 128-bit quarter q of u[4g + m], word 4q + m of rows 4g to 4g + 3, and
    // two rounds of quarter shuffles gather each word's four quarters.
    static BRIVOX_LANES_INLINE void LoadWords(const std::uint8_t* const* p, std::size_t offset, V (&x)[16]) {
        V t[16];
        for (int i = 0; i < 16; i += 2) {
            const V a = _mm512_loadu_si512(p[i] + offset);
            const V b = _mm512_loadu_si512(p[i + 1] + offset);
            t[i] = _mm512_unpacklo_epi32(a, b);
            t[i + 1] = _mm512_unpackhi_epi32(a, b);
        }
        V u[16];
        for (int g = 0; g < 16; g += 4) {
            u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
            u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
            u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
            u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
        }
        for (int m = 0; m < 4; ++m) {
            const V v0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
            const V v1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
            const V v2 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
            const V v3 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
            x[m] = _mm512_shuffle_i32x4(v0, v2, 0x88);
            x[4 + m] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
            x[8 + m] = _mm512_shuffle_i32x4(v1, v3, 0x88);
            x[12 + m] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
        }
    }
};
#include "engine/lanes_rounds.inc"
#undef BRIVOX_LANES_INLINE
#undef BRIVOX_LANES_KERNEL
}  // namespace avx512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---- AVX2: 8 lanes ---------------------------------------------------------------
namespace avx2 {
#define BRIVOX_LANES_INLINE __attribute__((target("avx2"), always_inline)) inline
#define BRIVOX_LANES_KERNEL __attribute__((target("avx2")))
struct Ops {
    using V = __m256i;
    static BRIVOX_LANES_INLINE V Load(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
    static BRIVOX_LANES_INLINE void Store(std::uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
    static BRIVOX_LANES_INLINE V Set1(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static BRIVOX_LANES_INLINE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static BRIVOX_LANES_INLINE V Select(V m, V x, V y) {
        return _mm256_xor_si256(y, _mm256_and_si256(m, _mm256_xor_si256(x, y)));
    }
    static BRIVOX_LANES_INLINE V Majority(V a, V b, V c) {
        return _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
    }
    static BRIVOX_LANES_INLINE V Xor3(V a, V b, V c) { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
    static BRIVOX_LANES_INLINE V I(V b, V c, V d) {
        return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
    }
    template <int s>
    static BRIVOX_LANES_INLINE V Rotl(V x) {
        return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
    }
    // Eight rows of eight words transposed: pairs of rows interleave by
    // words, then by word pairs, and the 128-bit halves are paired last.
    static BRIVOX_LANES_INLINE void Transpose8(const V (&r)[8], V* x) {
        V t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
        }
        for (int g = 0; g < 8; g += 4) {
            u[g] = _mm256_unpacklo_epi64(t[g], t[g + 2]);
            u[g + 1] = _mm256_unpackhi_epi64(t[g], t[g + 2]);
            u[g + 2] = _mm256_unpacklo_epi64(t[g + 1], t[g + 3]);
            u[g + 3] = _mm256_unpackhi_epi64(t[g + 1], t[g + 3]);
        }
        for (int m = 0; m < 4; ++m) {
            x[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
            x[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
        }
    }
    // The sixteen message words of every lane's block at `offset`: each
    // block's halves (words 0 to 7, 8 to 15) as rows, transposed.
    static BRIVOX_LANES_INLINE void LoadWords(const std::uint8_t* const* p, std::size_t offset, V (&x)[16]) {
        V low[8], high[8];
        for (int j = 0; j < 8; ++j) {
            low[j] = _mm256_loadu_si256(reinterpret_cast<const V*>(p[j] + offset));
            high[j] = _mm256_loadu_si256(reinterpret_cast<const V*>(p[j] + offset + 32));
        }
        Transpose8(low, x);
        Transpose8(high, x + 8);
    }
};
#include "engine/lanes_rounds.inc"
#undef BRIVOX_LANES_INLINE
#undef BRIVOX_LANES_KERNEL
}  // namespace avx2
#endif

LaneKernel KernelFor(LaneForm form, bool md5) {
#ifdef BRIVOX_LANES_X86
    if (form == LaneForm::Avx512) return md5 ? avx512::LaneBlocks<true> : avx512::LaneBlocks<false>;
    if (form == LaneForm::Avx2) return md5 ? avx2::LaneBlocks<true> : avx2::LaneBlocks<false>;
#endif
    (void)form;
    (void)md5;
    return nullptr;
}

bool StopAsked(const RunHook& hook) { return hook && hook() == HookAnswer::Stop; }

}  // namespace

LaneForm BestLaneForm() {
#ifdef BRIVOX_LANES_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return LaneForm::Avx512;
    if (__builtin_cpu_supports("avx2")) return LaneForm::Avx2;
#endif
    return LaneForm::Single;
}

// ---- MultiFileHasher -----------------------------------------------------------------

struct MultiFileHasher::Lane {
    explicit Lane(std::size_t bufferSize) : reader(bufferSize) {}
    FileReader reader;
    CHECKSUMSTATE state;
    std::span<const std::uint8_t> run;  // what is left of the current run
    std::size_t tag = 0;
    bool busy = false;
};

MultiFileHasher::MultiFileHasher(std::uint16_t kind, std::size_t bufferSize, LaneForm form) : kind_(kind) {
    const bool digest = kind == KIND_MD4 || kind == KIND_MD5;
    form_ = digest ? std::min(form, BestLaneForm()) : LaneForm::Single;
    const auto count = static_cast<std::size_t>(form_);
    for (std::size_t i = 0; i < count; ++i) lanes_.push_back(std::make_unique<Lane>(bufferSize));
    roundBytes_ = kLongestRun / count;
}

MultiFileHasher::~MultiFileHasher() = default;

void MultiFileHasher::Add(HFILE file, std::size_t tag) {
    for (auto& lane : lanes_) {
        if (lane->busy) continue;
        lane->reader.Start(file);
        InitChecksum(lane->state, kind_);
        lane->run = {};
        lane->tag = tag;
        lane->busy = true;
        ++busy_;
        return;
    }
}

void MultiFileHasher::Free(Lane& lane, FileResult result, std::vector<FileResult>& ended) {
    lane.busy = false;
    --busy_;
    ended.push_back(std::move(result));
}

// Gives each busy lane whose run is used up its next run; a file that ends
// (its last piece, or a failed read) is finished and its lane freed. True
// when a file ended.
bool MultiFileHasher::RefillLanes(std::vector<FileResult>& ended) {
    bool anyEnded = false;
    for (auto& lane : lanes_) {
        if (!lane->busy || !lane->run.empty()) continue;
        const PieceRun run = lane->reader.NextRun();
        FileResult result{lane->tag, {ChecksumOutcome::ReadFailed, "", lane->state.width}};
        if (!run.failed && !run.last) {
            lane->run = run.bytes;
            continue;
        }
        if (run.last) {
            UpdateChecksum(lane->state, run.bytes);
            FinishChecksum(lane->state);
            result.checksum.outcome = ChecksumOutcome::Whole;
            result.checksum.text = KeyFileTextOf(lane->state);
        }
        Free(*lane, std::move(result), ended);
        anyEnded = true;
    }
    return anyEnded;
}

void MultiFileHasher::StopAll(std::vector<FileResult>& ended) {
    for (auto& lane : lanes_)
        if (lane->busy) Free(*lane, {lane->tag, {ChecksumOutcome::Stopped, "", lane->state.width}}, ended);
}

// One round: as many whole pieces of every busy lane as the shortest run
// holds, at most roundBytes_. Every busy lane holds a run here.
void MultiFileHasher::Round() {
    std::size_t bytes = roundBytes_;
    for (const auto& lane : lanes_)
        if (lane->busy) bytes = std::min(bytes, lane->run.size());
    const LaneKernel kernel = busy_ >= kFewestLanesForVector ? KernelFor(form_, kind_ == KIND_MD5) : nullptr;
    if (!kernel) {
        for (auto& lane : lanes_)
            if (lane->busy) UpdateChecksum(lane->state, lane->run.first(bytes));
    } else {
        LaneWords words{};
        const std::uint8_t* blocks[16];
        for (std::size_t j = 0; j < lanes_.size(); ++j) {
            const Lane& lane = *lanes_[j];
            blocks[j] = lane.busy ? lane.run.data() : idleBlocks;
            for (int k = 0; k < 4; ++k) words.w[k][j] = lane.state.words[k];
        }
        kernel(words, blocks, bytes / kPieceSize);
        for (std::size_t j = 0; j < lanes_.size(); ++j) {
            Lane& lane = *lanes_[j];
            for (int k = 0; k < 4; ++k) lane.state.words[k] = words.w[k][j];
            lane.state.bitCount += static_cast<std::uint32_t>(bytes) * 8u;
        }
    }
    for (auto& lane : lanes_)
        if (lane->busy) lane->run = lane->run.subspan(bytes);
}

void MultiFileHasher::Advance(std::vector<FileResult>& ended, const RunHook& hook) {
    while (busy_ > 0) {
        if (StopAsked(hook)) {
            StopAll(ended);
            return;
        }
        if (RefillLanes(ended)) return;
        Round();
    }
}

}  // namespace brivox
