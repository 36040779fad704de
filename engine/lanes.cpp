// SPDX-License-Identifier: MIT
// The multi-file hasher of lanes.h: the lanes' bookkeeping around the
// kernels of lanes_kernels.h, one per instruction set.
#include "engine/lanes.h"

#include <algorithm>
#include <cstring>

#include "engine/cpu.h"
#include "engine/lanes_kernels.h"

#if defined(__x86_64__)
#define BRIVOX_LANES_X86 1
#endif

namespace brivox {
namespace {

// Where an idle lane reads: zeros enough for the longest round of a lane
// (kLongestRun over the 8 lanes of AVX2).
constexpr std::size_t kIdleBytes = kLongestRun / 8;
alignas(64) constexpr std::uint8_t idleBlocks[kIdleBytes] = {};

// The fewest busy lanes for which a vector round beats one stream per busy
// lane. A vector round costs the same however many lanes are busy; measured
// per core (brivox_bench Lanes/ and EngineRuns/), one lane of a full round
// gets 0.17 to 0.27 GB/s while one stream alone gets 0.6 (MD5) to 1.1 (MD4)
// GB/s, in both the 8- and the 16-lane form: the round pays from four lanes
// on. Below that (one large file, or the last files of a tree) each busy
// lane goes on its own.
constexpr std::size_t kFewestLanesForVector = 4;

lanes::LaneKernel KernelFor(LaneForm form, bool md5) {
#ifdef BRIVOX_LANES_X86
    if (form == LaneForm::Avx512) return md5 ? lanes::Md5Avx512 : lanes::Md4Avx512;
    if (form == LaneForm::Avx2) return md5 ? lanes::Md5Avx2 : lanes::Md4Avx2;
#endif
    (void)form;
    (void)md5;
    return nullptr;
}

bool StopAsked(const RunHook& hook) { return hook && hook() == HookAnswer::Stop; }

}  // namespace

LaneForm BestLaneForm() {
#ifdef BRIVOX_LANES_X86
    if (CpuOffers(CpuFeature::Avx512f)) return LaneForm::Avx512;
    if (CpuOffers(CpuFeature::Avx2)) return LaneForm::Avx2;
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
        // One file at a time computes its holes' zeros at once; the vector
        // lanes take them as bytes, as any other.
        const bool counted = form_ == LaneForm::Single && ComputesZeroRuns(kind_);
        lane->reader.Start(file, counted ? Holes::Counted : Holes::AsBytes);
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
        PieceRun run = lane->reader.NextRun();
        for (; run.zeros > 0; run = lane->reader.NextRun()) UpdateChecksumZeros(lane->state, run.zeros);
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
    const lanes::LaneKernel kernel = busy_ >= kFewestLanesForVector ? KernelFor(form_, kind_ == KIND_MD5) : nullptr;
    if (!kernel) {
        for (auto& lane : lanes_)
            if (lane->busy) UpdateChecksum(lane->state, lane->run.first(bytes));
    } else {
        lanes::LaneWords words{};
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
