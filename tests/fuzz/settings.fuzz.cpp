// SPDX-License-Identifier: MIT
// Fuzz target: the settings reader and writer over arbitrary file content,
// sections, keys and values. A write that succeeds must read back as the
// value written and leave every other key's value as it was; a write that is
// refused must leave the file byte for byte as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "os/files.h"

namespace brivox::fuzz {
namespace {

constexpr std::string_view kAbsent = "\x01<absent>";
constexpr std::size_t kRoom = 1 << 20;

// A folder of its own on a memory file system where there is one (the writer
// syncs and renames, which costs nothing there), removed at exit.
struct Scratch {
    std::string path;
    Scratch() {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        path = base + "/brivox-fuzz-XXXXXX";
        Check(::mkdtemp(path.data()) != nullptr, "mkdtemp");
        path += "/";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Folder() {
    static const Scratch scratch;
    return scratch.path;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameName(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(40);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string value = input.ConsumeRandomLengthString(80);
    const std::string otherSection = input.ConsumeRandomLengthString(40);
    const std::string otherKey = input.ConsumeRandomLengthString(40);
    const bool fileExists = input.ConsumeBool();
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string path = Folder() + "brivox.ini";
    std::filesystem::remove(path);
    if (fileExists) {
        std::ofstream(path, std::ios::binary) << content;
    }
    const std::string before = fileExists ? ReadAll(path) : std::string();
    const std::string otherBefore = GetPrivateProfileString(otherSection, otherKey, kAbsent, kRoom, path);

    if (!WritePrivateProfileString(section, key, value, path)) {
        Check(std::filesystem::exists(path) == fileExists, "a refused write creates nothing");
        Check(!fileExists || ReadAll(path) == before, "a refused write changes nothing");
        return 0;
    }
    Check(GetPrivateProfileString(section, key, kAbsent, kRoom, path) == value, "the value reads back");
    if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
        Check(GetPrivateProfileString(otherSection, otherKey, kAbsent, kRoom, path) == otherBefore,
              "other keys keep their values");
    }
    return 0;
}
