// SPDX-License-Identifier: MIT
// Check files against the tools that make them: what brivox-cli generate
// writes, the tool's own check accepts; what the tool writes, brivox-cli
// verify accepts; and one changed file is found by both. The tree holds
// names with blanks, UTF-8 and a newline. A case is skipped only when its
// tool is not installed (scripts/setup.sh --test installs them).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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
        {{"rhash", "--md4", "--bsd"}, false},
        {{"rhash", "--blake2b", "--bsd"}, false},
        {{"md5sum", "--tag"}, true},
        {{"sha224sum"}, true},
        {{"sha384sum", "--tag"}, true},
        {{"b2sum"}, true, "B2SUMS"},
        {{"b2sum", "--tag"}, true},
        {{"cksfv"}, false},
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
    EXPECT_EQ(ReadFile(sfv), "; Written by brivox-cli\ntree/plain.txt BF673727\n");

    // A method the format has no name for is refused before anything is written.
    const Outcome unfit = Cli({"generate", "-q", "--format", "gnu", "-m", "CRC-16", "-k", sfv, tree});
    EXPECT_EQ(unfit.status, 2);
    EXPECT_EQ(unfit.err, "brivox-cli: GNU and BSD check files hold the standard algorithms only.\n");
    EXPECT_EQ(ReadFile(sfv), "; Written by brivox-cli\ntree/plain.txt BF673727\n");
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

