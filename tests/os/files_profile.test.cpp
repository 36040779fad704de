// SPDX-License-Identifier: MIT
// Settings files: reads, and writes that keep everything else in the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the settings reader and writer against a real file in a temporary directory and judges the
// writer by the file's whole bytes, not only by what reads back. SetUp puts this text in place
// before each test, so most expected contents are an edited copy of it. The text holds the awkward
// cases on purpose: one key in two sections, blanks around names and values, a quoted value, a
// comment, and blank lines between sections. Tests that install a fault hook clear it again
// themselves, as it is set outside the fixture.
const std::string kIni =
    "; settings\n"
    "[Other]\n"
    "DefaultCRC=MD4\n"
    "key = one two \n"
    "\n"
    "[brivox]\n"
    "# the method\n"
    "  defaultcrc  =  MD5  \n"
    "Quoted=\"  padded  \"\n"
    "\n"
    "[Last]\n"
    "x=y\n";

class Profile : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(path_, kIni); }
    // The default "DEF" tells a missing key from an empty value, which comes back as "".
    std::string Get(std::string_view section, std::string_view key, std::size_t size = 256) {
        return GetPrivateProfileString(section, key, "DEF", size, path_);
    }
    // Must stay declared before path_, whose initialiser calls dir_.path(); members are
    // initialised in order of declaration.
    TempDir dir_;
    std::string path_ = dir_.path() + "brivox.ini";
};

TEST_F(Profile, ReadsValuesMatchingNamesWithoutCase) {
    struct Case {
        std::string section, key, value;
        std::size_t size = 256;
    };
    // The size counts a terminator: 3 leaves two characters, so "MD5" gives "MD". Sizes 1 and 0
    // both give "", so size - 1 must not wrap around at 0.
    const std::vector<Case> cases = {
        {"Brivox", "DefaultCRC", "MD5"},
        {"BRIVOX", "DEFAULTCRC", "MD5"},
        {"other", "defaultcrc", "MD4"},
        {"Other", "key", "one two"},
        {"Brivox", "Quoted", "  padded  "},
        {"Brivox", "x", "DEF"},         // key in another section only
        {"Missing", "DefaultCRC", "DEF"},
        {"Brivox", "# the method", "DEF"},
        {"Brivox", "DefaultCRC", "MD", 3},   // cut to size - 1
        {"Brivox", "DefaultCRC", "", 1},
        {"Brivox", "DefaultCRC", "", 0},
        {"Brivox", "Missing", "DE", 3},      // the default is cut too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + std::to_string(c.size));
        EXPECT_EQ(Get(c.section, c.key, c.size), c.value);
    }
    EXPECT_EQ(GetPrivateProfileString("Brivox", "DefaultCRC", "CRC-32", 30, dir_.path() + "none.ini"),
              "CRC-32");
}

TEST_F(Profile, WriteChangesOneLineAndKeepsTheRest) {
    ASSERT_TRUE(WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", path_));
    std::string expected = kIni;
    // 22 is the length of the whole old line without its line end. The blanks go, but the key
    // keeps the file's spelling, not the caller's "DefaultCRC".
    expected.replace(expected.find("  defaultcrc  =  MD5  "), 22, "defaultcrc=CRC-32");
    EXPECT_EQ(ReadFile(path_), expected);
    EXPECT_EQ(Get("brivox", "defaultCRC"), "CRC-32");
    EXPECT_EQ(Get("Other", "DefaultCRC"), "MD4");
}

TEST_F(Profile, WriteAddsMissingKeysAndSections) {
    ASSERT_TRUE(WritePrivateProfileString("other", "New", "v", path_));
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "A", "1", path_));
    std::string expected = kIni;
    // The + 1 steps past the line end of "key = one two ", so the new key lands before the blank
    // line and that line still separates the sections.
    expected.insert(expected.find("\n\n[brivox]") + 1, "New=v\n");
    expected += "\n[Fresh]\nA=1\n";
    EXPECT_EQ(ReadFile(path_), expected);
}

TEST_F(Profile, WriteKeepsCrLfAndAddsALineEndBeforeAppending) {
    WriteFile(path_, "[A]\r\nk=1");
    ASSERT_TRUE(WritePrivateProfileString("B", "k", "2", path_));
    // The first added CR LF ends "k=1", the second makes the blank line before the new section.
    EXPECT_EQ(ReadFile(path_), "[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n");
}

