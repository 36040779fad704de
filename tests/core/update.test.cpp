// SPDX-License-Identifier: MIT
// The state beside a key file, as Generate, Verify and Update keep and read
// it: which files Update opens, what it writes, and what Verify says of a
// file whose content changed under an unchanged time stamp.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <filesystem>
#include <set>
#include <string>

#include <sqlite3.h>

#include "core_fixture.h"
#include "filestate/state.h"

namespace brivox::test {
namespace {

namespace fs = std::filesystem;

// A time stamp well in the past (2020-01-01), so that a state row taken now
// holds for it; Update trusts no row of a file changed just before the row.
constexpr std::int64_t kPast = 1577836800;

void SetTimeStamp(const std::string& path, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes over a file's bytes in place, keeping its size, inode and time
// stamp: what a disk that decays does to it.
void DecayInPlace(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = ReadFile(path);
    bytes[0] = static_cast<char>(bytes[0] ^ 0x20);
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    SetTimeStamp(path, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
}

class StateTest : public CoreThreadsTest {
public:
    void SetUp() override {
        CoreThreadsTest::SetUp();
        SetOpenFaultForTesting([this](std::string_view path) {
            if (path.starts_with(Data())) ++opened;
            return false;
        });
    }

    std::string StatePath() const { return Keys() + "K.KEY.state"; }

    // data/ with `count` files in three folders, all stamped in the past.
    void MakeTree(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(i % 3 == 0 ? "" : i % 3 == 1 ? "a/" : "a/b/") + "f" +
                                     std::to_string(i) + ".txt";
            Write(name, "content of file " + std::to_string(i) + "\n");
            SetTimeStamp(Data() + name, kPast);
        }
    }
    RunRequest WithState(RunRequest request) const {
        request.statePath = StatePath();
        request.includeSubdirs = true;
        return request;
    }
    RunRequest UpdateRequest() const {
        RunRequest request = WithState(GenerateRequest());
        request.mode = RunMode::Update;
        request.method = -1;
        return request;
    }
    // The key file a fresh Generate writes for data/ as it is now, with no
    // state, at keys/FRESH.KEY.
    std::string FreshKeyFile() {
        RunRequest request = GenerateRequest();
        request.includeSubdirs = true;
        request.keyPath = Keys() + "FRESH.KEY";
        EXPECT_EQ(Run(request).kind, OutcomeKind::Finished);
        return ReadFile(request.keyPath);
    }

    std::atomic<unsigned> opened = 0;  // opens of files under data/
};

TEST_P(StateTest, UpdateOpensOnlyTheChangedFilesAndWritesWhatAFreshGenerateWrites) {
    MakeTree(300);
    ASSERT_EQ(Run(WithState(GenerateRequest())).kind, OutcomeKind::Finished);
    ASSERT_TRUE(fs::exists(StatePath()));
    // Five files keep their size and get a new time stamp, five grow.
    for (int i : {0, 31, 62, 93, 124}) {
        const std::string name = std::string(i % 3 == 0 ? "" : i % 3 == 1 ? "a/" : "a/b/") + "f" + std::to_string(i) + ".txt";
        Write(name, "CONTENT of file " + std::to_string(i) + "\n");
        SetTimeStamp(Data() + name, kPast + 60);
    }
    for (int i : {155, 186, 217, 248, 299}) {
        const std::string name = std::string(i % 3 == 0 ? "" : i % 3 == 1 ? "a/" : "a/b/") + "f" + std::to_string(i) + ".txt";
        Write(name, "longer content of file " + std::to_string(i) + "\n");
        SetTimeStamp(Data() + name, kPast);
    }

    opened = 0;
    const RunOutcome updated = Run(UpdateRequest());
    EXPECT_EQ(updated.kind, OutcomeKind::Finished);
    EXPECT_EQ(opened, 10u);
    EXPECT_EQ(updated.filesRead, 10u);
    EXPECT_EQ(updated.filesChanged, 10u);
    EXPECT_EQ(updated.filesUnchanged, 290u);
    EXPECT_TRUE(updated.keyFileWritten);
    EXPECT_EQ(ReadFile(Keys() + "K.KEY"), FreshKeyFile());

    // Up to date: nothing is opened, and the key file is not written again.
    const auto written = fs::last_write_time(Keys() + "K.KEY");
    opened = 0;
    const RunOutcome again = Run(UpdateRequest());
    EXPECT_EQ(opened, 0u);
    EXPECT_FALSE(again.keyFileWritten);
    EXPECT_EQ(fs::last_write_time(Keys() + "K.KEY"), written);
}

TEST_P(StateTest, WithoutAUsableStateUpdateReadsEveryFile) {
    MakeTree(12);
    ASSERT_EQ(Run(WithState(GenerateRequest())).kind, OutcomeKind::Finished);
    Write("a/f1.txt", "changed\n");
    SetTimeStamp(Data() + "a/f1.txt", kPast);
    const std::string expected = FreshKeyFile();
    const std::string before = ReadFile(Keys() + "K.KEY");
    // A link in the state's place is never followed: the empty file it
    // leads to is not Brivox's to fill with a database.
    WriteFile(Keys() + "other", "");
    for (const char* state : {"missing", "old", "link", "damaged"}) {
        SCOPED_TRACE(state);
        WriteFile(Keys() + "K.KEY", before);
        fs::remove(StatePath());
        if (std::string_view(state) == "link") fs::create_symlink(Keys() + "other", StatePath());
        if (std::string_view(state) == "damaged") WriteFile(StatePath(), std::string(4096, 'x'));
        // A state written before the status change time was kept: taken on,
        // its rows read again.
        if (std::string_view(state) == "old") {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(StatePath().c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TABLE files (path BLOB NOT NULL, method TEXT NOT NULL, size INTEGER,"
                                   " mtime_ns INTEGER, device INTEGER, inode INTEGER, checksum TEXT,"
                                   " taken_ns INTEGER NOT NULL DEFAULT 0, verified_ns INTEGER NOT NULL DEFAULT 0,"
                                   " verified_result TEXT, PRIMARY KEY (path, method)) WITHOUT ROWID",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        opened = 0;
        const RunOutcome updated = Run(UpdateRequest());
        EXPECT_EQ(updated.kind, OutcomeKind::Finished);
        EXPECT_EQ(opened, 12u);
        EXPECT_EQ(updated.filesChanged, 1u);
        EXPECT_EQ(ReadFile(Keys() + "K.KEY"), expected);
        // A damaged state is said to be so, and left as it was.
        const bool usable = std::string_view(state) == "missing" || std::string_view(state) == "old";
        EXPECT_EQ(updated.stateProblem.empty(), usable) << updated.stateProblem;
    }
    EXPECT_EQ(ReadFile(StatePath()), std::string(4096, 'x'));
    EXPECT_EQ(ReadFile(Keys() + "other"), "");
}

TEST_P(StateTest, NewFilesComeAsARunOfTheirOwnAndGoneFilesStayUntilPruned) {
    MakeTree(6);
    ASSERT_EQ(Run(WithState(GenerateRequest())).kind, OutcomeKind::Finished);
    const std::string before = ReadFile(Keys() + "K.KEY");
    fs::remove(Data() + "f3.txt");
    Write("a/b/new.txt", "new\n");
    Write("c/other.txt", "other\n");

    const RunOutcome updated = Run(UpdateRequest());
    EXPECT_EQ(updated.filesAdded, 2u);
    EXPECT_EQ(updated.filesRemoved, 1u);
    EXPECT_EQ(updated.filesRead, 2u);
    // The old runs stay as they were; the new files follow as Generate
    // writes exactly those files.
    RunRequest listed = GenerateRequest();
    listed.keyPath = Keys() + "LISTED.KEY";
    listed.fromList = true;
    listed.listedFiles = {Data() + "a/b/new.txt", Data() + "c/other.txt"};
    ASSERT_EQ(Run(listed).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(Keys() + "K.KEY"), before + ReadFile(listed.keyPath).substr(kKeyHeader.size()));

    RunRequest prune = UpdateRequest();
    prune.prune = true;
    const RunOutcome pruned = Run(prune);
    EXPECT_EQ(pruned.filesRemoved, 1u);
    const std::string key = ReadFile(Keys() + "K.KEY");
    EXPECT_EQ(key.find("\tf3.txt"), std::string::npos) << key;
    EXPECT_NE(key.find("\tf0.txt"), std::string::npos) << key;
    std::string why;
    const auto store = StateStore::Open(StatePath(), why);
    ASSERT_TRUE(store) << why;
    EXPECT_FALSE(store->Row(Data() + "f3.txt", "CRC-32"));
    EXPECT_TRUE(store->Row(Data() + "f0.txt", "CRC-32"));
}

// What Verify says of a mismatch, by what happened to the file after its
// checksum was recorded.
class SuspectEvents : public RecordingEvents {
public:
    void FileResult(const VerifiedFile& file) override {
        if (file.result == FileProblem::Mismatch) suspects[std::string(file.name)] = file.suspect;
    }
    std::map<std::string, Suspect> suspects;
};

TEST_P(StateTest, VerifyTellsPossibleCorruptionFromAChange) {
    Write("decayed.bin", "the first bytes\n");
    Write("edited.txt", "a text\n");
    Write("fresh.txt", "just written\n");
    for (const char* name : {"decayed.bin", "edited.txt"}) SetTimeStamp(Data() + name, kPast);
    ASSERT_EQ(Run(WithState(GenerateRequest())).kind, OutcomeKind::Finished);

    DecayInPlace(Data() + "decayed.bin");
    Write("edited.txt", "a text, edited\n");
    // Changed within the moment its checksum was taken: the stamp cannot tell.
    DecayInPlace(Data() + "fresh.txt");

    for (const bool withState : {true, false}) {
        SCOPED_TRACE(withState ? "with the state" : "without");
        SuspectEvents told;
        RunRequest verify = VerifyRequest();
        if (withState) verify.statePath = StatePath();
        const RunOutcome outcome = RunCore(verify, told);
        EXPECT_EQ(outcome.errors, 3u);
        EXPECT_EQ(outcome.corruptionSuspects, withState ? 1u : 0u);
        const std::map<std::string, Suspect> expected =
            withState ? std::map<std::string, Suspect>{{"decayed.bin", Suspect::Corruption},
                                                       {"edited.txt", Suspect::Changed},
                                                       {"fresh.txt", Suspect::Changed}}
                      : std::map<std::string, Suspect>{{"decayed.bin", Suspect::None},
                                                       {"edited.txt", Suspect::None},
                                                       {"fresh.txt", Suspect::None}};
        EXPECT_EQ(told.suspects, expected);
    }
    // The report keeps its words.
    EXPECT_NE(ReadFile(dir / "BRIVOX.ERR").find("\tdecayed.bin\tCRCs don't match\r\n"), std::string::npos);
}

TEST_P(StateTest, TheStateAndItsJournalsAreNeverRecordedOrVerified) {
    // The key file and its state inside the tree, a journal left by a killed
    // run beside them.
    Write("a.txt", "a\n");
    RunRequest generate = WithState(GenerateRequest());
    generate.keyPath = Data() + "K.KEY";
    generate.statePath = Data() + "K.KEY.state";
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    ASSERT_TRUE(fs::exists(generate.statePath));
    Write("K.KEY.state-journal", "");
    Write("K.KEY.state-wal", "");
    generate.options.overwriteKeyFile = true;
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    const std::string key = ReadFile(generate.keyPath);
    EXPECT_EQ(key.find("K.KEY"), std::string::npos) << key;
    EXPECT_NE(key.find("\ta.txt"), std::string::npos) << key;

    RunRequest update = generate;
    update.mode = RunMode::Update;
    update.method = -1;
    EXPECT_EQ(Run(update).filesAdded, 0u);
    RunRequest verify = generate;
    verify.mode = RunMode::Verify;
    verify.reportNewFiles = true;
    const RunOutcome outcome = Run(verify);
    EXPECT_EQ(outcome.errors, 0u);
    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
}

BRIVOX_ON_ONE_AND_FOUR_THREADS(StateTest);

TEST(StatePath, BesideTheKeyFileOrUnderTheStateHomeByItsWholePath) {
    TempDir dir;
    EXPECT_EQ(StatePathFor(dir / "k.key", "/st"), dir / "k.key.state");
    // A folder that cannot be written (here: one that is not there).
    const struct {
        std::string key, state;
    } cases[] = {
        {"/no/such/k.key", "/st/brivox/%2Fno%2Fsuch%2Fk.key.state"},
        {"/no/such%2Fk.key", "/st/brivox/%2Fno%2Fsuch%252Fk.key.state"},
        {"/no/such-k.key", "/st/brivox/%2Fno%2Fsuch-k.key.state"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatePathFor(c.key, "/st/"), c.state);
    // Names too long for a folder keep their end and a hash of the whole path.
    const std::string deep = "/no/" + std::string(300, 'd');
    const std::string a = StatePathFor(deep + "/a/k.key", "/st");
    const std::string b = StatePathFor(deep + "/b/k.key", "/st");
    EXPECT_NE(a, b);
    EXPECT_LE(fs::path(a).filename().string().size(), 255u);
    EXPECT_TRUE(a.ends_with("%2Fa%2Fk.key-" + a.substr(a.size() - 22, 16) + ".state")) << a;
}

}  // namespace
}  // namespace brivox::test
