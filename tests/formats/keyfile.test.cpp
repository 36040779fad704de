// SPDX-License-Identifier: MIT
// Key file header and writer: byte-exact files as Generate writes them.
#include "formats/keyfile.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace brivox {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using namespace std::string_literals;

// Written out again here and not taken from the code under test, so that a changed header there
// makes these tests fail.
constexpr std::string_view kHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

TEST(KeyFileHeader, ANewKeyFileHoldsTheTwentySixBytesOfTitleAndEmptyLine) {
    TempDir dir;
    NewKeyFile key = CreateKeyFile(dir / "NEW.KEY");
    ASSERT_NE(key.file, HFILE_ERROR);
    EXPECT_FALSE(key.writeFailed);
    _lclose(key.file);
    EXPECT_EQ(ReadFile(dir / "NEW.KEY"), kHeader);
    // Ties the constant itself to 26 bytes, since the comparison above would also pass if both
    // texts had changed alike.
    EXPECT_EQ(kHeader.size(), 26u);
}

// The match is exact, byte for byte: case, CR LF line ends and full length all count, while
// anything after byte 26 is ignored. A file that ends too early, even an empty one, counts as
// different and not as unreadable.
TEST(KeyFileHeader, FirstBytesDecideWhetherAFileIsAKeyFile) {
    TempDir dir;
    // The suffix s on the junk bytes is needed: they begin with a NUL, and a plain literal would
    // be taken as an empty string, so nothing would follow the header.
    struct Case {
        const char* what;
        std::string bytes;
        HeaderRead expected;
    } cases[] = {
        {"bare header", std::string(kHeader), HeaderRead::Matches},
        {"header and anything after it", std::string(kHeader) + "\x00\xff junk\n"s, HeaderRead::Matches},
        {"header followed directly by a run", std::string(kHeader) + "Method:MD5\r\n", HeaderRead::Matches},
        {"other letter case", "brivox v1.0 -- keyfile\r\n\r\n", HeaderRead::Differs},
        {"one letter differs in case", "Brivox v1.0 -- Keyfile\r\n\r\n", HeaderRead::Differs},
        {"bare LF line ends", "Brivox v1.0 -- KeyFile\n\nMethod:MD5\r\n", HeaderRead::Differs},
        {"25 bytes of the header", std::string(kHeader.substr(0, 25)), HeaderRead::Differs},
        {"empty file", "", HeaderRead::Differs},
        {"another text", "Hello, world, this is not a key file\r\n", HeaderRead::Differs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "KEY.TXT", c.bytes);
        EXPECT_EQ(ReadKeyFileHeader(dir / "KEY.TXT"), c.expected);
    }
    // A missing file has its own result, so a caller can tell "create it" from "ask before
    // replacing it".
    EXPECT_EQ(ReadKeyFileHeader(dir / "MISSING.KEY"), HeaderRead::CannotOpen);
}

// The file on disk is a proper key file. If the failed read came back as Differs, a caller could
// offer to overwrite it.
TEST(KeyFileHeader, AFailedReadIsNotTakenForAForeignFile) {
    TempDir dir;
    WriteFile(dir / "KEY.TXT", kHeader);
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("KEY.TXT"); });
    HeaderRead read = ReadKeyFileHeader(dir / "KEY.TXT");
    // Cleared before the result is checked, so that the fault does not outlast this test.
    SetReadFaultForTesting(nullptr);
    EXPECT_EQ(read, HeaderRead::CannotRead);
}

