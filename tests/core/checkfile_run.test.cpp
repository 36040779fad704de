// SPDX-License-Identifier: MIT
// Check files of the common tools through the run core, on the run's own
// thread and with workers: Verify reads one as it reads a key file (the same
// events, pauses and errors file), and Generate writes one whole, in place
// only when the run has finished. CRC-32 here is zlib's, the method PK-Zip:
// "123456789" CBF43926, 0xFF FF000000, "a" E8B7BE43.
#include "core/core_fixture.h"
#include "engine/methods.h"

namespace brivox::test {
namespace {

using CheckFileRunTest = CoreThreadsTest;
BRIVOX_ON_ONE_AND_FOUR_THREADS(CheckFileRunTest);

const int kPkZip = FindMethodByPrefix("PK-Zip");

TEST_P(CheckFileRunTest, VerifyReadsACheckFileAsAKeyFile) {
    Write("A.TXT", "123456789");
    Write("CHANGED.TXT", "123456788");
    Write("sub/B.TXT", "\xff");
    Write("new\nline", "a");
    RunRequest request = VerifyRequest();
    request.keyPath = Data() + "SUMS";
    WriteFile(request.keyPath,
              "cbf43926  A.TXT\n"
              "CBF43926 *CHANGED.TXT\n"
              "cbf43926  GONE.TXT\n"
              "ff000000  sub/B.TXT\n"
              "not a line\n"
              "\\e8b7be43  new\\nline\n");
    events.pauseAnswers = {PauseAnswer::Next, PauseAnswer::Finish};

    const RunOutcome outcome = Run(request);

    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    EXPECT_EQ(outcome.errors, 3u);
    EXPECT_EQ(outcome.filesChecked, 4u);
    const std::string d = Data();
    EXPECT_EQ(events.transcript,
              (std::vector<std::string>{"started", "dir ", "dir " + d, "file A.TXT", "verified " + d + "A.TXT: Passed",
                                        "file CHANGED.TXT", "verified " + d + "CHANGED.TXT: CRCs don't match", "pause",
                                        "file GONE.TXT", "verified " + d + "GONE.TXT: Can't find file", "pause",
                                        "dir " + d + "sub/", "file B.TXT", "verified " + d + "sub/B.TXT: Passed",
                                        "dir " + d, "file (line 5)", "verified " + d + "(line 5): Damaged line",
                                        "file new\nline", "verified " + d + "new\nline: Passed"}));
    EXPECT_EQ(ReadFile(request.errorsPath), std::string(kErrorsHeader) + request.keyPath + "\r\n\r\n" + d + "\r\n" +
                                                "\tCHANGED.TXT\tCRCs don't match\r\n"
                                                "\tGONE.TXT\tCan't find file\r\n" +
                                                d + "sub/\r\n" + d + "\r\n" +
                                                "\t(line 5)\tDamaged line\r\n");
}

TEST_P(CheckFileRunTest, GenerateWritesTheCheckFileWholeOrNotAtAll) {
    Write("A.TXT", "123456789");
    Write("new\nline", "a");
    Write("sub/B.TXT", "\xff");
    Write("sub/BIG.BIN", std::string(256 * 1024, 'x'));  // zlib's CRC-32: bbcd40b6
    RunRequest request = GenerateRequest(kPkZip);
    request.includeSubdirs = true;
    request.keyFormat = CheckFormat::Bsd;
    WriteFile(request.keyPath, "; an old SFV file\nx 00000000\n");

    // Stopped in the middle: the old check file stays as it was.
    events.stopInFile = "BIG.BIN";
    EXPECT_EQ(Run(request).kind, OutcomeKind::Stopped);
    EXPECT_EQ(ReadFile(request.keyPath), "; an old SFV file\nx 00000000\n");

    events.stopInFile.clear();
    EXPECT_EQ(Run(request).kind, OutcomeKind::Finished);
    // Full paths, for files outside keys/ (the check file's directory); a
    // name with a newline escaped, and listed first, as the walk meets such
    // names.
    const std::string d = Data();
    EXPECT_EQ(ReadFile(request.keyPath), "\\CRC32 (" + d + "new\\nline) = e8b7be43\n"
                                         "CRC32 (" + d + "A.TXT) = cbf43926\n"
                                         "CRC32 (" + d + "sub/B.TXT) = ff000000\n"
                                         "CRC32 (" + d + "sub/BIG.BIN) = bbcd40b6\n");

    // Names below the check file's directory are relative to it.
    request.keyPath = Data() + "SUMS";
    request.includeSubdirs = false;
    EXPECT_EQ(Run(request).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(request.keyPath), "\\CRC32 (new\\nline) = e8b7be43\nCRC32 (A.TXT) = cbf43926\n");
}

}  // namespace
}  // namespace brivox::test
