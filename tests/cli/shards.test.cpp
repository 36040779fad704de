// SPDX-License-Identifier: MIT
// brivox-cli as a part of a larger job: generate --files-from, join, the
// JSON Lines report as jq reads it, and a tree run in four shards by
// scripts/shard-example and verified in one run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

class CliShardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(temp_.path()).string() + "/";
        tree = root + "tree/";
        fs::create_directories(tree);
    }

    // A shell command line run in `root`, brivox-cli standing for the
    // program just built.
    Outcome Shell(const std::string& line) const {
        const std::string command = "cd " + ShellQuote(root) + " && cli=" + ShellQuote(BinDir() + "/brivox-cli") +
                                    " && export XDG_CONFIG_HOME=" + ShellQuote(root) + " && { " + line + "; } >.out 2>.err";
        const int raw = std::system(("bash -c " + ShellQuote(command)).c_str());
        Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(root + ".out"), ReadFile(root + ".err")};
        fs::remove(root + ".out");
        fs::remove(root + ".err");
        return outcome;
    }

    std::string root, tree;

private:
    TempDir temp_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// CRC-32 as Brivox computes it: "a" 3AB551CE, "b" A3BC0074, "\xff" 2D02EF8D,
// "123456789" 2DFD2D88, "" 00000000.

// Exactly the files listed, grouped by directory in the order the list
// first names each; a name given twice counts once, a directory none.
TEST_F(CliShardsTest, FilesFromChecksumsExactlyTheListedFiles) {
    WriteFile(tree + "a/x", "a");
    WriteFile(tree + "a/z", "b");
    WriteFile(tree + "b/y y", "\xff");
    WriteFile(tree + "a/unlisted", "u");
    const std::string expected = std::string(kHeader) + "Method:CRC-32\r\n" + tree + "a/\r\n\tx\t\t3AB551CE\r\n" +
                                 "\tz\t\tA3BC0074\r\n" + tree + "b/\r\n\ty y\t\t2D02EF8D\r\n";
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"lines from a file", "printf 'a/x\\nb/y y\\na/z\\na/x\\nb\\n' >list && $cli generate -q -m crc-32 -k k.key "
                              "--files-from list tree"},
        {"NUL-separated on standard input",
         "printf '%s\\0' ./a/x \"$PWD/tree/b/y y\" a/z a | (cd tree && $cli generate -q -m crc-32 -k ../k.key "
         "--files-from -)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root + "k.key");
        const Outcome outcome = Shell(c.line);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ReadFile(root + "k.key"), expected);
    }

    const Outcome missing = Shell("printf 'a/x\\nnosuch\\n' | $cli generate -q -m crc-32 -k m.key --files-from - tree");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(tree + "nosuch: Can't find file"), std::string::npos) << missing.err;
    const Outcome outside =
        Shell("echo /etc/hostname | $cli generate -q -k n.key --names-only --files-from - tree");
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.err.find("not below the directory"), std::string::npos) << outside.err;
    EXPECT_EQ(Shell("echo a/x | $cli generate -q -k n.key -r --files-from - tree").status, 2);
    EXPECT_EQ(Shell("printf '' | $cli generate -q -k n.key --files-from - tree").status, 1);
    EXPECT_FALSE(fs::exists(root + "n.key"));
}

// One header, the runs in order; a run whose lines come before any method
// line keeps the method in force there. Anything else is refused and no
// file is written or changed.
TEST_F(CliShardsTest, JoinPutsTheRunsOfKeyFilesTogether) {
    const std::string one = std::string(kHeader) + "Method:CRC-32\r\n/d/\r\n\tx\t\t3AB551CE\r\n";
    const std::string two = std::string(kHeader) + "/e/\r\n\ty\t\t1234\r\nMethod:MD5\r\n/f/\r\n\tz\t\t00";
    const std::string other = "not a key file, but long enough to be read as one";
    WriteFile(root + "one.key", one);
    WriteFile(root + "two.key", two);
    WriteFile(root + "other.txt", other);

    const Outcome joined = Shell("$cli join -o all.key one.key two.key");
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadFile(root + "all.key"), std::string(kHeader) + "Method:CRC-32\r\n/d/\r\n\tx\t\t3AB551CE\r\n" +
                                              "Method:CRC-16\r\n/e/\r\n\ty\t\t1234\r\nMethod:MD5\r\n/f/\r\n\tz\t\t00\r\n");
    struct Case {
        std::string line, errPart;
    } refused[] = {
        {"$cli join -o new.key one.key other.txt", "other.txt: Not a Brivox Key File."},
        {"$cli join -o new.key one.key nosuch.key", "nosuch.key: cannot be opened"},
        {"$cli join -o one.key one.key two.key", "one.key: is one of the key files joined"},
        {"$cli join -o ./two.key one.key two.key", "two.key: is one of the key files joined"},
        {"$cli join -o other.txt one.key", "other.txt: exists and is not a key file"},
        {"$cli join one.key", "--output is required"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.line);
        const Outcome outcome = Shell(c.line);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(fs::exists(root + "new.key"));
    EXPECT_EQ(ReadFile(root + "one.key"), one);
    EXPECT_EQ(ReadFile(root + "two.key"), two);
    EXPECT_EQ(ReadFile(root + "other.txt"), other);
}

