// SPDX-License-Identifier: MIT
// Throughput of the checksum engine: every algorithm kind fed 1 MiB in single
// 64-byte pieces and in runs of pieces; the whole path from a cached file
// through the reader and the one-file loop; and MD4 and MD5 over many files
// at once in every lane form this processor runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "engine/checksum_file.h"
#include "engine/forms.h"
#include "engine/kinds.h"
#include "engine/lanes.h"
#include "engine/methods.h"
#include "engine/parts.h"
#include "engine/reader.h"

namespace brivox {
namespace {

// Where the figures come from: the forms chosen at run time on this
// processor, in the context every report starts with (bench/machine.sh
// reads them from there).
const char* EngineFormName(EngineForm form) {
    switch (form) {
        case EngineForm::Plain: return "plain";
        case EngineForm::Portable: return "portable (slicing by 8)";
        case EngineForm::Vector: return "vector (carry-less multiplication)";
        case EngineForm::Vector256: return "vector256 (256-bit carry-less multiplication)";
        case EngineForm::Vector512: return "vector512 (512-bit carry-less multiplication)";
    }
    return "?";
}
const char* LaneFormName(LaneForm form) {
    switch (form) {
        case LaneForm::Single: return "single";
        case LaneForm::Avx2: return "AVX2, 8 lanes";
        case LaneForm::Avx512: return "AVX-512, 16 lanes";
    }
    return "?";
}
[[maybe_unused]] const bool kFormsInContext = [] {
    benchmark::AddCustomContext("engine form", EngineFormName(BestEngineForm()));
    benchmark::AddCustomContext("lane form", LaneFormName(BestLaneForm()));
    return true;
}();

constexpr std::size_t kInputSize = 1 << 20;

std::vector<std::uint8_t> Input(std::size_t size, std::uint32_t seed = 0x12345678) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// A file in the temporary directory, made at the first use and read once so
// it is cached; removed when the program ends.
class BenchFile {
public:
    BenchFile(const std::string& name, std::size_t size, std::uint32_t seed = 1)
        : path_(std::filesystem::temp_directory_path().string() + "/brivox-bench-" + std::to_string(::getpid()) +
                "-" + name) {
        const auto data = Input(size, seed);
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    ~BenchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One 1 MiB "file" per iteration: runs of `runBytes` (64: one piece per
// call, as the one-piece reader hands them out), then the empty last piece.
void BM_Kind(benchmark::State& state, std::uint16_t kind, std::size_t runBytes) {
    const auto data = Input(kInputSize);
    for (auto _ : state) {
        CHECKSUMSTATE sum;
        InitChecksum(sum, kind);
        std::span<const std::uint8_t> rest(data);
        for (; rest.size() >= runBytes; rest = rest.subspan(runBytes)) UpdateChecksum(sum, rest.first(runBytes));
        UpdateChecksum(sum, rest);
        FinishChecksum(sum);
        benchmark::DoNotOptimize(sum.words);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kInputSize);
}

// BM_Kind's long runs in one form, for the forms side by side: the form is
// limited for the loop and the best one restored after it.
void BM_KindInForm(benchmark::State& state, std::uint16_t kind, EngineForm form) {
    if (form > BestEngineForm()) {
        state.SkipWithError("this processor lacks the form");
        return;
    }
    SetEngineFormForTesting(form);
    BM_Kind(state, kind, kLongestRun);
    SetEngineFormForTesting(kHighestEngineForm);
}

// A cached 8 MiB file per iteration through ChecksumFile, with a hook that
// does nothing; without the engine (ReaderOnly) it shows what reading and
// handing out the runs cost by themselves: the floor under every kind.
constexpr std::size_t kFileSize = 8 << 20;

void BM_ReaderAndEngine(benchmark::State& state, std::uint16_t kind) {
    static const BenchFile file("reader", kFileSize);
    FileReader reader(kLargeReadBuffer);
    std::size_t hooks = 0;
    const RunHook hook = [&] {
        ++hooks;
        return HookAnswer::Continue;
    };
    for (auto _ : state) {
        const HFILE handle = _lopen(file.path(), OF_READ);
        benchmark::DoNotOptimize(ChecksumFile(reader, handle, kind, hook));
        _lclose(handle);
    }
    state.counters["hooks/file"] = static_cast<double>(hooks) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

void BM_ReaderOnly(benchmark::State& state) {
    static const BenchFile file("reader-only", kFileSize);
    FileReader reader(kLargeReadBuffer);
    for (auto _ : state) {
        const HFILE handle = _lopen(file.path(), OF_READ);
        reader.Start(handle);
        for (PieceRun run = reader.NextRun(); !run.last && !run.failed; run = reader.NextRun())
            benchmark::DoNotOptimize(run.bytes.data());
        _lclose(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

// A sparse file (a MiB of data at each end, a hole between) through the
// one-file loop and in parts on two threads: the hole is passed over
// unread, computed at once by the CRCs and sums, fed from zeros in memory
// to the digests. Bytes processed count the hole.
class SparseBenchFile {
public:
    explicit SparseBenchFile(std::uint64_t size)
        : path_(std::filesystem::temp_directory_path().string() + "/brivox-bench-" + std::to_string(::getpid()) +
                "-sparse-" + std::to_string(size)) {
        const auto data = Input(kInputSize);
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), data.size());
        out.seekp(static_cast<std::streamoff>(size - data.size()));
        out.write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    ~SparseBenchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_SparseFile(benchmark::State& state, std::uint16_t kind, bool inParts) {
    const std::uint64_t size = std::uint64_t{1} << state.range(0);
    const SparseBenchFile file(size);
    FileReader reader(kLargeReadBuffer);
    for (auto _ : state) {
        const HFILE handle = _lopen(file.path(), OF_READ);
        benchmark::DoNotOptimize(inParts ? ChecksumFileInParts(handle, size, kind, 2) : ChecksumFile(reader, handle, kind));
        _lclose(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// 64 cached files of 1 MiB per iteration through one MultiFileHasher: the
// lanes against one file at a time (Single) on one thread.
constexpr std::size_t kManyFiles = 64;

const std::vector<std::unique_ptr<BenchFile>>& ManyFiles() {
    static const auto files = [] {
        std::vector<std::unique_ptr<BenchFile>> made;
        for (std::size_t i = 0; i < kManyFiles; ++i)
            made.push_back(std::make_unique<BenchFile>("many" + std::to_string(i), kInputSize, 7 + i));
        return made;
    }();
    return files;
}

void BM_Lanes(benchmark::State& state, std::uint16_t kind, LaneForm form) {
    const auto& files = ManyFiles();
    MultiFileHasher hasher(kind, kLargeReadBuffer, form);
    if (hasher.Form() != form) state.SkipWithError("this processor lacks the lane form");
    std::vector<HFILE> handles(files.size());
    std::vector<FileResult> ended;
    for (auto _ : state) {
        std::size_t next = 0;
        while (next < files.size() || hasher.Busy() > 0) {
            for (; hasher.HasRoom() && next < files.size(); ++next) {
                handles[next] = _lopen(files[next]->path(), OF_READ);
                hasher.Add(handles[next], next);
            }
            hasher.Advance(ended);
            for (const FileResult& r : ended) _lclose(handles[r.tag]);
            ended.clear();
        }
    }
    state.SetLabel(std::to_string(hasher.Lanes()) + " lanes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kManyFiles * kInputSize);
}

[[maybe_unused]] const bool registered = [] {
    for (const KindDescriptor& k : AllKinds()) {
        benchmark::RegisterBenchmark((std::string("Engine/") + k.name).c_str(), BM_Kind, k.kind, kPieceSize);
        benchmark::RegisterBenchmark((std::string("EngineRuns/") + k.name).c_str(), BM_Kind, k.kind, kLongestRun);
        benchmark::RegisterBenchmark((std::string("ReaderAndEngine/") + k.name).c_str(), BM_ReaderAndEngine, k.kind);
    }
    for (std::uint16_t kind : {KIND_CRC16, KIND_CRC32, KIND_SUM32})
        for (EngineForm form : {EngineForm::Portable, EngineForm::Vector, EngineForm::Vector256, EngineForm::Vector512})
            benchmark::RegisterBenchmark(
                (std::string("EngineForms/") + FindKind(kind)->name + "/" + EngineFormName(form)).c_str(),
                BM_KindInForm, kind, form);
    benchmark::RegisterBenchmark("ReaderOnly", BM_ReaderOnly);
    benchmark::RegisterBenchmark("SparseFile/CRC32", BM_SparseFile, KIND_CRC32, false)->Arg(36)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SparseFile/CRC32/InParts", BM_SparseFile, KIND_CRC32, true)->Arg(36)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SparseFile/SUM32", BM_SparseFile, KIND_SUM32, false)->Arg(36)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SparseFile/MD5", BM_SparseFile, KIND_MD5, false)->Arg(30)->Unit(benchmark::kMillisecond);
    const std::pair<LaneForm, const char*> forms[] = {
        {LaneForm::Single, "Single"}, {LaneForm::Avx2, "Avx2"}, {LaneForm::Avx512, "Avx512"}};
    for (std::uint16_t kind : {KIND_MD4, KIND_MD5})
        for (const auto& [form, name] : forms)
            benchmark::RegisterBenchmark((std::string("Lanes/") + FindKind(kind)->name + "/" + name).c_str(), BM_Lanes,
                                         kind, form)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace brivox
