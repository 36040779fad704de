// SPDX-License-Identifier: MIT
// The cost of looking at the message queue when nothing is waiting: the
// passes do this after every 64-byte piece of every file.
#include <benchmark/benchmark.h>

#include "headless/driver.h"
#include "window/window.h"

namespace {

void BM_PeekMessageEmpty(benchmark::State& state) {
    brivox::driver::ResetWindowSystem();
    brivox::MSG msg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(brivox::PeekMessage(&msg, brivox::HWND{}, 0, 0, brivox::PM_REMOVE));
    }
    brivox::driver::ResetWindowSystem();
}
BENCHMARK(BM_PeekMessageEmpty);

// One posted message each round: the path a pass takes when input arrives.
void BM_PeekMessagePosted(benchmark::State& state) {
    brivox::driver::ResetWindowSystem();
    brivox::HWND w = brivox::CreateWindow(brivox::WC_STATIC, "", brivox::WS_POPUP, 0, 0, 1, 1, brivox::HWND{}, 0, 0);
    brivox::MSG msg;
    for (auto _ : state) {
        brivox::PostMessage(w, brivox::WM_NULL, 0, 0);
        benchmark::DoNotOptimize(brivox::PeekMessage(&msg, brivox::HWND{}, 0, 0, brivox::PM_REMOVE));
    }
    brivox::driver::ResetWindowSystem();
}
BENCHMARK(BM_PeekMessagePosted);

}  // namespace
