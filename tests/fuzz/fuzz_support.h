// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets: a file in memory that the program's own
// file services can open by path, and a check that stops the fuzzer with a
// message when a property fails.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brivox::fuzz {

// Stops the run as a crash, so libFuzzer keeps the input that broke `what`.
inline void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

// An anonymous file in memory, reached by path through /proc/self/fd: no disk
// traffic per input, and nothing left behind.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("brivox-fuzz", 0)) {
        Check(fd_ >= 0, "memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

    void Write(std::string_view bytes) {
        Check(::ftruncate(fd_, 0) == 0, "ftruncate");
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Check(put > 0, "pwrite");
            done += static_cast<std::size_t>(put);
        }
    }

    std::string Read() const {
        std::string bytes;
        char chunk[8192];
        off_t at = 0;
        for (;;) {
            ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
            Check(got >= 0, "pread");
            if (got == 0) return bytes;
            bytes.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    int fd_;
    std::string path_;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace brivox::fuzz
