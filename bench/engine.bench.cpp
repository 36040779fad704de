// Throughput of the checksum engine: every algorithm kind fed 1 MiB in
// 64-byte pieces, as the passes feed it, and the whole path from a cached
// file through the piecewise reader into the engine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "engine/methods.h"
#include "engine/reader.h"

namespace brivox {
namespace {

struct KindName {
    std::uint16_t kind;
    const char* name;
};
constexpr KindName kinds[] = {
    {KIND_CRC16, "CRC16"},   {KIND_CRC16_REVERSE, "CRC16_REVERSE"}, {KIND_CCITT, "CCITT"},
    {KIND_CCITT_REVERSE, "CCITT_REVERSE"}, {KIND_CRC32, "CRC32"}, {KIND_CRC32_INVERTED, "CRC32_INVERTED"},
    {KIND_LRC16, "LRC16"},   {KIND_MD4, "MD4"},   {KIND_MD5, "MD5"},
    {KIND_SUM8, "SUM8"},     {KIND_SUM16, "SUM16"}, {KIND_SUM32, "SUM32"},
};

constexpr std::size_t kInputSize = 1 << 20;

std::vector<std::uint8_t> Input(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 0x12345678;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// One 1 MiB "file" per iteration: 64-byte pieces, then the empty last piece.
void BM_Kind(benchmark::State& state, std::uint16_t kind) {
    const auto data = Input(kInputSize);
    SelectMethod(kind);
    for (auto _ : state) {
        CHECKSUMSTATE sum;
        InitChecksum(sum);
        std::span<const std::uint8_t> rest(data);
        for (; rest.size() >= kPieceSize; rest = rest.subspan(kPieceSize)) UpdateChecksum(sum, rest.first(kPieceSize));
        UpdateChecksum(sum, rest);
        FinishChecksum(sum);
        benchmark::DoNotOptimize(sum.words);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kInputSize);
}

// A file of 8 MiB in the temporary directory, read once so it is cached;
// each iteration opens it, takes its pieces, checksums and formats them.
// Without the engine (ReaderOnly) it shows what reading and handing out the
// pieces cost by themselves: the floor under every method.
void BM_ReaderAndEngine(benchmark::State& state, std::uint16_t kind, bool withEngine) {
    constexpr std::size_t kFileSize = 8 << 20;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/";
    const std::string path = dir + "brivox-bench-" + std::to_string(::getpid());
    {
        const auto data = Input(kFileSize);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    SelectMethod(kind);
    if (!AllocReadBuffer(dir)) state.SkipWithError("no read buffer");
    state.SetLabel("buffer " + std::to_string(ReadBufferSize()));
    for (auto _ : state) {
        HFILE file = OpenForChecksum(path);
        CHECKSUMSTATE sum;
        InitChecksum(sum);
        Piece piece;
        int count;
        do {
            count = ReadPiece(file, piece);
            if (count < 0) break;
            if (withEngine) {
                UpdateChecksum(sum, std::span<const std::uint8_t>(piece).first(static_cast<std::size_t>(count)));
            } else {
                benchmark::DoNotOptimize(piece);
            }
        } while (count == static_cast<int>(kPieceSize));
        _lclose(file);
        FinishChecksum(sum);
        ChecksumText text;
        benchmark::DoNotOptimize(FormatChecksum(sum, text));
    }
    FreeReadBuffer();
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

[[maybe_unused]] const bool registered = [] {
    for (const KindName& k : kinds)
        benchmark::RegisterBenchmark((std::string("Engine/") + k.name).c_str(), BM_Kind, k.kind);
    for (std::uint16_t kind : {KIND_CRC32_INVERTED, KIND_MD5, KIND_SUM32})
        for (const KindName& k : kinds)
            if (k.kind == kind)
                benchmark::RegisterBenchmark((std::string("ReaderAndEngine/") + k.name).c_str(), BM_ReaderAndEngine, kind, true);
    benchmark::RegisterBenchmark("ReaderOnly", BM_ReaderAndEngine, KIND_SUM32, false);
    return true;
}();

}  // namespace
}  // namespace brivox
