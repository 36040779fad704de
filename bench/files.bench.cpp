// SPDX-License-Identifier: MIT
// Directory search and key file reading over large inputs: listing must grow
// about linearly with the number of entries (one sort), and lines must be
// read at buffer speed, not byte by byte.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "os/files.h"

namespace brivox {
namespace {

// A temporary folder that lives until the program ends.
class BenchDir {
public:
    BenchDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "brivox-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        path_ = templ + "/";
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A folder of `count` empty files with names in shuffled order, made once.
const std::string& DirectoryOf(std::int64_t count) {
    static std::map<std::int64_t, std::unique_ptr<BenchDir>> made;
    auto& dir = made[count];
    if (!dir) {
        dir = std::make_unique<BenchDir>();
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint64_t scrambled = (static_cast<std::uint64_t>(i) * 2654435761u) % 1000003u;
            std::string name = dir->path() + "file" + std::to_string(scrambled) + ".dat";
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
    }
    return dir->path();
}

void BM_ListDirectory(benchmark::State& state) {
    const std::string& dir = DirectoryOf(state.range(0));
    for (auto _ : state) {
        FindRecord record;
        std::int64_t found = 0;
        for (int r = FindFirst(dir + "*.*", FA_DIREC, record); r == 0; r = FindNext(record)) ++found;
        if (found != state.range(0) + 2) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListDirectory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadKeyFileLines(benchmark::State& state) {
    static BenchDir dir;
    const std::string path = dir.path() + "lines.key";
    {
        std::string text;
        for (int i = 0; i < 200000; ++i) text += "some file name " + std::to_string(i) + ".dat\t\t0A1B2C3D\r\n";
        HFILE f = _lcreat(path);
        _lwrite(f, text);
        _lclose(f);
    }
    std::int64_t bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        Result<TextStream> stream = TextStream::Open(path);
        std::size_t lines = 0;
        while (stream->ReadLine()) ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadKeyFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brivox
