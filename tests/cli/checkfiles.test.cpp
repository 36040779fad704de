// SPDX-License-Identifier: MIT
// Check files against the tools that make them: what brivox-cli generate
// writes, the tool's own check accepts; what the tool writes, brivox-cli
// verify accepts; and one changed file is found by both. The tree holds
// names with blanks, UTF-8 and a newline. A case is skipped only when its
// tool is not installed (scripts/setup.sh --test installs them).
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

const std::string kNewline = "new\nline.txt";
const std::vector<std::string> kNames = {"plain.txt", "with blank.txt", "ünï cödé.txt", "sub/deep.txt", kNewline};

struct Outcome {
    int status;
    std::string out, err;
};

bool Installed(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (::access((std::string(dir) + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a tool in `dir` with exactly these arguments (no shell between, so
// any name passes), its standard output into `outPath` or discarded.
int RunTool(const std::string& dir, const std::vector<std::string>& argv, const std::string& outPath = "/dev/null") {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(null, 2);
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

Outcome Cli(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"brivox-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err});
    return {status, out.str(), err.str()};
}

class CheckFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = fs::canonical(temp_.path()).string() + "/tree/";
        for (const std::string& name : kNames) WriteFile(tree + name, "content of " + name);
    }

    // Changes one file without changing its size, as a flipped bit would.
    void Corrupt() { WriteFile(tree + "sub/deep.txt", "CONTENT of sub/deep.txt"); }

    std::string outside() const { return fs::canonical(temp_.path()).string() + "/"; }

    std::string tree;

private:
    test::TempDir temp_;
};

// What brivox-cli writes for a format and method, and the tool that checks
// it. The check file's name tells BLAKE3 from SHA-256, of the same width.
struct WriteCase {
    std::string format;
    std::string method;
    std::vector<std::string> check;  // the tool's command, the check file's name last
    std::string file = "SUMS";
};

TEST_F(CheckFilesTest, BrivoxWritesAndThePeersAccept) {
    const std::vector<WriteCase> cases = {
        {"sfv", "PK-Zip", {"rhash", "-c"}},
        {"gnu", "PK-Zip", {"rhash", "-c"}},
        {"bsd", "PK-Zip", {"rhash", "-c"}},
        {"gnu", "SHA-256", {"sha256sum", "-c"}},
        {"gnu", "MD5 (RFC 1321)", {"md5sum", "-c"}},
        {"gnu", "BLAKE3", {"b3sum", "-c"}, "B3SUMS"},
        {"bsd", "SHA-256", {"sha256sum", "-c"}},
        {"bsd", "SHA-1", {"rhash", "-c"}},
        {"gnu", "SHA-512", {"rhash", "-c"}},
    };
    std::string missing;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.format + " " + c.method + " " + c.check[0]);
        if (!Installed(c.check[0])) {
            missing += " " + c.check[0];
            continue;
        }
        SetUp();
        const std::string sums = tree + c.file;
        const Outcome generated = Cli({"generate", "-q", "-r", "--format", c.format, "-m", c.method, "-k", sums, tree});
        // SFV cannot carry a newline in a name: that one file is named and
        // left out, the others written.
        const bool sfv = c.format == "sfv";
        EXPECT_EQ(generated.status, sfv ? 1 : 0) << generated.err;
        EXPECT_EQ(generated.err.find("new\\nline.txt") != std::string::npos, sfv) << generated.err;
        std::vector<std::string> check = c.check;
        check.push_back(c.file);
        EXPECT_EQ(RunTool(tree, check), 0) << ReadFile(sums);
        EXPECT_EQ(Cli({"verify", "-q", sums}).status, 0);

        Corrupt();
        EXPECT_NE(RunTool(tree, check), 0);
        const Outcome verified = Cli({"verify", "-q", sums});
        EXPECT_EQ(verified.status, 1);
        EXPECT_EQ(verified.out, tree + "sub/deep.txt: CRCs don't match (changed since the key file)\n1 error(s) detected.\n");
        fs::remove_all(tree);
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
}

// A check file a tool writes, and whether its names may hold a newline
// (tools that do not escape names write a broken line for one).
struct PeerCase {
    std::vector<std::string> write;  // the tool's command; the names follow
    bool newlineNames;
    std::string file = "SUMS";
};

TEST_F(CheckFilesTest, PeersWriteAndBrivoxVerifies) {
    const std::vector<PeerCase> cases = {
        {{"rhash", "--sfv"}, false},
        {{"rhash", "--crc32", "--simple"}, false},
        {{"rhash", "--crc32", "--bsd"}, false},
        {{"sha256sum"}, true},
        {{"md5sum", "-b"}, true},
        {{"b3sum"}, true, "B3SUMS"},
        {{"sha512sum", "--tag"}, true},
        {{"rhash", "--sha1", "--bsd"}, false},
    };
    std::string missing;
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.write[0] + " " + c.write.back());
        if (!Installed(c.write[0])) {
            missing += " " + c.write[0];
            continue;
        }
        SetUp();
        std::vector<std::string> write = c.write;
        for (const std::string& name : kNames)
            if (c.newlineNames || name != kNewline) write.push_back(name);
        // Written beside the tree, then moved in, so the tool never reads its own output.
        ASSERT_EQ(RunTool(tree, write, outside() + c.file), 0);
        fs::rename(outside() + c.file, tree + c.file);
        const Outcome clean = Cli({"verify", "-q", tree + c.file});
        EXPECT_EQ(clean.status, 0) << clean.out << ReadFile(tree + c.file);
        EXPECT_EQ(clean.out, "All files verified OK.\n");

        Corrupt();
        const Outcome verified = Cli({"verify", "-q", "-k", tree + c.file});
        EXPECT_EQ(verified.status, 1);
        EXPECT_EQ(verified.out, tree + "sub/deep.txt: CRCs don't match (changed since the key file)\n1 error(s) detected.\n");
        fs::remove_all(tree);
    }
    if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
}

TEST_F(CheckFilesTest, GenerateReplacesOnlyCheckFiles) {
    const std::string notes = tree + "notes.txt";
    WriteFile(notes, "my own words\n");
    const Outcome refused = Cli({"generate", "-q", "--format", "sfv", "-k", notes, tree});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "brivox-cli: " + notes + ": Not a check file. Use --force to overwrite it.\n");
    EXPECT_EQ(ReadFile(notes), "my own words\n");

    const std::string sfv = outside() + "old.sfv";
    WriteFile(sfv, "; old\nplain.txt 00000000\n");
    EXPECT_EQ(Cli({"generate", "-q", "--format", "sfv", "-i", "plain.txt", "-k", sfv, tree}).status, 0);
    // zlib's CRC-32 of "content of plain.txt", by Python's zlib.crc32.
    EXPECT_EQ(ReadFile(sfv), "tree/plain.txt BF673727\n");

    // A method the format has no name for is refused before anything is written.
    const Outcome unfit = Cli({"generate", "-q", "--format", "gnu", "-m", "CRC-16", "-k", sfv, tree});
    EXPECT_EQ(unfit.status, 2);
    EXPECT_EQ(unfit.err, "brivox-cli: GNU and BSD check files hold the standard algorithms only.\n");
    EXPECT_EQ(ReadFile(sfv), "tree/plain.txt BF673727\n");
}

