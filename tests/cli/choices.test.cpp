// SPDX-License-Identifier: MIT
// What brivox-cli generate and verify take from their command line and
// their tree, and never pass over without a word: the --files-from list
// read whole or not at all, the pattern lists' 20 slots, -i and -x given
// more than once, directories a key file cannot name or a run cannot enter,
// errors reports lying in the tree, and the report on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "os/files.h"
#include "support/paths.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

struct Outcome {
    int status;
    std::string out, err;
};

class CliChoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(temp_.path()).string() + "/";
        tree = root + "tree/";
        WriteFile(tree + "a.txt", "a");
        WriteFile(tree + "b.md", "b");
        WriteFile(tree + "c.c", "123456789");
    }
    void TearDown() override { SetReadFaultForTesting(nullptr); }

    // A shell command line run in `root`, $cli standing for the program.
    Outcome Shell(const std::string& line) const {
        const std::string command = "cd " + ShellQuote(root) + " && cli=" + ShellQuote(BinDir() + "/brivox-cli") +
                                    " && export XDG_CONFIG_HOME=" + ShellQuote(root) + " && { " + line +
                                    "; } >.out 2>.err";
        const int raw = std::system(("bash -c " + ShellQuote(command)).c_str());
        Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(root + ".out"), ReadFile(root + ".err")};
        fs::remove(root + ".out");
        fs::remove(root + ".err");
        return outcome;
    }

    // brivox-cli in this process, so that the fault seams apply to it.
    static Outcome Cli(const std::vector<std::string>& args) {
        std::vector<const char*> argv{"brivox-cli"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int status = cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err});
        return {status, out.str(), err.str()};
    }

    std::string root, tree;

private:
    TempDir temp_;
};

// CRC-32 as Brivox computes it: "a" 3AB551CE, "b" A3BC0074, "123456789"
// 2DFD2D88.

// A read that fails while the list is read ends the command before the run:
// the files after the failure are never left out without a word.
TEST_F(CliChoicesTest, AListThatCannotBeReadWholeIsAnError) {
    const std::string seed = std::string(kHeader) + "Method:CRC-32\r\n/old/\r\n\tx\t\t00\r\n";
    WriteFile(root + "k.key", seed);
    WriteFile(root + "list", "a.txt\nb.md\nc.c\n");
    // The first bytes read, then an I/O error, as at a bad sector.
    SetReadFaultForTesting([this](std::string_view path) { return path == root + "list"; }, 6);
    const Outcome cut = Cli({"generate", "-q", "-m", "crc-32", "-k", root + "k.key", "--files-from", root + "list", tree});
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.err, "brivox-cli: " + root + "list: cannot be read (Input/output error)\n");
    SetReadFaultForTesting([](std::string_view path) { return path == "-"; });
    const Outcome input = Cli({"generate", "-q", "-m", "crc-32", "-k", root + "k.key", "--files-from", "-", tree});
    EXPECT_EQ(input.status, 2);
    EXPECT_EQ(input.err, "brivox-cli: standard input: cannot be read (Input/output error)\n");
    SetReadFaultForTesting(nullptr);
    // A directory given as the list, named or on standard input.
    for (const char* line : {"$cli generate -q -k k.key --files-from tree tree",
                             "$cli generate -q -k k.key --files-from - tree <tree"}) {
        SCOPED_TRACE(line);
        const Outcome outcome = Shell(line);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(": cannot be read (Is a directory)"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(ReadFile(root + "k.key"), seed);
    // Read whole, the list is taken as before.
    EXPECT_EQ(Cli({"generate", "-q", "-m", "crc-32", "-k", root + "k.key", "--files-from", root + "list", tree}).status,
              0);
    EXPECT_EQ(ReadFile(root + "k.key"), seed + "Method:CRC-32\r\n" + tree + "\r\n\ta.txt\t\t3AB551CE\r\n" +
                                            "\tb.md\t\tA3BC0074\r\n\tc.c\t\t2DFD2D88\r\n");
}

// n patterns "*.e1" ... "*.en" (or with another stem), none covering another.
std::string Patterns(int n, const std::string& stem = "*.e") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += stem + std::to_string(i) + " ";
    return text;
}

