// SPDX-License-Identifier: MIT
// Throughput of BLAKE3 in each of its forms on one core: the portable
// compression one chunk at a time, and every wide form this processor runs
// (8 or 16 chunks side by side), over 1 MiB held in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/blake3.h"

namespace brivox {
namespace {

constexpr std::size_t kBytes = 1 << 20;

void BM_Blake3(benchmark::State& state, const blake3::WideForm* form) {
    std::vector<std::uint8_t> bytes(kBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    for (auto _ : state) benchmark::DoNotOptimize(blake3::Hash(bytes, form));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

[[maybe_unused]] const bool kRegistered = [] {
    benchmark::RegisterBenchmark("Blake3/portable", BM_Blake3, nullptr);
    for (const blake3::WideForm& form : blake3::WideForms())
        benchmark::RegisterBenchmark((std::string("Blake3/") + form.name).c_str(), BM_Blake3, &form);
    return true;
}();

}  // namespace
}  // namespace brivox
