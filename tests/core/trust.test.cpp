// SPDX-License-Identifier: MIT
// What a run must never do to the user's files or trust: a key file changes
// in one step or not at all, the errors file is never taken for data, and
// every damaged key file line fails visibly.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace brivox::test {
namespace {

namespace fs = std::filesystem;
using TrustTest = CoreThreadsTest;
BRIVOX_ON_ONE_AND_FOUR_THREADS(TrustTest);

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// An old key file whose end a DOS editor or a cut copy left behind: the new
// run starts on a line of its own, the end-of-file mark goes, and the whole
// key file then verifies clean.
TEST_P(TrustTest, AppendingStartsTheNewRunOnALineOfItsOwn) {
    Write("A.TXT", "a");  // CRC-32 3AB551CE
    const std::string oldRun = std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE";
    const std::string newRun = "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n";
    const struct {
        const char* what;
        std::string old;
    } cases[] = {
        {"no final line end", oldRun},
        {"an end-of-file mark", oldRun + "\r\n\x1a"},
        {"an end-of-file mark and line ends", oldRun + "\x1a\r\n\x1a\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Keys() + "K.KEY", c.old);
        ASSERT_EQ(Run(GenerateRequest()).kind, OutcomeKind::Finished);
        EXPECT_EQ(ReadFile(Keys() + "K.KEY"), oldRun + "\r\n" + newRun);
        const RunOutcome verified = Run(VerifyRequest());
        EXPECT_EQ(verified.kind, OutcomeKind::Finished);
        EXPECT_EQ(verified.errors, 0u);
        EXPECT_EQ(verified.filesChecked, 2u);
    }
}

// A key file reached through a link: the link stays a link, its target gets
// the new key file with the mode it had, and nothing else is left beside it.
TEST_P(TrustTest, ALinkedKeyFileIsWrittenThroughKeepingItsMode) {
    Write("A.TXT", "a");
    fs::create_directories(Keys() + "real");
    const std::string target = Keys() + "real/K.KEY";
    WriteFile(target, std::string(kKeyHeader));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("real/K.KEY", Keys() + "K.KEY");
    RunRequest request = GenerateRequest();
    request.options.overwriteKeyFile = true;
    ASSERT_EQ(Run(request).kind, OutcomeKind::Finished);
    EXPECT_TRUE(fs::is_symlink(Keys() + "K.KEY"));
    EXPECT_EQ(ReadFile(target), std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(Keys() + "real"), std::vector<std::string>{"K.KEY"});
}

// A writer that died left its temporary file: the next run in that
// directory removes it, and leaves a live writer's and the user's own. A
// writer is live while it holds the lock on its file, whatever the process
// id in the name says: here the live one's names no process (as a writer's
// in another PID namespace does) and the dead one's names a live process.
TEST_P(TrustTest, ADeadWritersLeftoverIsRemovedByTheNextRun) {
    Write("A.TXT", "a");
    pid_t unused = 4000000;
    while (::kill(unused, 0) == 0 || errno != ESRCH) --unused;
    const std::string deadLeftover = ".brivox-" + std::to_string(::getppid()) + "-123456";
    const std::string liveLeftover = ".brivox-" + std::to_string(unused) + "-654321";
    for (const std::string& name : {deadLeftover, liveLeftover, std::string(".brivox-notes")})
        WriteFile(Keys() + name, "x");
    const int live = ::open((Keys() + liveLeftover).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_EQ(Run(GenerateRequest()).kind, OutcomeKind::Finished);
    EXPECT_EQ(Names(Keys()), (std::vector<std::string>{liveLeftover, ".brivox-notes", "K.KEY"}));
    ::close(live);
}

// A second writer on a key file that a run writes ends at once and changes
// nothing; asked to wait, it says so and writes its run once the other has
// ended, and nothing is left beside the key file.
TEST_P(TrustTest, ASecondWriterEndsAtOnceOrWaitsItsTurn) {
    Write("A.TXT", "a");
    const std::string old = std::string(kKeyHeader) + "Method:CRC-32\r\n/old/\r\n";
    WriteFile(Keys() + "K.KEY", old);
    struct OtherRunEnds : RunEvents {
        WriterLock other;
        bool told = false;
        void WaitingForKeyFile() override {
            told = true;
            other.Release();
        }
    } events;
    events.other = WriterLock::Take(Keys() + "K.KEY", false);
    ASSERT_EQ(events.other.state(), WriterLock::State::Held);
    RunRequest request = GenerateRequest();
    EXPECT_EQ(RunCore(request, events).kind, OutcomeKind::KeyFileBusy);
    EXPECT_FALSE(events.told);
    EXPECT_EQ(ReadFile(Keys() + "K.KEY"), old);

    request.waitForKeyFile = true;
    EXPECT_EQ(RunCore(request, events).kind, OutcomeKind::Finished);
    EXPECT_TRUE(events.told);
    EXPECT_EQ(ReadFile(Keys() + "K.KEY"), old + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n");
    EXPECT_EQ(Names(Keys()), std::vector<std::string>{"K.KEY"});
}

// Another program writes or creates the key file while the run reads its
// files: that version stays, and the run's own is kept beside it, named in
// the outcome.
TEST_P(TrustTest, AKeyFileChangedDuringTheRunIsLeftAndTheRunKeptBeside) {
    Write("A.TXT", "a");
    const std::string old = std::string(kKeyHeader) + "Method:CRC-32\r\n/old/\r\n";
    const std::string run = "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n";
    const std::string key = Keys() + "K.KEY";
    struct AnotherProgram : RecordingEvents {
        std::string key;
        void FileStarted(std::string_view) override { WriteFile(key, "theirs"); }
    } events;
    events.key = key;
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "written" : "created");
        fs::remove(key);
        fs::remove(key + ".new");
        if (existed) WriteFile(key, old);
        const RunOutcome outcome = RunCore(GenerateRequest(), events);
        EXPECT_EQ(outcome.kind, OutcomeKind::KeyFileChanged);
        EXPECT_EQ(outcome.keptVersion, key + ".new");
        EXPECT_EQ(ReadFile(key), "theirs");
        EXPECT_EQ(ReadFile(key + ".new"), (existed ? old : std::string(kKeyHeader)) + run);
        EXPECT_EQ(Names(Keys()), (std::vector<std::string>{"K.KEY", "K.KEY.new"}));
    }
}

// The errors file in the tree is never checksummed into a key file nor
// verified from one that lists it (one made by an earlier version).
TEST_P(TrustTest, TheErrorsFileIsNeitherRecordedNorVerified) {
    Write("A.TXT", "a");
    Write("BRIVOX.ERR", std::string(kErrorsHeader));
    RunRequest generate = GenerateRequest();
    generate.errorsPath = Data() + "BRIVOX.ERR";
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(generate.keyPath),
              std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n");

    WriteFile(generate.keyPath, std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() +
                                    "\r\n\tA.TXT\t\t3AB551CE\r\n\tBRIVOX.ERR\t00000000\r\n");
    RunRequest verify = VerifyRequest();
    verify.errorsPath = Data() + "BRIVOX.ERR";
    const RunOutcome outcome = Run(verify);
    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    EXPECT_EQ(outcome.errors, 0u);
    EXPECT_EQ(outcome.filesChecked, 1u);
}

// Every line that no writer writes fails by itself, where it is, whether or
// not file lines follow it; file lines under a method line that names no
// method fail as such instead of as mismatches.
TEST_P(TrustTest, EveryDamagedLineFailsVisibly) {
    Write("A.TXT", "a");  // CRC-32 3AB551CE
    Write("B.TXT", "b");  // CRC-32 A3BC0074
    const std::string d = Data();
    const struct {
        const char* what;
        std::string body;  // after the header
        unsigned errors;
        std::string failure;  // one expected failure of the transcript
    } cases[] = {
        {"the last file line of a block lost its TAB",
         "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\nB.TXT\t\tA3BC0074\r\n", 1,
         "verified (line 6): Damaged line"},
        {"its TAB became a Ctrl-Z", "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n\x1a" "B.TXT\t\tA3BC0074\r\n",
         1, "verified (line 6): Damaged line"},
        {"a damaged directory line with no file line after it",
         "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n/nowhere\x01/\r\n", 1,
         "verified (line 6): Damaged line"},
        {"an empty line that is not the header's", "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n\r\n", 1,
         "verified (line 6): Damaged line"},
        {"a method that does not exist", "Method:SHA256\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n\tB.TXT\t\tA3BC0074\r\n",
         3, "verified " + d + "B.TXT: Unknown method"},
        {"an empty method name", "Method:\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n", 2,
         "verified " + d + "A.TXT: Unknown method"},
        {"a run cut right after its method line", "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\nMethod:", 1,
         "verified (line 6): Unknown method"},
        {"a TAB in the method line", "Method:CRC-32\tjunk\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n", 2,
         "verified (line 3): Unknown method"},
        {"two file lines run together",
         "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\tB.TXT\t\tA3BC0074\r\n", 1,
         "verified " + d + "A.TXT: Damaged line"},
        {"a line of TABs only", "Method:CRC-32\r\n" + d + "\r\n\tA.TXT\t\t3AB551CE\r\n\t\t\r\n", 1,
         "verified (line 6): Damaged line"},
        {"a blank where the leading TAB was", "Method:CRC-32\r\n" + d + "\r\n A.TXT\t\t3AB551CE\r\n", 1,
         "verified " + d + "A.TXT: Damaged line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Keys() + "K.KEY", std::string(kKeyHeader) + c.body);
        events = RecordingEvents{};
        const RunOutcome outcome = Run(VerifyRequest());
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_NE(std::ranges::find(events.transcript, c.failure), events.transcript.end())
            << ::testing::PrintToString(events.transcript);
    }
}

// A names-only key file of a tree with subdirectories verifies clean at
// once, and again after the whole tree has moved elsewhere.
TEST_P(TrustTest, ANamesOnlyKeyFileFollowsItsTreeWhereverItGoes) {
    Write("A.TXT", "a");
    Write("photos/2025/B.TXT", "b");
    RunRequest generate = GenerateRequest();
    generate.includeSubdirs = true;
    generate.options.namesOnly = true;
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(generate.keyPath), std::string(kKeyHeader) +
                                              "Method:CRC-32\r\n.\\\r\n\tA.TXT\t\t3AB551CE\r\n.\\photos/\r\n"
                                              ".\\photos/2025/\r\n\tB.TXT\t\tA3BC0074\r\n");
    for (const std::string& where : {Data(), dir / "moved/"}) {
        SCOPED_TRACE(where);
        if (where != Data()) fs::rename(dir / "data", dir / "moved");
        RunRequest verify = VerifyRequest();
        verify.directory = where;
        const RunOutcome outcome = Run(verify);
        EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
        EXPECT_EQ(outcome.errors, 0u);
        EXPECT_EQ(outcome.filesChecked, 2u);
    }
}

// New files go into the report under their own directory's line.
TEST_P(TrustTest, NewFilesAreReportedUnderTheirOwnDirectory) {
    Write("A.TXT", "a");
    Write("sub/B.TXT", "b");
    WriteFile(Keys() + "K.KEY", std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t3AB551CE\r\n" +
                                    Data() + "sub/\r\n\tB.TXT\t\tA3BC0074\r\n" + Data() + "other/\r\n");
    Write("NEW.TXT", "n");
    Write("sub/NEW2.TXT", "n");
    RunRequest verify = VerifyRequest();
    verify.reportNewFiles = true;
    EXPECT_EQ(Run(verify).errors, 2u);
    EXPECT_EQ(ReadFile(verify.errorsPath), std::string(kErrorsHeader) + verify.keyPath + "\r\n\r\n" + Data() +
                                               "\r\n" + Data() + "sub/\r\n" + Data() + "other/\r\n" + Data() +
                                               "\r\n\tNEW.TXT\t\tNew file\r\n" + Data() +
                                               "sub/\r\n\tNEW2.TXT\tNew file\r\n");
}

// Whatever a run throws, on a worker or on its own thread, ends the run with
// its reason, never the process, and the key file stays as it was.
TEST_P(TrustTest, AFailureEndsTheRunWithItsReason) {
    Write("A.TXT", "a");
    Write("B.TXT", "b");
    SetOpenFaultForTesting([](std::string_view path) {
        if (path.ends_with("B.TXT")) throw std::bad_alloc();
        return false;
    });
    const RunOutcome outcome = Run(GenerateRequest());
    SetOpenFaultForTesting(nullptr);
    EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
    EXPECT_EQ(outcome.failure, "Out of memory.");
    EXPECT_EQ(Names(Keys()), std::vector<std::string>{});
}

// A pseudo file system is named once as passed over and never walked.
TEST_P(TrustTest, APseudoFileSystemIsPassedOverWhole) {
    RunRequest generate = GenerateRequest();
    generate.directory = "/proc/self/";
    generate.includeSubdirs = true;
    const RunOutcome outcome = Run(generate);
    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    EXPECT_EQ(outcome.unreadDirectories, 1u);
    EXPECT_EQ(outcome.unreadFiles, 0u);
    EXPECT_NE(std::ranges::find(events.transcript, "unread /proc/self/: Pseudo file system, not read"),
              events.transcript.end());
    EXPECT_EQ(ReadFile(generate.keyPath), std::string(kKeyHeader) + "Method:CRC-32\r\n");
}

}  // namespace
}  // namespace brivox::test