// Each list has 20 slots: a pattern that would find none is refused, never
// dropped. -i and -x may be given more than once, their words joined.
TEST_F(CliChoicesTest, PatternsFillTwentySlotsAndSeveralOptionsJoin) {
    struct Case {
        std::string options;
        int status;
        std::string err;
    } cases[] = {
        {"-i '" + Patterns(20) + "*.txt'", 2, "brivox-cli: too many include patterns (at most 20)\n"},
        {"-x '" + Patterns(21) + "'", 2, "brivox-cli: too many exclude patterns (at most 20)\n"},
        {"-i '" + Patterns(11) + "' -i '" + Patterns(10, "*.f") + "'", 2,
         "brivox-cli: too many include patterns (at most 20)\n"},
        {"-i '" + Patterns(19) + "*.txt' -x '" + Patterns(20) + "'", 0, ""},
        {"-i '*.* " + Patterns(25) + "'", 0, ""},  // each covered by *.*: no slot needed
        {"-i '*.txt' -i '*.md'", 0, ""},
        {"-i '*.*' -x '*.c' -x '*.md'", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(root + "k.key");
        const Outcome outcome = Shell("$cli generate -q -m crc-32 -k k.key " + c.options + " tree");
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(fs::exists(root + "k.key"), c.status == 0);
        if (c.status == 0) {
            EXPECT_NE(ReadFile(root + "k.key").find("\ta.txt\t\t3AB551CE\r\n"), std::string::npos);
        }
    }
    ASSERT_EQ(Shell("$cli generate -q -m crc-32 -k two.key -i '*.txt' -i '*.md' tree").status, 0);
    EXPECT_EQ(ReadFile(root + "two.key"), std::string(kHeader) + "Method:CRC-32\r\n" + tree +
                                              "\r\n\ta.txt\t\t3AB551CE\r\n\tb.md\t\tA3BC0074\r\n");
}

// A start directory whose path holds a control byte: a key file line
// cannot carry it (a newline would make it two lines), so the run is
// refused (by update too); names-only key files do not write it.
TEST_F(CliChoicesTest, AStartDirectoryAKeyFileCannotNameIsRefused) {
    WriteFile(root + "new\nline/a.txt", "a");
    const Outcome refused = Shell("$cli generate -q -k k.key $'new\\nline'");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "brivox-cli: \\" + root +
                               "new\\nline/: the path holds a control character, which a key file line cannot "
                               "carry (--names-only leaves it out)\n");
    EXPECT_FALSE(fs::exists(root + "k.key"));
    EXPECT_EQ(Shell("$cli generate -q -m crc-32 -k k.key --names-only $'new\\nline'").status, 0);
    // update, which writes directory lines as generate does, refuses it too
    // and leaves the key file as it was.
    const std::string before = ReadFile(root + "k.key");
    const Outcome updating = Shell("$cli update -q -k k.key $'new\\nline'");
    EXPECT_EQ(updating.status, 2);
    EXPECT_EQ(updating.err, refused.err);
    EXPECT_EQ(ReadFile(root + "k.key"), before);
    EXPECT_EQ(ReadFile(root + "k.key"), std::string(kHeader) + "Method:CRC-32\r\n.\\\r\n\ta.txt\t\t3AB551CE\r\n");
    // Listed files in such a directory get no line; the others do.
    const Outcome listed = Shell("printf '%s\\0' $'new\\nline/a.txt' tree/a.txt | $cli generate -q -m crc-32 -k l.key "
                                 "--files-from - .");
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("new\\nline/: Name holds a control character\n"), std::string::npos) << listed.err;
    EXPECT_EQ(ReadFile(root + "l.key"), std::string(kHeader) + "Method:CRC-32\r\n" + tree + "\r\n\ta.txt\t\t3AB551CE\r\n");
}

