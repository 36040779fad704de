// SPDX-License-Identifier: MIT
// Key file reader: how Verify classifies and takes apart each line, and how
// it reads whole files back.
#include "formats/keyfile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "engine/methods.h"
#include "support/tempdir.h"
#include "headless/driver.h"
#include "window/window.h"

namespace brivox {
namespace {

using test::TempDir;
using test::WriteFile;
using namespace std::string_literals;

constexpr std::string_view kCurDir = "/home/ann/cur/";
constexpr std::string_view kHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

TEST(KeyLineClassification, DirectoryAndMethodLines) {
    const std::string dir300 = "/" + std::string(298, 'd') + "/";
    struct Case {
        std::string text;
        KeyLine::Kind kind;
        std::string directoryOrMethod;  // resolved directory, or stored method name
        int methodIndex;
    } cases[] = {
        // The header's empty second line: a directory line, empty directory.
        {"", KeyLine::Directory, "", -1},
        {"M:\\", KeyLine::Directory, "M:\\", -1},
        {"Method :CRC-32", KeyLine::Directory, "Method :CRC-32", -1},
        {"method:CRC-32", KeyLine::Directory, "method:CRC-32", -1},
        {"Metho", KeyLine::Directory, "Metho", -1},
        {"/data/my dir/", KeyLine::Directory, "/data/my dir/", -1},
        {"/data/trailing/ \t ", KeyLine::Directory, "/data/trailing/", -1},
        {dir300, KeyLine::Directory, dir300, -1},
        // Method lines: the name after the colon, blanks belonging to it.
        {"Method:CRC-32", KeyLine::Method, "CRC-32", 4},
        {"Method:CRC-16", KeyLine::Method, "CRC-16", 3},
        {"Method:CRC-16 Reverse", KeyLine::Method, "CRC-16 Reverse", 8},
        {"Method:crc-16 r", KeyLine::Method, "crc-16 r", 8},
        {"Method:CRC", KeyLine::Method, "CRC", 3},
        {"Method:c", KeyLine::Method, "c", 0},
        {"Method:IBM Reverse", KeyLine::Method, "IBM Reverse", 12},
        {"Method:\tMD5\t", KeyLine::Method, "MD5", -1},  // no writer puts a TAB there
        {"Method: CRC-32", KeyLine::Method, " CRC-32", -1},
        {"Method:CRC-32 ", KeyLine::Method, "CRC-32 ", -1},
        {"Method:CRC-64", KeyLine::Method, "CRC-64", -1},
        {"Method:", KeyLine::Method, "", -1},
        {"Method:\t", KeyLine::Method, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeyLine line = ClassifyKeyLine(c.text, kCurDir);
        ASSERT_EQ(line.kind, c.kind);
        if (c.kind == KeyLine::Directory) {
            EXPECT_EQ(line.directory, c.directoryOrMethod);
        } else {
            EXPECT_EQ(line.name, c.directoryOrMethod);
            EXPECT_EQ(line.hasName, !c.directoryOrMethod.empty());
            EXPECT_EQ(line.methodIndex, c.methodIndex);
        }
        EXPECT_FALSE(line.tooLong);
    }
}

// A directory line is one that a writer makes, or it is damaged: a full
// path ending in a separator, or ".", ".\\", "./", or ".\\" and a path below
// the current directory. A damaged line beginning with a dot still stands
// for the current directory, as the old readers took it.
TEST(KeyLineClassification, DirectoryLinesAreThoseWritersMake) {
    const std::string cur(kCurDir);
    struct Case {
        std::string text;
        std::string directory;
        bool damaged;
    } cases[] = {
        {"/data/photos/sub/", "/data/photos/sub/", false},
        {"/", "/", false},
        {"C:\\DATA\\", "C:\\DATA\\", false},
        {"c:/data/", "c:/data/", false},
        {".", cur, false},
        {"./", cur, false},
        {".\\", cur, false},
        {".\\ \t", cur, false},
        {".\\sub/", cur + "sub/", false},
        {".\\photos/2025/ ", cur + "photos/2025/", false},
        {".\\my dir /a b/", cur + "my dir /a b/", false},
        {".\\back\\slash/", cur + "back\\slash/", false},  // a name may hold a backslash
        // One flipped or lost byte, or two lines run together.
        {".data/photos/sub/", cur, true},
        {".]sub/", cur, true},
        {"..\\other\\", cur, true},
        {"./sub/", cur, true},
        {".\\sub", cur, true},
        {".\\sub/de", cur, true},
        {".\\sub//", cur, true},
        {".\\/", cur, true},
        {".\\./", cur, true},
        {".\\sub/../", cur, true},
        {".\\sub\tx/", cur, true},
        {".\\sub/\tB.DAT\t\t0002", cur, true},
        {".A.TXT\t\t3AB551CE", cur, true},
        {"data/photos/sub/", "data/photos/sub/", true},
        {"/data/photos/sub", "/data/photos/sub", true},
        {"/data/photos/sub/\tB.DAT\t\tA3BC0074", "/data/photos/sub/\tB.DAT\t\tA3BC0074", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KeyLine line = ClassifyKeyLine(c.text, kCurDir);
        ASSERT_EQ(line.kind, KeyLine::Directory);
        EXPECT_EQ(line.directory, c.directory);
        EXPECT_EQ(line.damaged, c.damaged);
    }
}

TEST(KeyLineClassification, FileLines) {
    struct Case {
        std::string text;
        std::string name, checksum;  // empty: absent
    } cases[] = {
        {"\tABC.TXT\t\t0A1B2C3D", "ABC.TXT", "0A1B2C3D"},
        {"\tABCD.TXT\t0a1b2c3d", "ABCD.TXT", "0a1b2c3d"},
        {"\tA.TXT\t\tFF\tEXTRA", "A.TXT", "FF"},
        // No TAB after the leading run: tokens split at blanks and TABs.
        {"  A.TXT  1234  extra", "A.TXT", "1234"},
        {" my file.txt 1234", "my", "file.txt"},
        // A TAB ends the name, so names keep their blanks; a line as the
        // writer writes it drops only its first TAB, so leading blanks stay.
        {"\tmy file.txt\t\t1234", "my file.txt", "1234"},
        {"\t lead.txt\t\t00FF", " lead.txt", "00FF"},
        {"\t  \t\t00FF", "  ", "00FF"},
        {" \t name  with blanks \tABCD EXTRA", "name  with blanks ", "ABCD"},
        {"\t\tA.TXT\t1234", "A.TXT", "1234"},  // nothing between the TABs: the leading run goes
        // Lines that produce no check.
        {"\tNAME.TXT", "NAME.TXT", ""},
        {"\tNAME.TXT\t\t", "NAME.TXT", ""},
        {"\t", "", ""},
        {" \t  ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeyLine line = ClassifyKeyLine(c.text, kCurDir);
        ASSERT_EQ(line.kind, KeyLine::File);
        EXPECT_EQ(line.hasName, !c.name.empty());
        EXPECT_EQ(line.name, c.name);
        EXPECT_EQ(line.hasChecksum, !c.checksum.empty());
        EXPECT_EQ(line.checksum, c.checksum);
    }
    EXPECT_TRUE(ClassifyKeyLine("\t" + std::string(kMaxName + 1, 'n') + "\t00", kCurDir).tooLong);
    EXPECT_FALSE(ClassifyKeyLine("\t" + std::string(kMaxName, 'n') + "\t00", kCurDir).tooLong);
}

TEST(KeyLineClassification, ChecksumsCompareWithoutCaseAsWholeStrings) {
    EXPECT_TRUE(ChecksumMatches("0a1b2c3d", "0A1B2C3D"));
    EXPECT_TRUE(ChecksumMatches("D41D8CD98F00B204E9800998ECF8427E", "D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_FALSE(ChecksumMatches("0A1B", "0A1B2C3D"));
    EXPECT_FALSE(ChecksumMatches("0A1B2C3D", "0A1B"));
    EXPECT_FALSE(ChecksumMatches("0A1B2C3E", "0A1B2C3D"));
    EXPECT_FALSE(ChecksumMatches("", "00"));
}

TEST(KeyLineClassification, PathIsDirectoryFollowedByName) {
    EXPECT_EQ(ComposeKeyPath("/data/", "A.TXT"), "/data/A.TXT");
    EXPECT_EQ(ComposeKeyPath("", "A.TXT"), "A.TXT");
    EXPECT_EQ(ComposeKeyPath("/data", "A.TXT"), "/dataA.TXT");
}

// Verify finds a method through the main window's method box; the reader's
// own lookup must agree with it for every text a method line can hold.
TEST(KeyLineClassification, MethodLookupAgreesWithTheMethodBox) {
    driver::ResetWindowSystem();
    HWND box = CreateWindow(WC_COMBOBOX, "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 20, 6, HWND{}, 0, 0);
    for (std::string_view name : methodNames) SendMessage(box, CB_ADDSTRING, 0, TextArg(std::string(name).c_str()));
    std::vector<std::string> texts = {"crc", "c", "CRC-1", "crc-16 r", "sdlc", "SDLC R", "ibm", "IBM r",
                                      "ccitt", "CCITT REVERSE", "md", "Md5", "z", "zm", "pk-zip", "ar",
                                      "Checksum 3", "checksum", "e", " CRC-32", "CRC-32 ", "CRC-64", "X",
                                      "CRC-16 Reverse and more"};
    for (std::string_view name : methodNames) {
        texts.emplace_back(name);
        std::string lower(name);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        texts.push_back(lower);
    }
    for (const std::string& text : texts) {
        KeyLine line = ClassifyKeyLine("Method:" + text, kCurDir);
        ASSERT_EQ(line.name, text);
        EXPECT_EQ(line.methodIndex, SendMessage(box, CB_FINDSTRING, static_cast<WPARAM>(-1), TextArg(text.c_str())))
            << '"' << text << '"';
    }
    DestroyWindow(box);
}

// Reads a whole key file into its classified lines.
std::vector<KeyLine> ReadAll(const std::string& path, std::string curDir = std::string(kCurDir)) {
    Result<KeyFileReader> reader = KeyFileReader::Open(path, std::move(curDir));
    EXPECT_TRUE(reader) << (reader ? "" : reader.error());
    std::vector<KeyLine> lines;
    if (!reader || !reader->SkipTitleLine()) return lines;
    while (std::optional<KeyLine> line = reader->Next()) lines.push_back(std::move(*line));
    return lines;
}

TEST(KeyFileReader, DropsTheTitleAndKeepsTheDirectoryInForce) {
    TempDir dir;
    WriteFile(dir / "DATA.KEY",
                   "Anything at all here\r\n"  // the title line, not examined again
                   "\r\n"
                   "\tBARE.TXT\t\t01\r\n"
                   "Method:MD4\n"  // bare LF line ends read the same
                   "/data/\n"
                   "\tA.TXT\t\tab\r\n"
                   ".\\\r\n"
                   "\tB.TXT\t\tCD\r\n"
                   "Method:SDLC\r\n"
                   "\tC.TXT\t\tEF\r\n"
                   "\x1a\r\n\x1a");  // the old end-of-file mark
    std::vector<KeyLine> lines = ReadAll(dir / "DATA.KEY");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].kind, KeyLine::Directory);
    EXPECT_EQ(lines[0].directory, "");
    EXPECT_EQ(lines[1].path, "BARE.TXT");
    EXPECT_EQ(lines[2].methodIndex, 14);
    EXPECT_EQ(lines[3].directory, "/data/");
    EXPECT_EQ(lines[4].path, "/data/A.TXT");
    EXPECT_EQ(lines[4].checksum, "ab");
    EXPECT_EQ(lines[5].directory, kCurDir);
    EXPECT_EQ(lines[6].path, std::string(kCurDir) + "B.TXT");
    EXPECT_EQ(lines[7].methodIndex, 6);
    // A method line leaves the directory in force.
    EXPECT_EQ(lines[8].path, std::string(kCurDir) + "C.TXT");
    for (const KeyLine& line : lines) {
        EXPECT_FALSE(line.tooLong);
        EXPECT_FALSE(line.damaged);
    }
}

// A Ctrl-Z with anything behind it hides nothing: reading goes on, and each
// line that holds one (or lies under a directory line that does) is marked
// as damaged, as is any line with a control byte other than TAB.
TEST(KeyFileReader, StrayCtrlZAndControlBytesMarkTheirLines) {
    TempDir dir;
    WriteFile(dir / "STRAY.KEY", std::string(kHeader) +
                                          "/data/\r\n"
                                          "\tA.TXT\t\t01\r\n"
                                          "\tB\x1a.TXT\t\t02\r\n"
                                          "\x1a\tC.TXT\t\t03\r\n"  // no directory line: fails by itself
                                          "\tD.TXT\t\t04\r\n"
                                          "Method:MD5\x1a\r\n"
                                          "/other/\r\n"
                                          "\tE\x01.TXT\t\t05\r\n"
                                          "\tF.TXT\t\t06\r\n"
                                          "\x1a\x1a\r\n");
    std::vector<KeyLine> lines = ReadAll(dir / "STRAY.KEY");
    struct Want {
        KeyLine::Kind kind;
        std::string name;
        bool damaged;
    } want[] = {
        {KeyLine::Directory, "", false},        {KeyLine::Directory, "", false},
        {KeyLine::File, "A.TXT", false},        {KeyLine::File, "B\x1a.TXT", true},
        {KeyLine::Directory, "", true},         {KeyLine::File, "D.TXT", false},
        {KeyLine::Method, "MD5\x1a", false},    {KeyLine::Directory, "", false},
        {KeyLine::File, "E\x01.TXT", true},     {KeyLine::File, "F.TXT", false},
    };
    ASSERT_EQ(lines.size(), std::size(want));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].kind, want[i].kind);
        EXPECT_EQ(lines[i].name, want[i].name);
        EXPECT_EQ(lines[i].damaged, want[i].damaged);
        EXPECT_EQ(lines[i].lineNumber, i + 2);
    }
    EXPECT_TRUE(lines[4].malformed);
    EXPECT_EQ(lines[5].directory, "/data/") << "the line before keeps the directory in force";
}

// One flipped or lost byte in a line beginning with a dot: the line fails,
// and so does every file line under it, up to the next directory line.
TEST(KeyFileReader, ADamagedDotLineFailsTheFileLinesUnderIt) {
    const std::vector<std::string> written = {
        "Method:CRC-32",         "/data/photos/",        "\tA.TXT\t\t3AB551CE", "/data/photos/sub/",
        "\tB.DAT\t\tA3BC0074", "\tC.DAT\t\t2D02EF8D", "Method:CRC-16 Reverse", ".\\",
        "\tA.TXT\t\t00000001", ".\\sub/",              "\tB.DAT\t\t00000002", ".\\sub/deep/",
    };  // lines 3 to 14
    struct Case {
        const char* what;
        std::size_t line;     // the line changed (its number)
        std::string becomes;  // its new text, line end included
        std::vector<std::size_t> failing;
    } cases[] = {
        {"as written", 3, "Method:CRC-32\r\n", {}},
        {"the full path's '/' turned into '.'", 6, ".data/photos/sub/\r\n", {6, 7, 8}},
        {"'\\' turned into ']'", 12, ".]sub/\r\n", {12, 13}},
        {"the line end after .\\sub/ lost", 12, ".\\sub/", {12}},
        {"a file line's TAB turned into '.'", 7, ".B.DAT\t\tA3BC0074\r\n", {7, 8}},
        {"the last line cut", 14, ".\\sub/de", {14}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(kHeader);
        for (std::size_t i = 0; i < written.size(); ++i)
            bytes += i + 3 == c.line ? c.becomes : written[i] + "\r\n";
        WriteFile(dir / "MUTANT.KEY", bytes);
        std::vector<std::size_t> failing;
        for (const KeyLine& line : ReadAll(dir / "MUTANT.KEY"))
            if (line.damaged || line.malformed) failing.push_back(line.lineNumber);
        EXPECT_EQ(failing, c.failing);
        if (c.failing.empty()) {
            const std::vector<KeyLine> lines = ReadAll(dir / "MUTANT.KEY");
            EXPECT_EQ(lines[5].path, "/data/photos/sub/B.DAT");
            EXPECT_EQ(lines[11].path, std::string(kCurDir) + "sub/B.DAT");
            EXPECT_EQ(lines[12].directory, std::string(kCurDir) + "sub/deep/");
        }
    }
}

TEST(KeyFileReader, EmptyFileHasNoTitleLine) {
    TempDir dir;
    WriteFile(dir / "EMPTY.KEY", "");
    Result<KeyFileReader> reader = KeyFileReader::Open(dir / "EMPTY.KEY", std::string(kCurDir));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->SkipTitleLine());
    EXPECT_FALSE(KeyFileReader::Open(dir / "MISSING.KEY", std::string(kCurDir)));
}

TEST(KeyFileReader, ReadsBackWhatTheWriterWrote) {
    TempDir dir;
    const std::vector<std::string> names = {"A.TXT", "my file.txt", "two  blanks", "trailing ", " lead.txt",
                                            " ", "ABCDEFGH", "caf\xc3\xa9 cr\xc3\xa8me.tar.gz"};
    NewKeyFile key = CreateKeyFile(dir / "ROUND.KEY");
    ASSERT_NE(key.file, HFILE_ERROR);
    ASSERT_TRUE(WriteMethodLine(key.file, "CRC-16 Reverse"));
    ASSERT_TRUE(WriteDirectoryLine(key.file, "/data/with blank/", false));
    for (const std::string& name : names) ASSERT_TRUE(WriteFileLine(key.file, name, "beef"));
    ASSERT_TRUE(WriteDirectoryLine(key.file, "/ignored/", true));
    ASSERT_TRUE(WriteFileLine(key.file, "names only.txt", "beef"));
    _lclose(key.file);

    std::vector<KeyLine> lines = ReadAll(dir / "ROUND.KEY");
    ASSERT_EQ(lines.size(), 3 + names.size() + 2);
    EXPECT_EQ(lines[0].directory, "");
    EXPECT_EQ(lines[1].methodIndex, 8);
    EXPECT_EQ(lines[2].directory, "/data/with blank/");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const KeyLine& line = lines[3 + i];
        EXPECT_EQ(line.name, names[i]);
        EXPECT_EQ(line.path, "/data/with blank/" + names[i]);
        EXPECT_EQ(line.checksum, "BEEF");
    }
    EXPECT_EQ(lines[3 + names.size()].directory, kCurDir);
    EXPECT_EQ(lines[4 + names.size()].path, std::string(kCurDir) + "names only.txt");
}

TEST(KeyFileReader, OverlongLinesAndPathsMakeTheirFileFail) {
    TempDir dir;
    const std::string nearLimitDir = "/" + std::string(kMaxPath - 10, 'd') + "/";  // kMaxPath - 8 bytes
    const std::string cutLine = "\tCUT.TXT\t\t" + std::string(kMaxLine, '0');
    const std::string cutDir = "/" + std::string(kMaxLine, 'x') + "/";
    WriteFile(dir / "LONG.KEY", std::string(kHeader) +
                                         nearLimitDir + "\r\n"
                                         "\tFITS.TXT\t00\r\n"         // 8 bytes: exactly at the limit
                                         "\tTOOLONG.TXT\t00\r\n" +    // one byte and more over
                                         cutLine + "\r\n"
                                         "/short/\r\n"
                                         "\tAFTER.TXT\t00\r\n" +      // the cut line ended where it should
                                         cutDir + "\r\n"
                                         "\tUNDER.TXT\t00\r\n" +
                                         std::string(kMaxLine + 10, ' ') + "\r\n"  // kept part only blanks
                                         " \r\n");
    std::vector<KeyLine> lines = ReadAll(dir / "LONG.KEY");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2].path.size(), kMaxPath);
    EXPECT_FALSE(lines[2].tooLong);
    EXPECT_TRUE(lines[3].tooLong);
    EXPECT_EQ(lines[4].name, "CUT.TXT");
    EXPECT_TRUE(lines[4].tooLong);
    EXPECT_EQ(lines[6].path, "/short/AFTER.TXT");
    EXPECT_FALSE(lines[6].tooLong);
    EXPECT_TRUE(lines[7].tooLong);
    EXPECT_EQ(lines[8].name, "UNDER.TXT");
    EXPECT_TRUE(lines[8].tooLong);
    // A cut line that names nothing is named by its number, so it can fail
    // visibly; so does a short blank line, damaged.
    EXPECT_EQ(lines[9].kind, KeyLine::File);
    EXPECT_TRUE(lines[9].hasName);
    EXPECT_EQ(lines[9].name, "(line 11)");
    EXPECT_EQ(lines[9].path, "");
    EXPECT_TRUE(lines[9].tooLong);
    EXPECT_EQ(lines[10].name, "(line 12)");
    EXPECT_TRUE(lines[10].damaged);
    EXPECT_FALSE(lines[10].tooLong);
}

}  // namespace
}  // namespace brivox
