// SPDX-License-Identifier: MIT
// brivox-cli update, the state beside the key file, what verify says of a
// file changed under an unchanged time stamp, and verify --notify against a
// notification server on a private session bus.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Cli(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"brivox-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err});
    return {status, out.str(), err.str()};
}

// Runs a program with exactly these arguments and `unset` taken out of the
// environment; its standard output and error into `outPath`.
// `setting`: NAME=VALUE for the tool's environment, or null.
int RunTool(const std::vector<std::string>& argv, const std::string& outPath, const char* setting = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (setting) ::putenv(const_cast<char*>(setting));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UpdateCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(temp_.path()).string() + "/";
        tree = root + "tree/";
        key = root + "keys/t.key";
        fs::create_directories(root + "keys");
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) WriteFile(tree + name, std::string("content of ") + name);
        // Stamped in the past: a file changed in the moment its checksum
        // was taken is never trusted to be unchanged.
        Touch("-d", "2020-01-01", {"a.txt", "b.txt", "sub/c.txt"});
    }
    void Touch(const std::string& how, const std::string& what, const std::vector<std::string>& names) {
        std::vector<std::string> args{"touch", how, what};
        for (const std::string& name : names) args.push_back(tree + name);
        ASSERT_EQ(RunTool(args, root + "touch.out"), 0) << ReadFile(root + "touch.out");
    }

    std::string root, tree, key;

private:
    test::TempDir temp_;
};

TEST_F(UpdateCliTest, UpdateReportsEachChangeAndKeepsGoneFilesUntilPruned) {
    ASSERT_EQ(Cli({"generate", "-q", "-r", "-m", "pk-zip", "-k", key, tree}).status, 0);
    EXPECT_TRUE(fs::exists(key + ".state"));
    WriteFile(tree + "a.txt", "new content of a.txt");
    Touch("-d", "2020-02-01", {"a.txt"});
    fs::remove(tree + "b.txt");
    WriteFile(tree + "sub/d.txt", "d");
    // A report a Verify wrote into the tree is no new file: it changes with every Verify.
    WriteFile(tree + "sub/errors.txt", "Brivox v1.0  --  Errors File\r\n" + tree + "k.key\r\n\r\n");

    const Outcome updated = Cli({"update", "-q", "-r", "-k", key, tree});
    EXPECT_EQ(updated.out, tree + "a.txt: Changed\n" + tree + "b.txt: Removed\n" + tree +
                               "sub/d.txt: New file\n"
                               "Key file updated: 1 added, 1 changed, 1 removed, 1 unchanged, 2 read.\n");
    EXPECT_EQ(updated.err, "brivox-cli: 1 file(s) that are gone stay listed; --prune takes them out.\n");
    EXPECT_EQ(updated.status, 1);
    // The zlib CRCs of the files' contents; the new file in a run of its own,
    // under the key file's last method.
    const std::string run = "Method:PK-Zip\r\n" + tree + "\r\n";
    EXPECT_EQ(ReadFile(key), "Brivox v1.0 -- KeyFile\r\n\r\n" + run +
                                 "\ta.txt\t\t7F362729\r\n\tb.txt\t\tBEE78D0B\r\n" + tree + "sub/\r\n"
                                 "\tc.txt\t\tF56716BF\r\nMethod:PK-Zip\r\n" + tree + "sub/\r\n\td.txt\t\t98DD4ACC\r\n");

    const Outcome pruned = Cli({"update", "-q", "-r", "--prune", "-k", key, tree});
    EXPECT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_EQ(pruned.out.substr(0, pruned.out.find('\n') + 1), tree + "b.txt: Removed, taken out\n");
    EXPECT_EQ(ReadFile(key).find("b.txt"), std::string::npos);
    // In JSON each line names its method: the new run's, without -m the key file's last.
    WriteFile(tree + "e.txt", "e");
    const Outcome json = Cli({"update", "--json", "-k", key, tree});
    EXPECT_NE(json.out.find("\"status\":\"new\",\"method\":\"PK-Zip\""), std::string::npos) << json.out;

    // Another key file's state beside it changes with every run of that
    // key file: a key file of the folder holding both records neither.
    ASSERT_EQ(Cli({"generate", "-q", "-m", "pk-zip", "-k", root + "keys/u.key", root + "keys"}).status, 0);
    const std::string other = ReadFile(root + "keys/u.key");
    EXPECT_NE(other.find("\tt.key\t"), std::string::npos) << other;
    EXPECT_EQ(other.find("t.key.state"), std::string::npos) << other;

    // A key file that is none, and one that is missing, are refused.
    WriteFile(root + "keys/other.txt", "text\n");
    EXPECT_EQ(Cli({"update", "-q", "-k", root + "keys/other.txt", tree}).status, 2);
    EXPECT_EQ(Cli({"update", "-q", "-k", root + "keys/none.key", tree}).status, 2);
    EXPECT_FALSE(fs::exists(root + "keys/none.key"));
}

