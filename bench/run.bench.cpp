// SPDX-License-Identifier: MIT
// Whole Generate runs through RunPass, driven headless: one large cached
// file checksummed into a key file, with the pass pumping one window message
// per 64-byte piece. Compare with the engine's ReaderAndEngine figures for
// the same kind: the run should lose next to nothing to pumping.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/methods.h"
#include "patterns/patterns.h"
#include "headless/driver.h"
#include "window/window.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/state.h"

namespace brivox {
namespace {

constexpr std::size_t kFileSize = std::size_t{256} << 20;

int benchMethod = 0;
BOOL BenchMainProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return 0;
    for (std::string_view name : methodNames)
        SendDlgItemMessage(dlg, IDC_METHOD, CB_ADDSTRING, 0, TextArg(std::string(name).c_str()));
    SendDlgItemMessage(dlg, IDC_METHOD, CB_SETCURSEL, static_cast<WPARAM>(benchMethod), 0);
    return 1;
}

// The data directory with its one large file, written once per process (and
// so in the page cache), removed at exit.
const std::string& DataRoot() {
    static const std::string root = [] {
        std::string dir = std::filesystem::temp_directory_path().string() + "/brivox-run-bench-" +
                          std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(dir + "data");
        std::filesystem::create_directories(dir + "keys");
        std::vector<char> block(1 << 20);
        std::uint32_t x = 0x12345678;
        std::ofstream out(dir + "data/BIG.BIN", std::ios::binary);
        for (std::size_t done = 0; done < kFileSize; done += block.size()) {
            for (char& b : block) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<char>(x >> 24);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        std::atexit([] { std::filesystem::remove_all(DataRoot()); });
        return dir;
    }();
    return root;
}

void BM_GenerateRun(benchmark::State& state, int method) {
    const std::string& root = DataRoot();
    driver::ResetWindowSystem(100, 40);
    InstallResources();
    WNDCLASS wc;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = "BrivoxClass";
    RegisterClass(wc);
    shell = ShellState{};
    shell.curDir = root + "data/";
    shell.useKeyFile = true;
    shell.keyDir = root + "keys/";
    shell.keyName = "BENCH.KEY";
    shell.keyPath = shell.keyDir + shell.keyName;
    IncludeList() = {};
    AddPattern(IncludeList(), "*.*");
    benchMethod = method;
    HWND main = CreateDialog(0, IDD_MAIN, HWND{}, BenchMainProc);
    ShowWindow(main, SW_SHOW);

    for (auto _ : state) {
        driver::PushIdleStep([] {  // Generate Options: overwrite the key file
            CheckDlgButton(GetActiveWindow(), IDC_OVERWRITE, BST_CHECKED);
            driver::PressKey(VK_RETURN);
        });
        RunPass(main, true);
    }
    std::ifstream key(shell.keyPath);
    std::string text((std::istreambuf_iterator<char>(key)), {});
    if (text.find("BIG.BIN") == std::string::npos) state.SkipWithError("the key file has no line");
    DestroyWindow(main);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

[[maybe_unused]] const bool registered = [] {
    // Methods of the kinds that the engine's ReaderAndEngine benchmark reads.
    for (int method : {17 /* PK-Zip: CRC32_INVERTED */, 15 /* MD5 */, 2 /* Checksum 32: SUM32 */}) {
        std::string name = "GenerateRun/" + std::string(methodNames[static_cast<std::size_t>(method)]);
        benchmark::RegisterBenchmark(name.c_str(), BM_GenerateRun, method)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
    }
    return true;
}();

}  // namespace
}  // namespace brivox
