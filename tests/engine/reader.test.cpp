// SPDX-License-Identifier: MIT
// The piecewise reader: piece and run sequences for both buffer sizes (read
// into a page-aligned buffer), the drive classes, failed reads, and files
// left halfway.
#include "engine/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace brivox {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed afterwards.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "brivox-reader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ + "/";
    }
    void TearDown() override {
        SetReadFaultForTesting(nullptr);
        SetDriveTypeForTesting(nullptr);
        FreeReadBuffer();
        fs::remove_all(dir_);
    }

    // A file of `length` bytes whose every byte depends on its position and on `seed`.
    std::string MakeFile(const std::string& name, std::size_t length, int seed = 0) {
        std::string path = dir_ + name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < length; ++i) out.put(static_cast<char>((i * 7 + i / 251 + seed) & 0xFF));
        return path;
    }

    static std::vector<std::uint8_t> Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string dir_;
};

// Two directories that fall into the two drive classes on any Linux machine:
// a missing one (small class) and /proc, which no block device backs (large).
const std::pair<std::string, std::size_t> bufferClasses[] = {
    {"/nonexistent-brivox-dir/", kSmallReadBuffer},
    {"/proc/", kLargeReadBuffer},
};

TEST_F(ReaderTest, BufferSizeFollowsTheDriveClass) {
    for (const auto& [directory, size] : bufferClasses) {
        ASSERT_TRUE(AllocReadBuffer(directory));
        EXPECT_EQ(ReadBufferSize(), size) << directory;
    }
    FreeReadBuffer();
    EXPECT_EQ(ReadBufferSize(), 0u);
    FreeReadBuffer();  // a second release does nothing
    EXPECT_EQ(ReadBufferSize(), 0u);
}

// Every drive class, faked: removable media, a missing directory and an
// unknown device get the small buffer, local and network disks the large.
TEST_F(ReaderTest, RemovableMediaGetTheSmallBuffer) {
    const std::pair<int, std::size_t> classes[] = {
        {DRIVE_REMOVABLE, kSmallReadBuffer}, {DRIVE_UNKNOWN, kSmallReadBuffer}, {DRIVE_NO_ROOT_DIR, kSmallReadBuffer},
        {DRIVE_FIXED, kLargeReadBuffer},     {DRIVE_REMOTE, kLargeReadBuffer},
    };
    for (const auto& [drive, size] : classes) {
        SetDriveTypeForTesting([type = drive](const std::string&) { return type; });
        ASSERT_TRUE(AllocReadBuffer(dir_));
        EXPECT_EQ(ReadBufferSize(), size) << "drive type " << drive;
        EXPECT_EQ(ReadBufferSizeFor(dir_), size) << "drive type " << drive;
    }
}

// Runs are whole pieces, none longer than kLongestRun, and then the last
// piece of length mod 64 comes alone; together they are the file.
TEST_F(ReaderTest, FileArrivesAsRunsOfWholePiecesThenTheLastPiece) {
    for (const std::size_t bufferSize : {kSmallReadBuffer, kLargeReadBuffer}) {
        FileReader reader(bufferSize);
        for (std::size_t length : {0, 63, 64, 8200, 16384, 131072, 200037}) {
            SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", length " + std::to_string(length));
            const std::string path = MakeFile("r" + std::to_string(length), length, 5);
            const HFILE file = _lopen(path, OF_READ);
            ASSERT_NE(file, HFILE_ERROR);
            reader.Start(file);
            std::vector<std::uint8_t> data;
            PieceRun run;
            // Each read fills the buffer from its start, where a run then
            // begins: the lowest run address is where the reads go.
            std::uintptr_t lowest = UINTPTR_MAX;
            do {
                run = reader.NextRun();
                ASSERT_FALSE(run.failed);
                if (!run.last) {
                    EXPECT_EQ(run.bytes.size() % kPieceSize, 0u);
                    EXPECT_GT(run.bytes.size(), 0u);
                    EXPECT_LE(run.bytes.size(), kLongestRun);
                }
                if (!run.bytes.empty()) lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(run.bytes.data()));
                data.insert(data.end(), run.bytes.begin(), run.bytes.end());
            } while (!run.last);
            _lclose(file);
            EXPECT_EQ(run.bytes.size(), length % kPieceSize);
            EXPECT_EQ(data, Content(path));
            if (length > 0) {
                EXPECT_EQ(lowest % 4096, 0u) << "reads go into a buffer aligned to a page";
            }
        }
    }
}

// A read that fails after the first 100,000 bytes (not a multiple of 64)
// fails the file: the bytes before it never pass for a short file.
TEST_F(ReaderTest, FailureAfterTheFirstBytesFailsTheFile) {
    const std::string path = MakeFile("bad", 300000, 6);
    SetReadFaultForTesting([&](std::string_view p) { return p == path; }, 100000);
    const HFILE file = _lopen(path, OF_READ);
    FileReader reader(kLargeReadBuffer);
    reader.Start(file);
    std::size_t delivered = 0;
    PieceRun run;
    do {
        run = reader.NextRun();
        delivered += run.bytes.size();
    } while (!run.failed && !run.last);
    _lclose(file);
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.last);
    EXPECT_LE(delivered, 100000u);
    EXPECT_TRUE(reader.NextRun().failed);  // and stays failed
}

