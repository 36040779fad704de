// SPDX-License-Identifier: MIT
// brivox-cli methods and sum: outputs and exit statuses, run as the built
// program, plus unreadable files through the library and the fault seams.
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine/methods.h"
#include "os/files.h"
#include "support/paths.h"

namespace brivox {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out, err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "brivox-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ + "/";
        Write("digits", "123456789");
        Write("empty", "");
        Write("a64", std::string(64, 'a'));
        fs::create_directory(dir_ + "sub");
    }
    void TearDown() override {
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
        fs::remove_all(dir_);
    }

    void Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ + name, std::ios::binary) << content;
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs brivox-cli in the test directory with `args` (a shell fragment),
    // standard input from `input`, and the environment's `assignments`.
    Outcome Run(const std::string& args, const std::string& input = "empty", const std::string& assignments = "") {
        const std::string command = "cd '" + dir_ + "' && " + assignments + " '" + test::BinDir() + "/brivox-cli' " +
                                    args + " <" + input + " >.out 2>.err";
        const int raw = std::system(command.c_str());
        Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ + ".out"), Slurp(dir_ + ".err")};
        fs::remove(dir_ + ".out");
        fs::remove(dir_ + ".err");
        return outcome;
    }

    std::string dir_;
};

// A file of 9 MiB and 5 bytes is read in parts on every core: the known
// answers of the whole file (computed apart, by zlib and by a table of the
// CRC-16 polynomial and a sum in Python), whatever the core count, and
// whatever instruction sets BRIVOX_SIMD leaves the program.
TEST_F(CliTest, SumOfALargeFileIsTheWholeFilesChecksum) {
    std::string big((9u << 20) + 5, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 167 + (i >> 8) * 13 + 7);
    Write("big", big);
    const struct {
        std::string method, expected;
    } cases[] = {
        {"ZModem", "BF6DFC0B  big\n"},
        {"CRC-16", "E8C6  big\n"},
        {"'Checksum 32'", "FFB7FFA9  big\n"},
    };
    for (const char* ceiling : {"", "none", "sse4.1", "avx2", "avx512"})
        for (const auto& c : cases) {
            const Outcome outcome = Run("sum -m " + c.method + " big", "empty", std::string("BRIVOX_SIMD=") + ceiling);
            EXPECT_EQ(outcome.status, 0) << c.method << ", BRIVOX_SIMD=" << ceiling;
            EXPECT_EQ(outcome.out, c.expected) << c.method << ", BRIVOX_SIMD=" << ceiling;
        }
}

// libcrypto is loaded at the first SHA run: where it cannot be (here it is
// hidden in a mount namespace of the test's own), that run ends with the
// reason and status 2, and the methods that need no libcrypto still work.
TEST_F(CliTest, AMissingLibcryptoFailsOnlyItsMethodsWithTheReason) {
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace to be had (needs root)";
    const std::string library = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    if (!fs::exists(library)) GTEST_SKIP() << library << " is not where this test hides it";
    const std::string cli = "'" + test::BinDir() + "/brivox-cli' ";
    const std::string command = "cd '" + dir_ + "' && unshare -m sh -c \"mount --bind /dev/null " + library + " && " +
                                cli + "sum -m SHA-256 digits >.sha 2>.err; echo \\$? >.status; " + cli +
                                "sum -m ZModem digits >.crc\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Slurp(dir_ + ".status"), "2\n");
    EXPECT_EQ(Slurp(dir_ + ".sha"), "");
    EXPECT_NE(Slurp(dir_ + ".err").find("brivox-cli: cannot load libcrypto.so.3"), std::string::npos)
        << Slurp(dir_ + ".err");
    EXPECT_EQ(Slurp(dir_ + ".crc"), "CBF43926  digits\n");
}