// Reports that Verify wrote into the tree are passed over, as the run's own
// errors file is, with one thread and with several; a file that only
// nearly begins like one is checksummed.
TEST_F(CliChoicesTest, GeneratePassesOverErrorsReportsInTheTree) {
    WriteFile(tree + "BRIVOX.ERR", "Brivox v1.0  --  Errors File\r\n/keys/k.key\r\n\r\n");
    WriteFile(tree + "sub/old report", "Brivox v1.0  --  Errors File\r\n");
    WriteFile(tree + "sub/near", "Brivox v1.0  --  Errors File\n");
    const std::string expected = std::string(kHeader) + "Method:CRC-32\r\n" + tree +
                                 "\r\n\ta.txt\t\t3AB551CE\r\n\tb.md\t\tA3BC0074\r\n\tc.c\t\t2DFD2D88\r\n" + tree +
                                 "sub/\r\n\tnear\t\t";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        fs::remove(root + "k.key");
        const Outcome outcome = Shell(std::string("$cli generate -q -r -m crc-32 -j ") + jobs + " -k k.key tree");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::string key = ReadFile(root + "k.key");
        EXPECT_TRUE(key.starts_with(expected)) << key;
        EXPECT_EQ(key.size(), expected.size() + 10) << key;  // near's checksum and CR LF, nothing after it
    }
}

// A chain of directories below `base` whose path passes the platform's
// limit, made and removed a level at a time (no single path may name the
// deepest ones).
constexpr int kDeepLevels = 17;
const std::string kLongName(250, 'd');

void MakeDeepChain(const std::string& base) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kDeepLevels && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, kLongName.c_str(), 0755), 0);
        const int next = ::openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
}

void RemoveDeepChain(int parent, int level) {
    const int fd = ::openat(parent, kLongName.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    if (level + 1 < kDeepLevels) RemoveDeepChain(fd, level + 1);
    ::close(fd);
    ::unlinkat(parent, kLongName.c_str(), AT_REMOVEDIR);
}

// verify --new -r names a directory it cannot enter, as generate -r does,
// and finds the files whose names no key file line can carry.
TEST_F(CliChoicesTest, VerifyNewNamesADirectoryItCannotEnter) {
    MakeDeepChain(tree);
    WriteFile(tree + "f\x02", "f");
    WriteFile(tree + "sub\x01" "dir/n.txt", "n");
    const Outcome generated = Shell("$cli generate -q -r -m crc-32 -k k.key tree");
    const Outcome verified = Shell("$cli verify -q --new -r -k k.key tree");
    const int treeFd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    RemoveDeepChain(treeFd, 0);
    ::close(treeFd);
    EXPECT_EQ(generated.status, 1);
    EXPECT_NE(generated.err.find(": Path too long\n"), std::string::npos) << generated.err;
    EXPECT_EQ(verified.status, 1);
    // The deepest directory a path can name, and the one below it.
    const std::string deepest = kLongName + "/";
    EXPECT_NE(verified.out.find(deepest + kLongName + "/: Path too long\n"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("\\" + tree + "f\\x02: New file\n"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("\\" + tree + "sub\\x01dir/n.txt: New file\n"), std::string::npos) << verified.out;
    EXPECT_TRUE(verified.out.ends_with("3 error(s) detected.\n")) << verified.out;
}

// Runs brivox-cli with standard output on a new terminal; what the
// terminal received.
std::string OnATerminal(const std::string& dir, const std::vector<std::string>& args) {
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        const std::string program = BinDir() + "/brivox-cli";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    ::close(master);
    ::waitpid(child, nullptr, 0);
    return received;
}

// "-e -": a name holding ESC reaches a terminal escaped, a pipe raw.
TEST_F(CliChoicesTest, TheReportOnATerminalIsEscaped) {
    // No writer puts such a name into a key file; a hand-made line fails
    // with the name it holds.
    const std::string name = "e\x1B]0;owned\ax";
    WriteFile(root + "k.key", std::string(kHeader) + "Method:CRC-32\r\n" + tree + "\r\n\t" + name + "\t3AB551CE\r\n");
    const std::string shown = OnATerminal(root, {"verify", "-q", "-e", "-", "-k", "k.key", "tree"});
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_NE(shown.find("\t\\e\\x1B]0;owned\\x07x\tDamaged line"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Brivox v1.0  --  Errors File"), std::string::npos) << shown;
    const Outcome piped = Shell("$cli verify -q -e - -k k.key tree | cat");
    EXPECT_NE(piped.out.find("\t" + name + "\tDamaged line\r\n"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace brivox::test