// The spellings the peers read, each with the peer's reading as the
// expected outcome. Checksums of "content of plain.txt" by sha256sum,
// md5sum and rhash --crc32; of "content of with blank.txt" likewise.
TEST_F(CheckFilesTest, VerifyReadsEachLineAsThePeersDo) {
    const std::string sha = "295a92bc340119cce563eb0a2b5cc7469125f9be8e9cb0292311fb2ba745c3b2";
    const std::string md5 = "f9283f3d32a0014e200b75478852b3f3";
    const std::string md5Blank = "6189eccc11e42bac4bc58e92653c9be1";
    const std::string pgp = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n";
    const std::string signature = "-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n-----END PGP SIGNATURE-----\n";
    struct Case {
        const char* what;
        std::string file, content;
        int status;
        std::string out;  // after the tree's path is put for "@"
    };
    const std::string ok = "All files verified OK.\n";
    const std::vector<Case> cases = {
        {"clearsigned SHA256SUMS", "SHA256SUMS", pgp + sha + "  plain.txt\n" + signature, 0, ok},
        {"a first line that is no check line", "SUMS", "hello\n" + sha + "  plain.txt\n", 1,
         "@(line 1): Damaged line\n1 error(s) detected.\n"},
        {"leading blanks, TAB, BOM", "SUMS", "\xEF\xBB\xBF  " + sha + "\tplain.txt\n", 0, ok},
        {"OpenSSL", "SUMS", "MD5(plain.txt)= " + md5 + "\nSHA2-256(plain.txt)= " + sha + "\n", 0, ok},
        {"relaxed BSD spacing", "SUMS", "SHA256 (plain.txt)  =  " + sha + "\n", 0, ok},
        {"GNU and BSD in one file, one blank", "SUMS", md5 + " plain.txt\nMD5 (with blank.txt) = " + md5Blank + "\n", 0,
         ok},
        {"CR CR LF ends an SFV line", "x.sfv", "plain.txt BF673727\r\r\n", 0, ok},
        {"CRC32B tag", "SUMS", "CRC32B (plain.txt) = bf673727\n", 0, ok},
        {"a GNU line turned into a ';' line", "SUMS", sha + "  plain.txt\n;" + md5 + "  plain.txt\n", 1,
         "@(line 2): Damaged line\n1 error(s) detected.\n"},
        {"a name that gained a '/'", "SUMS", sha + "  plain.txt/\n", 1, "@(line 1): Damaged line\n1 error(s) detected.\n"},
        {"empty", "SUMS", "", 1, "No files to verify.\n"},
        {"comments only", "x.sfv", "; cksfv\n#\n\n", 1, "No files to verify.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(tree + c.file, c.content);
        const Outcome verified = Cli({"verify", "-q", tree + c.file});
        std::string out = c.out;
        if (out.starts_with('@')) out.replace(0, 1, tree);
        EXPECT_EQ(verified.status, c.status) << verified.err;
        EXPECT_EQ(verified.out, out);
        EXPECT_EQ(verified.err.find("PGP signature") != std::string::npos, c.content.starts_with(pgp)) << verified.err;
        fs::remove(tree + c.file);
    }
}

// rhash --sfv of files whose names read as GNU lines: the file is SFV by its
// other line, so each line checks the file it names, and a corrupted one is
// found (before, the first line read as a GNU line naming "x AF2A034C").
TEST_F(CheckFilesTest, AnSfvLineThatReadsAsAGnuLineChecksItsOwnFile) {
    if (!Installed("rhash")) GTEST_SKIP() << "not installed: rhash";
    WriteFile(tree + "00000000  x", "one");
    WriteFile(tree + "x AF2A034C", "two");
    ASSERT_EQ(RunTool(tree, {"rhash", "--sfv", "00000000  x", "x AF2A034C"}, outside() + "list"), 0);
    fs::rename(outside() + "list", tree + "list");
    // No state: what a state adds to a mismatch is tested on its own.
    EXPECT_EQ(Cli({"verify", "-q", "--no-state", tree + "list"}).out, "All files verified OK.\n");
    WriteFile(tree + "00000000  x", "ONE");
    const Outcome verified = Cli({"verify", "-q", "--no-state", tree + "list"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out, tree + "00000000  x: CRCs don't match\n1 error(s) detected.\n");
}

// sha256sum's escaped lines name the real files: in the text line (escaped
// once, as every printed name is), the errors file and the JSON report.
TEST_F(CheckFilesTest, EscapedNamesAreReportedAsTheFilesAreNamed) {
    if (!Installed("sha256sum")) GTEST_SKIP() << "not installed: sha256sum";
    WriteFile(tree + "back\\slash", "x");
    ASSERT_EQ(RunTool(tree, {"sha256sum", "back\\slash", kNewline}, outside() + "SUMS"), 0);
    fs::rename(outside() + "SUMS", tree + "SUMS");
    WriteFile(tree + "back\\slash", "y");
    WriteFile(tree + kNewline, "changed");
    const std::string errors = outside() + "errors.txt";
    const Outcome verified = Cli({"verify", "-q", "-e", errors, tree + "SUMS"});
    EXPECT_EQ(verified.out, "\\" + tree + "back\\\\slash: CRCs don't match\n\\" + tree +
                                "new\\nline.txt: CRCs don't match\n2 error(s) detected.\n");
    const std::string report = ReadFile(errors);
    EXPECT_NE(report.find("\tback\\slash\tCRCs don't match"), std::string::npos) << report;
    EXPECT_NE(report.find("\t\\new\\nline.txt\tCRCs don't match"), std::string::npos) << report;
    const Outcome json = Cli({"verify", "-q", "--json", tree + "SUMS"});
    EXPECT_NE(json.out.find("\"path\":\"" + tree + "back\\\\slash\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"path\":\"" + tree + "new\\nline.txt\""), std::string::npos) << json.out;
}

// A check file's checksums come in the JSON report in lower case, expected
// and actual alike, as the peers write them.
TEST_F(CheckFilesTest, JsonGivesBothChecksumsInOneCase) {
    WriteFile(tree + "x.sfv", "plain.txt BF673727\nwith blank.txt 00000000\n");
    const Outcome json = Cli({"verify", "-q", "--json", tree + "x.sfv"});
    EXPECT_NE(json.out.find("\"expected\":\"bf673727\",\"actual\":\"bf673727\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"expected\":\"00000000\",\"actual\":\"d1d4fa44\""), std::string::npos) << json.out;
}

// What generate writes with --format and --files-from, and what it takes for
// a check file it may replace.
TEST_F(CheckFilesTest, GenerateWritesCleanCheckFilesAndReplacesOnlyThem) {
    const std::string list = outside() + "list";
    WriteFile(list, "plain.txt\nsub/deep.txt\n");
    const std::string sums = tree + "SHA256SUMS";
    ASSERT_EQ(Cli({"generate", "-q", "--format", "gnu", "--files-from", list, "-k", sums, tree}).status, 0);
    EXPECT_EQ(ReadFile(sums), "295a92bc340119cce563eb0a2b5cc7469125f9be8e9cb0292311fb2ba745c3b2  plain.txt\n"
                              "37527ab7f1fa162bf401951119ddc437ea6769acb0274088b677e863c2970ac4  sub/deep.txt\n");
    EXPECT_EQ(Cli({"verify", "-q", sums}).status, 0);

    // A script whose last word is eight hex digits, notes with a date: not
    // check files, though one of their lines reads as an SFV line.
    for (const std::string text : {"#!/bin/sh\nset -e\nrun --seed 20241118\n", "notes\nmeeting 20241118\n"}) {
        const std::string own = outside() + "own";
        WriteFile(own, text);
        const Outcome refused = Cli({"generate", "-q", "--format", "gnu", "-i", "plain.txt", "-k", own, tree});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(ReadFile(own), text);
    }

    // SFV leaves out only the names it cannot hold, and says so.
    WriteFile(tree + "#hash.txt", "h");
    WriteFile(tree + "00000000  x", "g");
    const std::string sfv = tree + "list.sfv";
    const Outcome written = Cli({"generate", "-q", "--format", "sfv", "-k", sfv, tree});
    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(written.err, "brivox-cli: \\" + tree +
                               "new\\nline.txt: SFV cannot hold this name\nbrivox-cli: 1 file(s) could not be read.\n");
    EXPECT_NE(ReadFile(sfv).find("\n#hash.txt "), std::string::npos);
    EXPECT_NE(ReadFile(sfv).find("\n00000000  x "), std::string::npos);
    // It is a check file: replaced without --force.
    EXPECT_EQ(Cli({"generate", "-q", "--format", "sfv", "-k", sfv, tree}).status, 1);
    const Outcome verified = Cli({"verify", "-q", sfv});
    EXPECT_EQ(verified.out, "All files verified OK.\n");
}

// A FIFO and a device that a check file names are read, as md5sum reads
// them; the MD5 answers are RFC 1321's for "abc" and for nothing.
TEST_F(CheckFilesTest, AFifoOrADeviceThatACheckFileNamesIsRead) {
    const std::string fifo = tree + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(tree + "MD5SUMS", "900150983cd24fb0d6963f7d28e17f72  pipe\nd41d8cd98f00b204e9800998ecf8427e  /dev/null\n");
    // The writer comes once the verify has the FIFO open for reading.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(::write(fd, "abc", 3), 3);
            ::close(fd);
            return;
        }
    });
    const Outcome verified = Cli({"verify", "-q", tree + "MD5SUMS"});
    done = true;
    writer.join();
    EXPECT_EQ(verified.out, "All files verified OK.\n") << verified.err;
    EXPECT_EQ(verified.status, 0);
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
