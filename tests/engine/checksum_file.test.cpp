// SPDX-License-Identifier: MIT
// The one-file loop: known answers through the reader at both buffer sizes,
// the stop hook and how often it is asked, failed reads at any offset, and
// readers running on several threads at once.
#include "engine/checksum_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/methods.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

class ChecksumFileTest : public ::testing::Test {
protected:
    void TearDown() override { SetReadFaultForTesting(nullptr); }

    std::string Make(const std::string& name, const std::string& bytes) {
        test::WriteFile(dir.path() + name, bytes);
        return dir.path() + name;
    }

    // The checksum of the file at `path` under `kind`, the hook asked as given.
    static FileChecksum Sum(const std::string& path, std::uint16_t kind, std::size_t bufferSize = kLargeReadBuffer,
                            const RunHook& hook = {}) {
        FileReader reader(bufferSize);
        const HFILE file = _lopen(path, OF_READ);
        EXPECT_NE(file, HFILE_ERROR) << path;
        FileChecksum sum = ChecksumFile(reader, file, kind, hook);
        _lclose(file);
        return sum;
    }

    test::TempDir dir;
};

// Known answers, written down from independent implementations; a million
// bytes take many runs and several reads at both buffer sizes.
TEST_F(ChecksumFileTest, WholeFilesGiveTheirKnownAnswersInUpperCase) {
    struct Case {
        std::string bytes;
        std::uint16_t kind;
        std::string_view text;
        std::int16_t width;
    };
    const Case cases[] = {
        {"123456789", KIND_MD5, "C958E708C8E94E3A093CFA23771069B9", 128},
        {"123456789", KIND_CRC32_INVERTED, "CBF43926", 32},
        {"", KIND_MD4, "31D6CFE0D16AE931B73C59D7E0C089C0", 128},
        {std::string(65, 'a'), KIND_MD5, "621FD468888E0FF61BB21A79626C5307", 128},
        {std::string(131072, 'a'), KIND_CRC32_INVERTED, "CA975130", 32},
        {std::string(1000000, 'a'), KIND_CRC32_INVERTED, "DC25BFBC", 32},
        {std::string(1000000, 'a'), KIND_SUM32, "05C81A40", 32},
    };
    for (const Case& c : cases) {
        const std::string path = Make("f", c.bytes);
        for (std::size_t bufferSize : {kSmallReadBuffer, kLargeReadBuffer}) {
            const FileChecksum sum = Sum(path, c.kind, bufferSize);
            EXPECT_EQ(sum.outcome, ChecksumOutcome::Whole);
            EXPECT_EQ(sum.text, c.text) << "kind " << c.kind << ", " << c.bytes.size() << " bytes, buffer " << bufferSize;
            EXPECT_EQ(sum.width, c.width);
        }
    }
}

TEST_F(ChecksumFileTest, TheSelectedKindServesWithoutAKind) {
    const std::string path = Make("f", "123456789");
    SelectMethod(KIND_CCITT);
    FileReader reader;
    const HFILE file = _lopen(path, OF_READ);
    EXPECT_EQ(ChecksumFile(reader, file).text, "2189");
    _lclose(file);
}

// The hook is asked before every run, so at least once per 64 KiB and once
// for an empty file. A stop ends the file before its last piece; a stop
// answered at the last piece comes too late and the file is whole.
TEST_F(ChecksumFileTest, HookIsAskedEvery64KiBAndAStopEndsTheFile) {
    struct Case {
        std::size_t length;
        std::size_t stopAtCall;  // 0: never
        ChecksumOutcome outcome;
        std::size_t leastCalls;
    };
    const Case cases[] = {
        {0, 0, ChecksumOutcome::Whole, 1},
        {1 << 20, 0, ChecksumOutcome::Whole, (1 << 20) / (64 * 1024)},
        {1 << 20, 1, ChecksumOutcome::Stopped, 1},
        {1 << 20, 5, ChecksumOutcome::Stopped, 5},
        {10, 1, ChecksumOutcome::Whole, 1},
    };
    for (const Case& c : cases) {
        const std::string path = Make("f", std::string(c.length, 'x'));
        for (std::size_t bufferSize : {kSmallReadBuffer, kLargeReadBuffer}) {
            SCOPED_TRACE(std::to_string(c.length) + " bytes, stop at " + std::to_string(c.stopAtCall) + ", buffer " +
                         std::to_string(bufferSize));
            std::size_t calls = 0;
            const FileChecksum sum = Sum(path, KIND_MD5, bufferSize, [&] {
                return ++calls == c.stopAtCall ? HookAnswer::Stop : HookAnswer::Continue;
            });
            EXPECT_EQ(sum.outcome, c.outcome);
            EXPECT_GE(calls, c.leastCalls);
            if (c.outcome == ChecksumOutcome::Stopped) {
                EXPECT_EQ(calls, c.stopAtCall);
            }
            EXPECT_EQ(sum.text.empty(), c.outcome != ChecksumOutcome::Whole);
        }
    }
}

// A failure at the first read or at any later offset fails the file, never
// a checksum of its first bytes.
TEST_F(ChecksumFileTest, AReadFailureAnywhereFailsTheFile) {
    const std::string path = Make("f", std::string(300000, 'q'));
    for (std::uint64_t goodBytes : {0, 64, 100000, 131072, 299999}) {
        SetReadFaultForTesting([&](std::string_view p) { return p == path; }, goodBytes);
        for (std::size_t bufferSize : {kSmallReadBuffer, kLargeReadBuffer}) {
            const FileChecksum sum = Sum(path, KIND_CRC32, bufferSize);
            EXPECT_EQ(sum.outcome, ChecksumOutcome::ReadFailed) << goodBytes << " good bytes, buffer " << bufferSize;
            EXPECT_EQ(sum.text, "");
        }
    }
}

// Readers on several threads at once, each with its own buffer, give each
// file its own answer.
TEST_F(ChecksumFileTest, ReadersOnSeveralThreadsDoNotMeet) {
    const std::string small = Make("small", "123456789");
    const std::string large = Make("large", std::string(1000000, 'a'));
    std::vector<std::string> answers(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t)
        threads.emplace_back([&, t] {
            std::string all;
            for (int round = 0; round < 20; ++round) all += Sum(t % 2 ? large : small, KIND_CRC32_INVERTED).text + " ";
            answers[t] = all;
        });
    for (std::thread& thread : threads) thread.join();
    std::string smallAll, largeAll;
    for (int round = 0; round < 20; ++round) smallAll += "CBF43926 ", largeAll += "DC25BFBC ";
    for (std::size_t t = 0; t < answers.size(); ++t) EXPECT_EQ(answers[t], t % 2 ? largeAll : smallAll) << t;
}

}  // namespace
}  // namespace brivox
