// SPDX-License-Identifier: MIT
// Several files at once: every lane form this processor runs gives each file
// the result of the plain form, whatever the file sizes and however the
// lanes end and refill; a failed read or a stop reaches only the files it
// concerns.
#include "engine/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/forms.h"
#include "engine/methods.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

class LanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every tail length 0 to 130, then files of random sizes up to 300 KB
        // so that lanes run through several reads and end at different times,
        // all in shuffled order.
        std::mt19937 rng(20261216);
        std::vector<std::size_t> sizes;
        for (std::size_t tail = 0; tail <= 130; ++tail) sizes.push_back(tail);
        for (int i = 0; i < 24; ++i) sizes.push_back(rng() % 300000);
        std::shuffle(sizes.begin(), sizes.end(), rng);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string bytes(sizes[i], '\0');
            for (char& c : bytes) c = static_cast<char>(rng());
            paths.push_back(dir.path() + "f" + std::to_string(i));
            test::WriteFile(paths.back(), bytes);
        }
    }
    void TearDown() override {
        SetReadFaultForTesting(nullptr);
        SetEngineFormForTesting(kHighestEngineForm);
    }

    // Each file's text by the plain form, one file at a time.
    std::vector<std::string> PlainTexts(std::uint16_t kind) const {
        SetEngineFormForTesting(EngineForm::Plain);
        std::vector<std::string> texts;
        FileReader reader;
        for (const std::string& path : paths) {
            const HFILE file = _lopen(path, OF_READ);
            texts.push_back(ChecksumFile(reader, file, kind).text);
            _lclose(file);
        }
        SetEngineFormForTesting(kHighestEngineForm);
        return texts;
    }

    // All files through the hasher, lanes refilled as files end; the results
    // by file, and the files that came back stopped.
    std::vector<FileChecksum> Hash(MultiFileHasher& hasher, const RunHook& hook = {}) const {
        std::vector<FileChecksum> results(paths.size());
        std::vector<HFILE> handles(paths.size(), HFILE_ERROR);
        std::vector<FileResult> ended;
        std::size_t next = 0;
        bool stopped = false;
        while (!stopped && (next < paths.size() || hasher.Busy() > 0)) {
            for (; hasher.HasRoom() && next < paths.size(); ++next) {
                handles[next] = _lopen(paths[next], OF_READ);
                hasher.Add(handles[next], next);
            }
            hasher.Advance(ended, hook);
            for (const FileResult& r : ended) {
                _lclose(handles[r.tag]);
                results[r.tag] = r.checksum;
                stopped = stopped || r.checksum.outcome == ChecksumOutcome::Stopped;
            }
            ended.clear();
        }
        EXPECT_EQ(hasher.Busy(), 0u);
        return results;
    }

    static std::vector<LaneForm> Forms() {
        std::vector<LaneForm> forms{LaneForm::Single};
        if (BestLaneForm() >= LaneForm::Avx2) forms.push_back(LaneForm::Avx2);
        if (BestLaneForm() >= LaneForm::Avx512) forms.push_back(LaneForm::Avx512);
        return forms;
    }

    test::TempDir dir;
    std::vector<std::string> paths;
};

TEST_F(LanesTest, EveryLaneFormGivesThePlainResults) {
    for (std::uint16_t kind : {KIND_MD4, KIND_MD5}) {
        const std::vector<std::string> plain = PlainTexts(kind);
        for (LaneForm form : Forms()) {
            MultiFileHasher hasher(kind, kLargeReadBuffer, form);
            ASSERT_EQ(hasher.Form(), form);
            EXPECT_EQ(hasher.Lanes(), static_cast<std::size_t>(form));
            const std::vector<FileChecksum> results = Hash(hasher);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                ASSERT_EQ(results[i].outcome, ChecksumOutcome::Whole) << "file " << i;
                ASSERT_EQ(results[i].text, plain[i]) << "kind " << kind << ", lanes " << hasher.Lanes() << ", file "
                                                     << i;
                ASSERT_EQ(results[i].width, 128);
            }
        }
    }
}

// The other kinds go one file at a time, with the same results.
TEST_F(LanesTest, OtherKindsTakeOneLane) {
    const std::vector<std::string> plain = PlainTexts(KIND_CRC32_INVERTED);
    MultiFileHasher hasher(KIND_CRC32_INVERTED);
    EXPECT_EQ(hasher.Form(), LaneForm::Single);
    const std::vector<FileChecksum> results = Hash(hasher);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(results[i].text, plain[i]) << "file " << i;
}

// One file fails after 100,000 bytes (not a multiple of 64) while the lanes
// beside it go on: only that file fails.
TEST_F(LanesTest, AFailedReadFailsOnlyItsFile) {
    const std::string bad = dir.path() + "bad";
    test::WriteFile(bad, std::string(250000, 'b'));
    paths.insert(paths.begin() + 3, bad);
    SetReadFaultForTesting([&](std::string_view p) { return p == bad; }, 100000);
    for (std::uint16_t kind : {KIND_MD4, KIND_MD5}) {
        const std::vector<std::string> plain = PlainTexts(kind);
        for (LaneForm form : Forms()) {
            MultiFileHasher hasher(kind, kLargeReadBuffer, form);
            const std::vector<FileChecksum> results = Hash(hasher);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const bool failing = paths[i] == bad;
                EXPECT_EQ(results[i].outcome, failing ? ChecksumOutcome::ReadFailed : ChecksumOutcome::Whole) << i;
                EXPECT_EQ(results[i].text, failing ? "" : plain[i]) << "lanes " << hasher.Lanes() << ", file " << i;
            }
        }
    }
}

// A stop ends every file in a lane at once: those come back stopped, the
// files that ended before keep their results, and no lane stays busy.
TEST_F(LanesTest, AStopEndsEveryFileInALane) {
    const std::vector<std::string> plain = PlainTexts(KIND_MD5);
    for (LaneForm form : Forms()) {
        MultiFileHasher hasher(KIND_MD5, kLargeReadBuffer, form);
        std::size_t calls = 0;
        const std::vector<FileChecksum> results =
            Hash(hasher, [&] { return ++calls == 40 ? HookAnswer::Stop : HookAnswer::Continue; });
        std::size_t whole = 0, stopped = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (results[i].outcome == ChecksumOutcome::Whole) {
                ++whole;
                EXPECT_EQ(results[i].text, plain[i]) << i;
            } else if (results[i].outcome == ChecksumOutcome::Stopped) {
                ++stopped;
                EXPECT_EQ(results[i].text, "");
            }
        }
        EXPECT_GT(whole, 0u) << "lanes " << hasher.Lanes();
        EXPECT_GT(stopped, 0u) << "lanes " << hasher.Lanes();
        EXPECT_LE(stopped, hasher.Lanes());
    }
}

}  // namespace
}  // namespace brivox
