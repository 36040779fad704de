// SPDX-License-Identifier: MIT
// Reads small and large, by view and by copy, of several handles
// interleaved: the same bytes as the file, 0 at the end, the file position
// where the caller's reads left it, also across seeks, and nothing of a
// closed file under a reused handle number.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

std::string Pattern(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Reads `size` bytes (or up to the end) from `file` in one call.
std::string Read(HFILE file, std::size_t size) {
    std::vector<std::uint8_t> buffer(size);
    long got = _lread(file, buffer);
    if (got < 0) return "<error>";
    return std::string(buffer.begin(), buffer.begin() + got);
}

class ReadAheadTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Larger than one read-ahead, so reads cross refills.
    const std::string a = Pattern(600 * 1024 + 77, 1);
    const std::string b = Pattern(300 * 1024 + 5, 2);
    void SetUp() override {
        test::WriteFile(dir.path() + "a", a);
        test::WriteFile(dir.path() + "b", b);
    }
};

TEST_F(ReadAheadTest, SmallAndLargeReadsGiveTheFileThenZero) {
    for (std::size_t size : {std::size_t{128}, std::size_t{8192}, std::size_t{100000}, std::size_t{1 << 20}}) {
        HFILE file = _lopen(dir.path() + "a", OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        std::string all;
        for (std::string part; !(part = Read(file, size)).empty();) {
            ASSERT_NE(part, "<error>");
            all += part;
        }
        EXPECT_EQ(all, a) << "reads of " << size;
        EXPECT_EQ(Read(file, size), "");
        _lclose(file);
    }
}

// Two files read by lent views and a third by copies, interleaved: every
// view still shows its bytes after the other files' reads and refills, and
// each file arrives whole.
TEST_F(ReadAheadTest, LentViewsSurviveReadsOfOtherFiles) {
    HFILE fa = _lopen(dir.path() + "a", OF_READ);
    HFILE fb = _lopen(dir.path() + "b", OF_READ);
    HFILE fc = _lopen(dir.path() + "a", OF_READ);
    ASSERT_TRUE(fa != HFILE_ERROR && fb != HFILE_ERROR && fc != HFILE_ERROR);
    std::vector<std::uint8_t> bufferA(8192), bufferB(8192);
    std::span<const std::uint8_t> viewA, viewB;
    std::string allA, allB, allC;
    auto shown = [](std::span<const std::uint8_t> v) { return std::string(v.begin(), v.end()); };
    auto expectIntact = [&](const std::string& whole, std::size_t end, std::span<const std::uint8_t> view) {
        ASSERT_LE(view.size(), end);
        EXPECT_EQ(shown(view), whole.substr(end - view.size(), view.size()));
    };
    for (bool more = true; more;) {
        const long gotA = _lreadview(fa, bufferA, viewA);
        ASSERT_EQ(gotA, static_cast<long>(viewA.size()));
        allA += shown(viewA);
        expectIntact(b, allB.size(), viewB);
        const long gotB = _lreadview(fb, bufferB, viewB);
        ASSERT_EQ(gotB, static_cast<long>(viewB.size()));
        allB += shown(viewB);
        const std::string c = Read(fc, 8192);
        allC += c;
        expectIntact(a, allA.size(), viewA);
        expectIntact(b, allB.size(), viewB);
        more = gotA > 0 || gotB > 0 || !c.empty();
    }
    EXPECT_EQ(allA, a);
    EXPECT_EQ(allB, b);
    EXPECT_EQ(allC, a);
    _lclose(fa);
    _lclose(fb);
    _lclose(fc);
}

TEST_F(ReadAheadTest, InterleavedHandlesAndSeeksKeepTheirPositions) {
    HFILE fa = _lopen(dir.path() + "a", OF_READ);
    HFILE fb = _lopen(dir.path() + "b", OF_READ);
    ASSERT_NE(fa, HFILE_ERROR);
    ASSERT_NE(fb, HFILE_ERROR);
    EXPECT_EQ(Read(fa, 8192), a.substr(0, 8192));
    EXPECT_EQ(Read(fb, 100), b.substr(0, 100));
    EXPECT_EQ(Read(fa, 8192), a.substr(8192, 8192));
    EXPECT_EQ(_llseek(fa, 0, 1), 16384);  // the caller's position, not the read-ahead's
    EXPECT_EQ(Read(fa, 10), a.substr(16384, 10));
    EXPECT_EQ(_llseek(fa, 5, 0), 5);
    EXPECT_EQ(Read(fa, 8192), a.substr(5, 8192));
    EXPECT_EQ(_llseek(fb, -3, 2), static_cast<long>(b.size()) - 3);
    EXPECT_EQ(Read(fb, 8192), b.substr(b.size() - 3));
    _lclose(fa);
    _lclose(fb);
}

TEST_F(ReadAheadTest, ReusedHandleNumberReadsTheNewFile) {
    HFILE fa = _lopen(dir.path() + "a", OF_READ);
    EXPECT_EQ(Read(fa, 64), a.substr(0, 64));
    _lclose(fa);
    HFILE fb = _lopen(dir.path() + "b", OF_READ);
    EXPECT_EQ(Read(fb, 64), b.substr(0, 64));
    _lclose(fb);
}

TEST_F(ReadAheadTest, ReadFaultStillFails) {
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("/b"); });
    HFILE fb = _lopen(dir.path() + "b", OF_READ);
    HFILE fa = _lopen(dir.path() + "a", OF_READ);
    SetReadFaultForTesting(nullptr);
    EXPECT_EQ(Read(fb, 8192), "<error>");
    EXPECT_EQ(Read(fa, 8192), a.substr(0, 8192));
    _lclose(fa);
    _lclose(fb);
}

}  // namespace
}  // namespace brivox
