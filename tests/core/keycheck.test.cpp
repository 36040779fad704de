// SPDX-License-Identifier: MIT
// The key file header test at the start of both runs: what Generate and
// Verify find at the key path, the question they ask and what each answer
// leaves on disk.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/core_fixture.h"

namespace brivox::test {
namespace {

constexpr std::string_view kKeyFile = "Brivox v1.0 -- KeyFile\r\n\r\nMethod:MD5\r\n/data/\r\n";
constexpr std::string_view kForeign = "Dear diary, today I wrote no checksums at all.\r\n";

// The line of the empty file E under CRC-32.
const std::string kEmptyFileLine = "\tE\t\t00000000\r\n";

using KeyFileHeaderTest = CoreThreadsTest;
BRIVOX_ON_ONE_AND_FOUR_THREADS(KeyFileHeaderTest);

// Runs on a data folder of one empty file (CRC-32 00000000), so only the
// header test and the key file's own lines matter.
TEST_P(KeyFileHeaderTest, QuestionsAndAnswers) {
    Write("E", "");
    struct Case {
        const char* what;
        std::optional<std::string_view> before;  // nothing: no file
        RunMode mode;
        ReplaceAnswer answer;
        bool passed;    // the run started with the key file in use
        bool asked;     // "Not a Brivox Key File.  Overwrite?" was asked
        OutcomeKind outcome;
        std::optional<std::string> after;
    } cases[] = {
        {"missing, Generate creates it", std::nullopt, RunMode::Generate, ReplaceAnswer::Stop, true, false,
         OutcomeKind::Finished, std::string(kKeyHeader) + "Method:CRC-32\r\n" + "DATA/\r\n" + kEmptyFileLine},
        {"missing, Verify is refused", std::nullopt, RunMode::Verify, ReplaceAnswer::Stop, false, false,
         OutcomeKind::NoKeyFile, std::nullopt},
        {"key file, Generate appends", kKeyFile, RunMode::Generate, ReplaceAnswer::Stop, true, false,
         OutcomeKind::Finished, std::string(kKeyFile) + "Method:CRC-32\r\n" + "DATA/\r\n" + kEmptyFileLine},
        {"key file, Verify", kKeyFile, RunMode::Verify, ReplaceAnswer::Stop, true, false,
         OutcomeKind::NoFilesToVerify, std::string(kKeyFile)},
        {"bare header, Verify", kKeyHeader, RunMode::Verify, ReplaceAnswer::Stop, true, false,
         OutcomeKind::NoFilesToVerify, std::string(kKeyHeader)},
        {"foreign, Generate, Replace makes it a key file", kForeign, RunMode::Generate, ReplaceAnswer::Replace, true,
         true, OutcomeKind::Finished, std::string(kKeyHeader) + "Method:CRC-32\r\n" + "DATA/\r\n" + kEmptyFileLine},
        {"foreign, Generate, display mode leaves it", kForeign, RunMode::Generate, ReplaceAnswer::DisplayMode, false,
         true, OutcomeKind::Finished, std::string(kForeign)},
        {"foreign, Generate, Stop leaves it", kForeign, RunMode::Generate, ReplaceAnswer::Stop, false, true,
         OutcomeKind::NotKeyFile, std::string(kForeign)},
        {"foreign, Verify", kForeign, RunMode::Verify, ReplaceAnswer::Replace, false, false, OutcomeKind::NotKeyFile,
         std::string(kForeign)},
        {"shorter than the header, Verify", kKeyHeader.substr(0, 25), RunMode::Verify, ReplaceAnswer::Replace, false,
         false, OutcomeKind::NotKeyFile, std::string(kKeyHeader.substr(0, 25))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = c.mode == RunMode::Generate ? GenerateRequest() : VerifyRequest();
        std::filesystem::remove(request.keyPath);
        if (c.before) WriteFile(request.keyPath, *c.before);
        events = RecordingEvents{};
        events.replaceAnswer = c.answer;

        const RunOutcome outcome = Run(request);

        EXPECT_EQ(outcome.kind, c.outcome);
        const auto& t = events.transcript;
        EXPECT_EQ(std::ranges::count(t, "not a key file?"), c.asked ? 1 : 0);
        EXPECT_EQ(std::ranges::count(t, "started"), c.passed ? 1 : 0);
        ASSERT_EQ(std::filesystem::exists(request.keyPath), c.after.has_value());
        if (c.after) {
            std::string expected = *c.after;
            // The directory line names the data folder in full.
            if (const auto at = expected.find("DATA/\r\n"); at != std::string::npos) expected.replace(at, 5, Data());
            EXPECT_EQ(ReadFile(request.keyPath), expected);
        }
    }
}

TEST_P(KeyFileHeaderTest, UseKeyFileOffTouchesNothing) {
    Write("E", "");
    RunRequest request = GenerateRequest();
    request.useKeyFile = false;
    WriteFile(request.keyPath, kForeign);
    EXPECT_TRUE(Run(request).displayMode);
    request.mode = RunMode::Verify;
    EXPECT_EQ(Run(request).kind, OutcomeKind::NoKeyFile);
    EXPECT_EQ(std::ranges::count(events.transcript, "not a key file?"), 0);
    EXPECT_EQ(ReadFile(request.keyPath), kForeign);
}

// A key file that cannot be created ends the run; it never falls back to
// showing the checksums as if no key file had been asked for.
TEST_P(KeyFileHeaderTest, AKeyFileThatCannotBeCreatedEndsTheRun) {
    Write("A.TXT", "a");
    RunRequest request = GenerateRequest();
    request.keyPath = dir / "no such dir/DATA.KEY";
    const RunOutcome outcome = Run(request);
    EXPECT_EQ(outcome.kind, OutcomeKind::KeyFileNotWritable);
    EXPECT_FALSE(outcome.displayMode);
    EXPECT_EQ(events.transcript, std::vector<std::string>{});
}

// A file that exists but cannot be opened or read may well be a key file:
// it is refused, never emptied.
TEST_P(KeyFileHeaderTest, AnUnreadableFileIsNeverReplaced) {
    Write("E", "");
    for (bool failOpen : {true, false}) {
        for (RunMode mode : {RunMode::Generate, RunMode::Verify}) {
            SCOPED_TRACE(std::string(failOpen ? "open" : "read") + (mode == RunMode::Generate ? " Generate" : " Verify"));
            RunRequest request = mode == RunMode::Generate ? GenerateRequest() : VerifyRequest();
            WriteFile(request.keyPath, kKeyFile);
            auto isKey = [](std::string_view path) { return path.ends_with("K.KEY"); };
            if (failOpen)
                SetOpenFaultForTesting(isKey);
            else
                SetReadFaultForTesting(isKey);
            EXPECT_EQ(Run(request).kind, OutcomeKind::KeyFileUnreadable);
            SetOpenFaultForTesting(nullptr);
            SetReadFaultForTesting(nullptr);
            EXPECT_EQ(ReadFile(request.keyPath), kKeyFile);
        }
    }
}

}  // namespace
}  // namespace brivox::test