TEST_F(CliTest, MethodsListsTheNamesInListOrder) {
    // The 22 methods, the two that differ from the standard algorithms of
    // their names marked, then the standard algorithms.
    std::string expected;
    for (std::string_view name : methodNames) {
        expected += name;
        if (name == "CRC-32" || name == "ETHERNET") expected += "\t(not the zlib CRC; PK-Zip is)";
        if (name == "MD5") expected += "\t(variant, not RFC 1321)";
        expected += '\n';
    }
    expected += "SHA-1\nSHA-256\nSHA-512\nBLAKE3\nXXH3-128\nMD5 (RFC 1321)\nSHA-224\nSHA-384\nSHA-512/256\nBLAKE2b-512\n";
    const Outcome outcome = Run("methods");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(CliTest, SumPrintsUpperCaseChecksumsAndEveryCommandLineHasItsStatus) {
    struct Case {
        std::string args, input;
        int status;
        std::string out;
        std::vector<std::string> errParts;  // each must appear on standard error
    };
    const Case cases[] = {
        {"sum -m crc-32 digits", "empty", 0, "2DFD2D88  digits\n", {}},
        {"sum -m 'CRC-16 Reverse' digits empty", "empty", 0, "779E  digits\n0000  empty\n", {}},
        {"sum --method md5 a64 empty", "empty", 0,
         "D301FB84C5CA2A47AEE8DD3C450006B7  a64\nDDD49AB4BFD77B8BCAB8ED5FE3136D5B  empty\n", {}},
        {"sum -m zmodem - digits", "digits", 0, "CBF43926  -\nCBF43926  digits\n", {}},
        {"sum -m ibm missing digits sub", "empty", 1, "2189  digits\n", {"missing: no such file", "sub: is a directory"}},
        // An exact name wins over the longer names it begins; a start of a
        // name is taken only when it begins one name.
        {"sum -m CRC-16 digits", "empty", 0, "BB3D  digits\n", {}},
        {"sum -m pk digits", "empty", 0, "CBF43926  digits\n", {}},
        {"sum -m 'crc-16 r' digits", "empty", 0, "779E  digits\n", {}},
        {"sum -m crc digits", "empty", 2, "",
         {"brivox-cli: method \"crc\" is ambiguous: CRC-16, CRC-32, CRC-16 Reverse\n"}},
        {"sum -m C digits", "empty", 2, "",
         {"brivox-cli: method \"C\" is ambiguous: Checksum 8, Checksum 16, Checksum 32, CRC-16, CRC-32, CCITT, "
          "CRC-16 Reverse, CCITT Reverse\n"}},
        {"sum -m md digits", "empty", 2, "", {"brivox-cli: method \"md\" is ambiguous: MD4, MD5, MD5 (RFC 1321)\n"}},
        {"sum -m nosuch digits", "empty", 2, "", {"unknown method \"nosuch\""}},
        {"sum -m '' digits", "empty", 2, "", {"unknown method"}},
        {"sum digits -m", "empty", 2, "", {"--method"}},
        {"sum --bogus -m crc digits", "empty", 2, "", {"--bogus"}},
        {"methods extra", "empty", 2, "", {"extra"}},
        {"--version", "empty", 0,
         "brivox-cli 1.0\n"
         "Copyright (c) 2026 The Brivox developers\n"
         "License: MIT <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n",
         {}},
        {"sum digits", "empty", 2, "", {"--method"}},
        {"sum -m crc-16", "empty", 2, "", {"files"}},
        {"", "empty", 2, "", {"subcommand"}},
        {"frobnicate", "empty", 2, "", {"frobnicate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome outcome = Run(c.args, c.input);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.out);
        for (const std::string& part : c.errParts) EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err;
        if (c.errParts.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_TRUE(outcome.err.starts_with("brivox-cli: ")) << outcome.err;
        }
    }
}

TEST_F(CliTest, UnreadableFilesAreReportedAndTheRestSummed) {
    Write("locked", "x");
    Write("broken", std::string(200, 'b'));
    SetOpenFaultForTesting([&](std::string_view path) { return path == dir_ + "locked"; });
    SetReadFaultForTesting([&](std::string_view path) { return path == dir_ + "broken"; });

    const std::vector<std::string> args = {"brivox-cli", "sum", "-m", "sdlc", dir_ + "locked", dir_ + "broken",
                                           dir_ + "digits"};
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    EXPECT_EQ(cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err}), 1);
    EXPECT_EQ(out.str(), "2189  " + dir_ + "digits\n");
    EXPECT_EQ(err.str(), "brivox-cli: " + dir_ + "locked: cannot be opened: Permission denied\n" +  //
                             "brivox-cli: " + dir_ + "broken: read error\n");
}

// Names that hold control bytes, backslashes or bytes that are not UTF-8
// reach the terminal escaped; a line with an escaped name begins with a
// backslash, ahead of the checksum as the checksum tools mark it.
TEST_F(CliTest, SumPrintsNamesEscaped) {
    const std::string odd = "a\nb\x1B[2J\\c";
    Write(odd, "123456789");
    Write("\xC3\xA9t\xC3\xA9", "123456789");
    const std::vector<std::string> args = {"brivox-cli", "sum",         "-m", "crc-32", dir_ + odd,
                                           dir_ + "\xC3\xA9t\xC3\xA9", dir_ + "gone\a\xFF"};
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    EXPECT_EQ(cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err}), 1);
    EXPECT_EQ(out.str(), "\\2DFD2D88  " + dir_ + "a\\nb\\x1B[2J\\\\c\n" +  //
                             "2DFD2D88  " + dir_ + "\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(err.str(), "brivox-cli: \\" + dir_ + "gone\\x07\\xFF: no such file\n");
}

// The bash completion of the source tree: "-" after -e, beside file names,
// and the options of each subcommand.
TEST_F(CliTest, CompletionOffersStandardOutputAfterTheErrorsFileOption) {
    fs::create_directory(dir_ + "e");
    Write("e/report.err", "");
    struct Case {
        std::string words, expected;
    };
    const Case cases[] = {
        {"brivox-cli verify -e ''", "-\nreport.err\n"},
        {"brivox-cli verify --errors-file -", "-\n"},
        {"brivox-cli verify -e rep", "\n"},  // a name begun: bash's own completion
        {"brivox-cli verify --ne", "--new\n"},
        {"brivox-cli verify --jo", "--jobs\n"},
        {"brivox-cli generate --jo", "--jobs\n"},
        {"brivox-cli verify --j", "--json\n--jobs\n"},
        {"brivox-cli generate --files-from ''", "-\nreport.err\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string script = "cd '" + dir_ + "e' && source '" + test::SourceDir() +
                                   "/packaging/brivox-cli.bash'; COMP_WORDS=(" + c.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _brivox_cli; "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\" >'" + dir_ + ".out'";
        Write(".script", script);
        ASSERT_EQ(std::system(("bash '" + dir_ + ".script'").c_str()), 0);
        EXPECT_EQ(Slurp(dir_ + ".out"), c.expected);
    }
}

}  // namespace
}  // namespace brivox