TEST_F(ReaderTest, FileArrivesAsFullPiecesThenOneShortPiece) {
    for (const auto& [directory, size] : bufferClasses) {
        ASSERT_TRUE(AllocReadBuffer(directory));
        for (std::size_t length : {0, 63, 64, 100, 128, 200, 8192, 8200}) {
            SCOPED_TRACE("buffer " + std::to_string(size) + ", length " + std::to_string(length));
            const std::string path = MakeFile("f" + std::to_string(length), length);
            HFILE file = OpenForChecksum(path);
            ASSERT_NE(file, HFILE_ERROR);

            std::vector<int> counts;
            std::vector<std::uint8_t> data;
            Piece piece;
            int n;
            do {
                n = ReadPiece(file, piece);
                ASSERT_GE(n, 0);
                counts.push_back(n);
                data.insert(data.end(), piece.begin(), piece.begin() + n);
            } while (n == 64);
            _lclose(file);

            std::vector<int> expected(length / 64, 64);
            expected.push_back(static_cast<int>(length % 64));
            EXPECT_EQ(counts, expected);
            EXPECT_EQ(data, Content(path));
        }
    }
}

// A pipe whose writer delivers the data in small bursts, as a network copy
// or a slow program would: every burst is a short read, and yet the pieces
// are the whole data, full pieces first.
TEST_F(ReaderTest, PipeDeliveringInBurstsArrivesWhole) {
    const std::string path = MakeFile("data", 1000);
    const std::vector<std::uint8_t> bytes = Content(path);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size(); at += 300) {
            const std::size_t n = std::min<std::size_t>(300, bytes.size() - at);
            EXPECT_EQ(::write(ends[1], bytes.data() + at, n), static_cast<ssize_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(ends[1]);
    });
    ASSERT_TRUE(AllocReadBuffer(dir_));
    const HFILE file = StartChecksumOf(ends[0]);
    std::vector<std::uint8_t> data;
    Piece piece;
    int n;
    do {
        n = ReadPiece(file, piece);
        if (n < 0) break;
        data.insert(data.end(), piece.begin(), piece.begin() + n);
    } while (n == 64);
    writer.join();
    EXPECT_GE(n, 0);
    ::close(ends[0]);
    EXPECT_EQ(data, bytes);
}

TEST_F(ReaderTest, AbandonedFileDoesNotLeakIntoTheNext) {
    const std::string first = MakeFile("first", 300, 1);
    const std::string second = MakeFile("second", 300, 2);
    const auto secondBytes = Content(second);
    for (const auto& [directory, size] : bufferClasses) {
        ASSERT_TRUE(AllocReadBuffer(directory));
        Piece piece;
        HFILE a = OpenForChecksum(first);
        ASSERT_EQ(ReadPiece(a, piece), 64);  // left with buffered bytes to spare
        _lclose(a);

        HFILE b = OpenForChecksum(second);
        ASSERT_EQ(ReadPiece(b, piece), 64);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), secondBytes.begin())) << size;
        _lclose(b);
    }
}

TEST_F(ReaderTest, FailedRefillAnswersMinusOneAndTheNextFileStartsCleanly) {
    const std::string bad = MakeFile("bad", 100, 3);
    const std::string good = MakeFile("good", 100, 4);
    const auto goodBytes = Content(good);
    SetReadFaultForTesting([&](std::string_view path) { return path == bad; });
    ASSERT_TRUE(AllocReadBuffer(dir_));

    // Leave the good file halfway first, so a stale position would show.
    Piece piece;
    HFILE g = OpenForChecksum(good);
    ASSERT_EQ(ReadPiece(g, piece), 64);
    _lclose(g);

    HFILE b = OpenForChecksum(bad);
    ASSERT_NE(b, HFILE_ERROR);
    piece.fill(0xEE);
    EXPECT_EQ(ReadPiece(b, piece), -1);
    EXPECT_TRUE(std::all_of(piece.begin(), piece.end(), [](std::uint8_t v) { return v == 0xEE; }));
    _lclose(b);

    g = OpenForChecksum(good);
    EXPECT_EQ(ReadPiece(g, piece), 64);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), goodBytes.begin()));
    EXPECT_EQ(ReadPiece(g, piece), 36);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 36, goodBytes.begin() + 64));
    _lclose(g);
}

TEST_F(ReaderTest, RefusesWhatItCannotRead) {
    ASSERT_TRUE(AllocReadBuffer(dir_));
    EXPECT_EQ(OpenForChecksum(dir_ + "missing"), HFILE_ERROR);
    EXPECT_EQ(OpenForChecksum(dir_), HFILE_ERROR);  // a directory

    // Without a buffer, a read fails instead of passing for an empty file.
    const std::string path = MakeFile("data", 10);
    FreeReadBuffer();
    HFILE file = OpenForChecksum(path);
    Piece piece;
    EXPECT_EQ(ReadPiece(file, piece), -1);
    _lclose(file);
}

}  // namespace
}  // namespace brivox