TEST_F(Profile, WriteCreatesAMissingFile) {
    std::string fresh = dir_.path() + "fresh.ini";
    // A fixed umask makes the expected 0644 independent of the environment. It is restored before
    // the first ASSERT, which could otherwise return early and leave it changed for later tests.
    mode_t old = ::umask(022);
    bool written = WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", fresh);
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadFile(fresh), "[Brivox]\nDefaultCRC=CRC-32\n");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The directory "no" does not exist, and the writer has to fail, not create it.
    EXPECT_FALSE(WritePrivateProfileString("Brivox", "DefaultCRC", "x", dir_.path() + "no/dir.ini"));
}

TEST_F(Profile, ReadOnlyOrUnopenableFileStaysUntouched) {
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", path_));
    EXPECT_EQ(ReadFile(path_), kIni);

    // Writable again, so the next refusal can only come from the open fault.
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    SetOpenFaultForTesting([this](std::string_view p) { return p == path_; });
    EXPECT_FALSE(WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", path_));
    // The hook captures this, so it must not outlive the test.
    SetOpenFaultForTesting(nullptr);
    EXPECT_EQ(ReadFile(path_), kIni);
    EXPECT_EQ(Get("Brivox", "DefaultCRC"), "MD5");
}

TEST_F(Profile, WriteKeepsModeAndLinks) {
    // 0640 differs from the 0644 a new file gets under umask 022, so a writer that recreates the
    // file without copying its mode shows up.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    std::string link = dir_.path() + "link.ini";
    ASSERT_EQ(::symlink("brivox.ini", link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", link));
    struct stat st {};
    // lstat looks at the link itself. Had the write replaced the link with a plain file, this
    // check would fail and path_ would still hold MD5.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Get("Brivox", "DefaultCRC"), "CRC-32");
}

TEST_F(Profile, RefusesNamesThatWouldNotReadBack) {
    using namespace std::string_literals;
    // Each entry is section, key, value. The s suffix on the last value keeps its NUL byte; a
    // plain literal would end there and become the valid value "v".
    const std::vector<std::array<std::string, 3>> bad = {
        {"Brivox", "DefaultCRC", "CRC\n[Evil]"}, {"Bri]vox", "k", "v"}, {"Brivox", "k=x", "v"},
        {"", "k", "v"},                          {"Brivox", " ", "v"},  {"Brivox", "k\r", "v"},
        // Blanks at the edges are trimmed when reading.
        {" Brivox", "k", "v"}, {"Brivox\t", "k", "v"}, {"Brivox", " k", "v"}, {"Brivox", "k\f", "v"},
        // A leading ';' or '#' makes a comment line, a leading '[' a section.
        {";Brivox", "k", "v"}, {"#Brivox", "k", "v"}, {"[Brivox", "k", "v"},
        {"Brivox", ";k", "v"}, {"Brivox", "#k", "v"}, {"Brivox", "[k", "v"},
        {"Brivox", "k", "v\0w"s},
    };
    for (const auto& [section, key, value] : bad) {
        SCOPED_TRACE(section + "/" + key + "/" + value);
        EXPECT_FALSE(WritePrivateProfileString(section, key, value, path_));
    }
    EXPECT_EQ(ReadFile(path_), kIni);
}

TEST_F(Profile, EveryValueReadsBackAsWritten) {
    // Reading strips one pair of outer quotes, so values with edge blanks or quotes of their own
    // need an extra pair when written.
    const std::vector<std::string> values = {" padded ", "\tlead", "trail\v", "\"quoted\"", "\"\"", "\"",
                                             "", "a = b ; c", "[x]", "  "};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(WritePrivateProfileString("Brivox", "Value", value, path_));
        EXPECT_EQ(Get("Brivox", "Value"), value);
    }
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "k", " padded ", path_));
    EXPECT_TRUE(ReadFile(path_).ends_with("[Fresh]\nk=\" padded \"\n"));
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileWhole) {
    // Matches by substring, so the fault also hits a temporary file whose name contains
    // "brivox.ini".
    SetWriteFaultForTesting([](std::string_view p) { return p.find("brivox.ini") != std::string_view::npos; });
    bool written = WritePrivateProfileString("Brivox", "DefaultCRC", "CRC-32", path_);
    SetWriteFaultForTesting(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path_), kIni);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
    EXPECT_EQ(files, 1u);  // no half-written file left beside it
}

}  // namespace
}  // namespace brivox