// Compares the strings alone, with no file involved. Checksums come out in capitals whatever case
// they go in with, so "00ff" becomes 00FF, and leading zeros stay.
TEST(KeyFileWriter, ComposesEachLineExactly) {
    struct Case {
        std::string line, expected;
    } cases[] = {
        {MethodLine("CRC-32"), "Method:CRC-32\r\n"},
        {MethodLine("CRC-16 Reverse"), "Method:CRC-16 Reverse\r\n"},
        {DirectoryLine("/home/ann/my data/"), "/home/ann/my data/\r\n"},
        {NamesOnlyDirectoryLine(), ".\\\r\n"},
        // Fewer than 8 bytes: two TABs; 8 or more: one.
        {FileLine("A", "1f"), "\tA\t\t1F\r\n"},
        {FileLine("ABC.TXT", "00ff"), "\tABC.TXT\t\t00FF\r\n"},
        {FileLine("ABCD.TXT", "0a1b2c3d"), "\tABCD.TXT\t0A1B2C3D\r\n"},
        {FileLine("ABCDEFGH", "0a1b2c3d"), "\tABCDEFGH\t0A1B2C3D\r\n"},
        {FileLine("a long name with blanks.tar.gz", "d41d8cd98f00b204e9800998ecf8427e"),
         "\ta long name with blanks.tar.gz\tD41D8CD98F00B204E9800998ECF8427E\r\n"},
        // Length counts bytes: "é" is two bytes in UTF-8, so this name has 8.
        {FileLine("caf\xc3\xa9.txt", "ab"), "\tcaf\xc3\xa9.txt\tAB\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

// CreateKeyFile has already written the header and leaves the handle behind it, so the lines of
// the run simply follow in the order of the calls.
TEST(KeyFileWriter, NewFileHoldsTheHeaderAndOneRun) {
    TempDir dir;
    NewKeyFile key = CreateKeyFile(dir / "NEW.KEY");
    ASSERT_NE(key.file, HFILE_ERROR);
    EXPECT_FALSE(key.writeFailed);
    EXPECT_TRUE(WriteMethodLine(key.file, "CRC-32"));
    // With false the directory is written in full; with true the line would be the marker and the
    // path would be dropped.
    EXPECT_TRUE(WriteDirectoryLine(key.file, "/data/", false));
    EXPECT_TRUE(WriteFileLine(key.file, "SEVEN.C", "cbf43926"));
    EXPECT_TRUE(WriteFileLine(key.file, "EIGHT.TX", "0000ffff"));
    EXPECT_TRUE(WriteDirectoryLine(key.file, "/data/sub dir/", false));
    _lclose(key.file);
    EXPECT_EQ(ReadFile(dir / "NEW.KEY"),
              "Brivox v1.0 -- KeyFile\r\n\r\n"
              "Method:CRC-32\r\n"
              "/data/\r\n"
              "\tSEVEN.C\t\tCBF43926\r\n"
              "\tEIGHT.TX\t0000FFFF\r\n"
              "/data/sub dir/\r\n");
}

// Creating never appends: the old run is gone and only the header is left. To keep earlier runs
// the file has to be opened as in the next test.
TEST(KeyFileWriter, CreatingEmptiesAnExistingFile) {
    TempDir dir;
    WriteFile(dir / "OLD.KEY", std::string(kHeader) + "Method:MD4\r\n/old/\r\n");
    NewKeyFile key = CreateKeyFile(dir / "OLD.KEY");
    ASSERT_NE(key.file, HFILE_ERROR);
    _lclose(key.file);
    EXPECT_EQ(ReadFile(dir / "OLD.KEY"), kHeader);
    // When the directory does not exist there is no handle, and so nothing to close.
    EXPECT_EQ(CreateKeyFile(dir / "no such dir/NEW.KEY").file, HFILE_ERROR);
}

TEST(KeyFileWriter, AppendedRunFollowsTheOldContentAndNamesOnlyRunUsesTheMarker) {
    TempDir dir;
    const std::string firstRun = std::string(kHeader) + "Method:CRC-32\r\n/data/\r\n\tA.TXT\t\t0A1B2C3D\r\n";
    WriteFile(dir / "DATA.KEY", firstRun);
    // Opening for writing keeps the content but starts at byte 0, where the first line written
    // would overwrite the header.
    HFILE file = _lopen(dir / "DATA.KEY", OF_WRITE);
    ASSERT_NE(file, HFILE_ERROR);
    // Origin 2 is the end of the file, and the call returns the new position, which must equal the
    // size of the first run's text.
    ASSERT_EQ(_llseek(file, 0, 2), static_cast<long>(firstRun.size()));
    EXPECT_TRUE(WriteMethodLine(file, "MD5"));
    EXPECT_TRUE(WriteDirectoryLine(file, "/data/", true));
    EXPECT_TRUE(WriteFileLine(file, "A.TXT", "0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(WriteDirectoryLine(file, "/data/sub/", true));
    EXPECT_TRUE(WriteFileLine(file, "LONGNAME.TXT", "0123456789abcdef0123456789abcdef"));
    _lclose(file);
    EXPECT_EQ(ReadFile(dir / "DATA.KEY"), firstRun +
                                                   "Method:MD5\r\n"
                                                   ".\\\r\n"
                                                   "\tA.TXT\t\t0123456789ABCDEF0123456789ABCDEF\r\n"
                                                   ".\\\r\n"
                                                   "\tLONGNAME.TXT\t0123456789ABCDEF0123456789ABCDEF\r\n");
}

// A handle opened only for reading makes each write fail without any need for a full disk or a
// fault hook.
TEST(KeyFileWriter, AFailedWriteIsReportedToTheCaller) {
    TempDir dir;
    WriteFile(dir / "RO.KEY", kHeader);
    HFILE readOnly = _lopen(dir / "RO.KEY", OF_READ);
    ASSERT_NE(readOnly, HFILE_ERROR);
    // Both results are kept and checked only after the file is closed, because a failing ASSERT
    // returns at once and would leave the handle open.
    Status methodWritten = WriteMethodLine(readOnly, "CRC-32");
    Status fileWritten = WriteFileLine(readOnly, "A.TXT", "00");
    _lclose(readOnly);
    // Has to stop the test on success, since the next line reads an error text that only a failed
    // status holds.
    ASSERT_FALSE(methodWritten);
    EXPECT_EQ(methodWritten.error(), kKeyFileWriteError);
    EXPECT_FALSE(fileWritten);
    EXPECT_EQ(ReadFile(dir / "RO.KEY"), kHeader);
}

}  // namespace
}  // namespace brivox
