// SPDX-License-Identifier: MIT
// Replacing a file whole while other programs and writers act on it: the
// conditional commit, the writer lock, and the leftovers of named temporary
// files on file systems without unnamed files.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Each test on both kinds of new version: unnamed (O_TMPFILE) and named, as
// on a file system without unnamed files.
class ReplaceTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override { SetUnnamedFilesForTesting(GetParam()); }
    void TearDown() override { SetUnnamedFilesForTesting(true); }

    // A new version of the key file holding `content`.
    Replacement Begin(const std::string& content) {
        Replacement r = BeginReplacement(key);
        EXPECT_NE(r.file, HFILE_ERROR);
        EXPECT_EQ(r.tempPath.empty(), GetParam());
        EXPECT_TRUE(_lwrite(r.file, content));
        return r;
    }

    TempDir dir;
    const std::string key = dir / "K.KEY";
};
INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// Another program acts on the file between the start of a run and its
// commit: its version stays, this one is kept beside it as K.KEY.new, and
// nothing else is left. Untouched, the commit goes through.
TEST_P(ReplaceTest, AFileChangedMidRunIsLeftAndTheNewVersionKeptBeside) {
    const struct {
        const char* what;
        bool existed;
        std::function<void(const std::string&)> act;
        const char* after;  // the file another program left; nullptr: none
    } cases[] = {
        {"untouched", true, [](const std::string&) {}, nullptr},
        {"written in place", true, [](const std::string& k) { WriteFile(k, "theirs"); }, "theirs"},
        {"replaced by rename",
         true,
         [](const std::string& k) {
             WriteFile(k + ".tmp", "old");  // same content and size, another file
             fs::rename(k + ".tmp", k);
         },
         "old"},
        {"removed", true, [](const std::string& k) { fs::remove(k); }, nullptr},
        {"created", false, [](const std::string& k) { WriteFile(k, "theirs"); }, "theirs"},
        {"new, untouched", false, [](const std::string&) {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(key);
        fs::remove(key + ".new");
        if (c.existed) WriteFile(key, "old");
        const FileVersion startedFrom = VersionOf(key);
        Replacement r = Begin("mine");
        c.act(key);
        const CommitResult result = CommitReplacementIfUnchanged(r, startedFrom);
        const bool untouched = std::string(c.what).ends_with("untouched");
        if (untouched) {
            EXPECT_EQ(result.placement, Placement::Placed);
            EXPECT_EQ(ReadFile(key), "mine");
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"K.KEY"});
            continue;
        }
        EXPECT_EQ(result.placement, Placement::Changed);
        EXPECT_EQ(result.keptAs, key + ".new");
        EXPECT_EQ(ReadFile(key + ".new"), "mine");
        EXPECT_EQ(fs::exists(key), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(ReadFile(key), c.after);
        }
        std::vector<std::string> expected{"K.KEY", "K.KEY.new"};
        if (!c.after) expected.erase(expected.begin());
        EXPECT_EQ(Names(dir.path()), expected);
    }
}

// A kept version never replaces a file: the next free name is taken.
TEST_P(ReplaceTest, AKeptVersionTakesTheNextFreeName) {
    WriteFile(key, "old");
    WriteFile(key + ".new", "user's");
    const FileVersion startedFrom = VersionOf(key);
    Replacement r = Begin("mine");
    WriteFile(key, "theirs");
    const CommitResult result = CommitReplacementIfUnchanged(r, startedFrom);
    EXPECT_EQ(result.placement, Placement::Changed);
    EXPECT_EQ(result.keptAs, key + ".new.2");
    EXPECT_EQ(ReadFile(key + ".new"), "user's");
    EXPECT_EQ(ReadFile(key + ".new.2"), "mine");
}