// Verify tells a file whose content changed under a time stamp put back
// from an edit; update reads such a file again.
TEST_F(UpdateCliTest, VerifyTellsPossibleCorruptionFromAnEdit) {
    ASSERT_EQ(Cli({"generate", "-q", "-r", "-m", "crc-32", "-k", key, tree}).status, 0);
    // One byte changed in place and the time stamp put back; one file edited.
    WriteFile(root + "ref", "");
    Touch("-r", tree + "a.txt", {"../ref"});
    WriteFile(tree + "a.txt", "CONTENT of a.txt");
    Touch("-r", root + "ref", {"a.txt"});
    WriteFile(tree + "b.txt", "content of b.txt, edited");

    const Outcome verified = Cli({"verify", "-q", "-k", key});
    EXPECT_EQ(verified.out, tree + "a.txt: CRCs don't match (content changed, time stamp unchanged: possible corruption)\n" +
                                tree + "b.txt: CRCs don't match (changed since the key file)\n"
                                "1 file(s): content changed, time stamp unchanged: possible corruption.\n"
                                "2 error(s) detected.\n");
    EXPECT_EQ(verified.status, 1);
    const Outcome json = Cli({"verify", "-q", "--json", "-k", key});
    EXPECT_NE(json.out.find("\"reason\":\"CRCs don't match\",\"suspect\":\"corruption\"}"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"suspect\":\"changed\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"errors\":2,\"suspect_corruption\":1,"), std::string::npos) << json.out;
    // The errors file keeps its words.
    ASSERT_EQ(Cli({"verify", "-q", "-k", key, "-e", root + "keys/ERR"}).status, 1);
    EXPECT_NE(ReadFile(root + "keys/ERR").find("\ta.txt\t\tCRCs don't match\r\n"), std::string::npos);
    // Whoever put a.txt's time stamp back could not put its status change
    // time back: update reads it again rather than keep its old line.
    const Outcome updated = Cli({"update", "-q", "-r", "-k", key, tree});
    EXPECT_EQ(updated.out.substr(0, updated.out.find('\n') + 1), tree + "a.txt: Changed\n") << updated.out;

    // Without the state the mismatch is all that is known, and no state is made.
    const std::string other = root + "keys/o.key";
    ASSERT_EQ(Cli({"generate", "-q", "-r", "--no-state", "-m", "crc-32", "-k", other, tree}).status, 0);
    WriteFile(tree + "sub/c.txt", "changed");
    const Outcome plain = Cli({"verify", "-q", "--no-state", "-k", other});
    EXPECT_EQ(plain.out, tree + "sub/c.txt: CRCs don't match\n1 error(s) detected.\n");
    EXPECT_FALSE(fs::exists(other + ".state"));
}

TEST_F(UpdateCliTest, AFailedVerifyNotifiesTheDesktop) {
    const std::string cli = std::string(BRIVOX_BIN_DIR) + "/brivox-cli";
    const std::string server = std::string(BRIVOX_SOURCE_DIR) + "/tests/cli/notification_server.py";
    if (::access("/usr/bin/dbus-run-session", X_OK) != 0 || ::access("/usr/bin/gdbus", X_OK) != 0)
        GTEST_SKIP() << "dbus-run-session or gdbus missing (scripts/setup.sh --test installs them)";
    ASSERT_EQ(Cli({"generate", "-q", "-r", "-m", "crc-32", "-k", key, tree}).status, 0);
    const std::string log = root + "notified.log";
    // A run that passes tells nothing.
    EXPECT_EQ(RunTool({"dbus-run-session", "--", "/usr/bin/python3", server, log, cli, "verify", "-q", "--notify", "-k", key},
                      root + "run.out"),
              0)
        << ReadFile(root + "run.out");
    EXPECT_FALSE(fs::exists(log));

    WriteFile(tree + "b.txt", "content of b.txt, edited");
    EXPECT_EQ(RunTool({"dbus-run-session", "--", "/usr/bin/python3", server, log, cli, "verify", "-q", "--notify", "-k", key},
                      root + "run.out"),
              1)
        << ReadFile(root + "run.out");
    EXPECT_EQ(ReadFile(log), "Brivox|Brivox: verification failed|" + key + ": 1 error(s) detected.|urgency=2\n");

    // No session bus (a bus address that leads nowhere: without one, gdbus
    // would find the desktop's): the verdict stands, and the notification's
    // failure is said.
    EXPECT_EQ(RunTool({cli, "verify", "-q", "--notify", "-k", key}, root + "run.out",
                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"),
              1);
    EXPECT_NE(ReadFile(root + "run.out").find("brivox-cli: --notify: "), std::string::npos) << ReadFile(root + "run.out");
}

}  // namespace
}  // namespace brivox