TEST_F(CheckFilesTest, VerifyNamesTheLineThatIsNoCheckLine) {
    WriteFile(tree + "SUMS", "; c\nplain.txt 00000000\nhello\n");
    const Outcome damaged = Cli({"verify", "-q", tree + "SUMS"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, tree + "plain.txt: CRCs don't match\n" + tree + "(line 3): Damaged line\n2 error(s) detected.\n");

    WriteFile(tree + "NOTES", "just some text\n");
    const Outcome refused = Cli({"verify", "-q", tree + "NOTES"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "brivox-cli: " + tree +
                               "NOTES: Not a Brivox Key File. Nor a check file: line 1: not a line of a key "
                               "file or a check file.\n");
}

// A 64-digit checksum is SHA-256's unless the check file's name or -m says
// BLAKE3 (the known answers are b3sum's and sha256sum's).
TEST_F(CheckFilesTest, MethodOptionNamesTheAlgorithmOfTheLines) {
    const std::string blake3 = "1515a14fafc7d494799c5babab008c8ed6d23a73910bb271b3476164d372e980  plain.txt\n";
    WriteFile(tree + "SUMS", blake3);
    EXPECT_EQ(Cli({"verify", "-q", tree + "SUMS"}).out, tree + "plain.txt: CRCs don't match\n1 error(s) detected.\n");
    EXPECT_EQ(Cli({"verify", "-q", "-m", "blake3", tree + "SUMS"}).status, 0);
    WriteFile(tree + "B3SUMS", blake3);
    EXPECT_EQ(Cli({"verify", "-q", tree + "B3SUMS"}).status, 0);
    WriteFile(tree + "SHA256SUMS", "295a92bc340119cce563eb0a2b5cc7469125f9be8e9cb0292311fb2ba745c3b2  plain.txt\n");
    EXPECT_EQ(Cli({"verify", "-q", tree + "SHA256SUMS"}).status, 0);
}

}  // namespace
}  // namespace brivox