// A new file gets the mode the umask gives, as any created file does; a
// replaced one keeps its own.
TEST_P(ReplaceTest, ANewFileTakesTheUmaskAndAnOldOneKeepsItsMode) {
    const mode_t before = ::umask(022);
    for (const auto& [existing, expected] : {std::pair{-1, 0644}, std::pair{0640, 0640}}) {
        SCOPED_TRACE(existing);
        fs::remove(key);
        if (existing >= 0) {
            WriteFile(key, "old");
            ::chmod(key.c_str(), static_cast<mode_t>(existing));
        }
        Replacement r = Begin("mine");
        ASSERT_EQ(CommitReplacementIfUnchanged(r, existing >= 0 ? VersionOf(key) : FileVersion{}).placement,
                  Placement::Placed);
        struct stat st {};
        ASSERT_EQ(::stat(key.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(expected));
    }
    ::umask(before);
}

// Another writer's cleaning in the same directory, while a new version is
// being written, leaves it: its writer is alive.
TEST_P(ReplaceTest, ALiveWritersNewVersionSurvivesAnotherWritersCleaning) {
    WriteFile(key, "old");
    const FileVersion startedFrom = VersionOf(key);
    Replacement r = Begin("mine");
    const std::string temp = r.tempPath;
    RemoveDeadWritersFiles(dir.path());
    if (!temp.empty()) {
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_EQ(CommitReplacementIfUnchanged(r, startedFrom).placement, Placement::Placed);
    EXPECT_EQ(ReadFile(key), "mine");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"K.KEY"});
}

// Leftovers are told by their lock, never by the process id in their name:
// a live writer's in another PID namespace names a process that does not
// exist here, and a dead writer's may name one that does.
TEST(Leftovers, ALeftoverGoesOnlyOnceItsLockIsFree) {
    TempDir dir;
    pid_t unused = 4000000;
    while (::kill(unused, 0) == 0 || errno != ESRCH) --unused;
    const std::string live = ".brivox-" + std::to_string(unused) + "-111111";
    const std::string dead = ".brivox-" + std::to_string(::getpid()) + "-222222";
    for (const std::string& name : {live, dead, std::string(".brivox-1-22"), std::string("K.KEY")})
        WriteFile(dir / name, "x");
    const int writer = ::open((dir / live).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    RemoveDeadWritersFiles(dir.path());
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".brivox-1-22", live, "K.KEY"}));
    ::close(writer);  // the writer ends
    RemoveDeadWritersFiles(dir.path());
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".brivox-1-22", "K.KEY"}));
}

// One holder at a time, whatever spelling of the path (a link) the writers
// use; released, the lock file is gone.
TEST(WriterLockTest, OneHolderAtATimeAndNothingLeft) {
    TempDir dir;
    WriteFile(dir / "K.KEY", "old");
    fs::create_symlink("K.KEY", dir / "link");
    WriterLock first = WriterLock::Take(dir / "K.KEY", false);
    ASSERT_EQ(first.state(), WriterLock::State::Held);
    EXPECT_EQ(WriterLockPath(dir / "K.KEY"), dir / ".K.KEY.brivox-lock");
    EXPECT_TRUE(first.identity().SameFileAs(IdentityOf(dir / ".K.KEY.brivox-lock")));
    EXPECT_EQ(WriterLock::Take(dir / "K.KEY", false).state(), WriterLock::State::Busy);
    EXPECT_EQ(WriterLock::Take(dir / "link", false).state(), WriterLock::State::Busy);
    first.Release();
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"K.KEY", "link"}));
    WriterLock second = WriterLock::Take(dir / "link", false);
    EXPECT_EQ(second.state(), WriterLock::State::Held);
}

// A waiting writer gets the lock when its holder lets go, and holds the one
// the name leads to: not the removed lock file it waited on, beside a new
// one that a third writer could take.
TEST(WriterLockTest, AWaitingWriterTakesTheLockItsHolderLetGo) {
    TempDir dir;
    WriterLock holder = WriterLock::Take(dir / "K.KEY", false);
    ASSERT_EQ(holder.state(), WriterLock::State::Held);
    WriterLock waiter;
    std::thread waiting([&] { waiter = WriterLock::Take(dir / "K.KEY", true); });
    holder.Release();
    waiting.join();
    EXPECT_EQ(waiter.state(), WriterLock::State::Held);
    EXPECT_EQ(WriterLock::Take(dir / "K.KEY", false).state(), WriterLock::State::Busy);
}

// A key file's name of any length has a lock file whose name fits.
TEST(WriterLockTest, ALongNameHasALockFileThatFits) {
    TempDir dir;
    const std::string longName(250, 'k');
    const std::string lockPath = WriterLockPath(dir / longName);
    EXPECT_LE(lockPath.size() - dir.path().size(), kMaxName);
    EXPECT_NE(WriterLockPath(dir / std::string(251, 'k')), lockPath);
    EXPECT_EQ(WriterLock::Take(dir / longName, false).state(), WriterLock::State::Held);
}

}  // namespace
}  // namespace brivox