// What jq reads back from --json: every file, names that need escapes or
// are not UTF-8 included, and the summary.
TEST_F(CliShardsTest, JsonLinesAsJqReadsThem) {
    WriteFile(tree + "plain.txt", "a");
    WriteFile(tree + "quote\"back\\slash", "123456789");
    WriteFile(tree + "bad\xff.bin", "");
    WriteFile(tree + "tab\tname", "b");
    const std::string jq = " | jq -c --arg root " + ShellQuote(tree) +
                           " 'if .type == \"file\" then [.status, (.path | ltrimstr($root)), "
                           "(.path_hex // \"\" | .[-16:]), .method, .expected, .actual, .reason] "
                           "else [.type, .command, .exit, .errors, .unread] end'";
    const Outcome generated = Shell("$cli generate -q -m crc-32 -k k.key --json tree" + jq);
    std::vector<std::string> lines = Lines(generated.out);
    std::sort(lines.begin(), lines.end() - 1);  // the summary stays last
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"(["error","tab\tname","","CRC-32",null,null,"Name holds a control character"])",
                         "[\"ok\",\"bad\xef\xbf\xbd.bin\",\"626164ff2e62696e\",\"CRC-32\",null,\"00000000\",null]",
                         R"(["ok","plain.txt","","CRC-32",null,"3AB551CE",null])",
                         R"(["ok","quote\"back\\slash","","CRC-32",null,"2DFD2D88",null])",
                         R"(["summary","generate",1,null,1])",
                     }))
        << generated.err;

    WriteFile(tree + "plain.txt", "b");
    const Outcome verified = Shell("$cli verify -k k.key --json" + jq);
    lines = Lines(verified.out);
    std::sort(lines.begin(), lines.end() - 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"(["mismatch","plain.txt","","CRC-32","3AB551CE","A3BC0074","CRCs don't match"])",
                         "[\"ok\",\"bad\xef\xbf\xbd.bin\",\"626164ff2e62696e\",\"CRC-32\",\"00000000\",\"00000000\",null]",
                         R"(["ok","quote\"back\\slash","","CRC-32","2DFD2D88","2DFD2D88",null])",
                         R"(["summary","verify",1,1,null])",
                     }));
    // The words for people go to standard error.
    EXPECT_NE(verified.err.find("1 error(s) detected."), std::string::npos) << verified.err;
    EXPECT_EQ(Shell("$cli verify -k k.key --json -e -").status, 2);
}

// The joined key file of a tree run in four shards lists every file of the
// tree exactly once and verifies clean, with the lists made either way.
TEST_F(CliShardsTest, ATreeRunInFourShardsVerifiesInOneRun) {
    std::vector<std::string> files;
    for (const char* dir : {"", "photos/", "photos/2025 summer/", "docs/", "docs/old/"}) {
        for (int i = 0; i < 5; ++i) {
            const std::string name = std::string(dir) + "file " + std::to_string(i) + ".dat";
            WriteFile(tree + name, std::string(static_cast<std::size_t>(100 * i + 1), static_cast<char>('a' + i)));
            files.push_back(tree + name);
        }
    }
    std::sort(files.begin(), files.end());
    for (const char* lists : {"fpart", "split"}) {
        SCOPED_TRACE(lists);
        const std::string work = std::string("work-") + lists;
        const Outcome outcome = Shell("SHARD_LISTS=" + std::string(lists) + " BRIVOX_CLI=$cli " +
                                      ShellQuote(SourceDir() + "/scripts/shard-example") + " -n 4 tree " + work);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "All files verified OK.\n");
        std::vector<std::string> listed;
        std::string directory;
        for (const std::string& line : Lines(ReadFile(root + work + "/joined.key"))) {
            if (line.starts_with('\t')) {
                listed.push_back(directory + line.substr(1, line.find('\t', 1) - 1));
            } else if (line.starts_with('/')) {
                directory = line.substr(0, line.size() - 1);  // without its CR
            }
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, files);
    }
}

}  // namespace
}  // namespace brivox::test
