// SPDX-License-Identifier: MIT
// Check files of the common tools: what each format's lines read as, which
// lines are refused and by which line number, what the writer writes byte
// for byte, and how the reader turns a check file into key file lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/methods.h"
#include "formats/checkfile.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

// One row of the table below. The format is an expected result and not an input, since the parser
// is handed the content alone and has to tell the format from it.
struct ParseCase {
    const char* what;
    std::string content;
    CheckFormat format;
    std::string name;      // of the first entry
    std::string checksum;  // of the first entry
    std::string tag;       // of the first entry
};

// Only the first entry of each file is compared, so a row may open with comment lines to show that
// these give no entry of their own.
TEST(CheckFileParse, EachFormatReadsItsLines) {
    // The strings are C++ literals, so "\\0a  new\\nline" stands for the bytes \0a  new\nline: the
    // leading backslash says that the name is escaped, and \n in it then becomes a real line end.
    // In a GNU line two characters part checksum and name, so a third blank already belongs to the
    // name. In "MD5 (f) = g) = 1f" the last ") = " ends the name, which gives "f) = g". Checksums
    // keep the letter case they were read in.
    const std::vector<ParseCase> cases = {
        {"GNU text line", "d41d8cd98f00b204e9800998ecf8427e  a b.txt\n", CheckFormat::Gnu, "a b.txt",
         "d41d8cd98f00b204e9800998ecf8427e", ""},
        {"GNU binary line", "D41D8CD9 *dir/x.bin\n", CheckFormat::Gnu, "dir/x.bin", "D41D8CD9", ""},
        {"GNU name keeps its blanks", "0a  \x20lead and trail \n", CheckFormat::Gnu, " lead and trail ", "0a", ""},
        {"GNU escaped name", "\\0a  new\\nline\\\\back\\rcr\n", CheckFormat::Gnu, "new\nline\\back\rcr", "0a", ""},
        {"GNU without the last LF, CR LF before", "#c\r\n0a  x\r", CheckFormat::Gnu, "x", "0a", ""},
        {"GNU name that looks like a BSD line", "0123abcd  (x) = f\n", CheckFormat::Gnu, "(x) = f", "0123abcd", ""},
        {"BSD line", "SHA256 (a b.txt) = 0A\n", CheckFormat::Bsd, "a b.txt", "0A", "SHA256"},
        {"BSD name holding ') = '", "MD5 (f) = g) = 1f\n", CheckFormat::Bsd, "f) = g", "1f", "MD5"},
        {"BSD tag padded", "SHA1  (a) = 0a\n", CheckFormat::Bsd, "a", "0a", "SHA1"},
        {"BSD escaped name", "\\SHA1 (a\\nb) = ff\n", CheckFormat::Bsd, "a\nb", "ff", "SHA1"},
        {"SFV after comments", "; made by hand\n;\nüñ name.txt 1A2B3C4D\n", CheckFormat::Sfv, "üñ name.txt",
         "1A2B3C4D", ""},
        {"SFV trailing blanks, CR LF", "x 00000000  \r\n", CheckFormat::Sfv, "x", "00000000", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<CheckFile> file = ParseCheckFile(c.content);
        // An ASSERT leaves the whole test, so the rows after a refused file do not run; going on
        // would read entries from a result that has none.
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(file->format, c.format);
        // Taking front() of an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(file->entries.empty());
        const CheckEntry& entry = file->entries.front();
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.checksum, c.checksum);
        EXPECT_EQ(entry.tag, c.tag);
        // An empty problem marks a line that was read in full; a line that was not would still be
        // an entry, with the reason here.
        EXPECT_EQ(entry.problem, "");
    }
}

TEST(CheckFileParse, RefusesByTheLineThatShowsIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello world\n", "line 1: not a line of a key file or a check file"},
        {"; comment\n\n0a x\n", "line 3: not a line of a key file or a check file"},
        {"xyz  name\n", "line 1: not a line of a key file or a check file"},
        {"\\0a  bad\\qescape\n", "line 1: not a line of a key file or a check file"},
        {"", "no line names a file"},
        {"; only\n; comments\n", "no line names a file"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content);
        const Result<CheckFile> file = ParseCheckFile(content);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error(), message);
    }
}

TEST(CheckFileParse, LaterLinesOfAnotherFormatFailByNumber) {
    const Result<CheckFile> file = ParseCheckFile("0a  good\ngarbage\nSHA1 (x) = 0b\n0c  also good\n");
    ASSERT_TRUE(file.ok());
    // Four lines give four entries, the bad ones included; the indexing below relies on this
    // count.
    ASSERT_EQ(file->entries.size(), 4u);
    EXPECT_EQ(file->entries[0].problem, "");
    EXPECT_EQ(file->entries[1].problem, "not a GNU check line");
    EXPECT_EQ(file->entries[1].lineNumber, 2u);
    EXPECT_EQ(file->entries[2].problem, "not a GNU check line");
    EXPECT_EQ(file->entries[3].name, "also good");
}

// Checks the exact bytes first and then parses them again, so that writer and reader cannot drift
// apart in how they escape a name.
TEST(CheckFileWrite, LinesAreWrittenAsThePeersWriteThem) {
    struct Case {
        CheckFormat format;
        std::string name;
        std::string expected;
    };
    // The checksum goes in as "3610A686" each time: GNU and BSD lines lower its case, while SFV
    // keeps capitals. Only the BSD line shows the tag. A name with a line end, a carriage return
    // or a backslash is escaped, and the line then starts with a backslash to say so.
    const std::vector<Case> cases = {
        {CheckFormat::Gnu, "a b.txt", "3610a686  a b.txt\n"},
        {CheckFormat::Gnu, "n\nl\\x\rz", "\\3610a686  n\\nl\\\\x\\rz\n"},
        {CheckFormat::Bsd, "sub/ü.txt", "CRC32 (sub/ü.txt) = 3610a686\n"},
        {CheckFormat::Bsd, "n\nl", "\\CRC32 (n\\nl) = 3610a686\n"},
        {CheckFormat::Sfv, "a b.txt", "a b.txt 3610A686\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CheckLine(c.format, "CRC32", c.name, "3610A686"), c.expected);
        // And every line the writer makes reads back as the same name.
        const Result<CheckFile> back = ParseCheckFile(c.expected);
        ASSERT_TRUE(back.ok());
        // Only the name is compared here, as GNU and BSD lines do not give the checksum back in
        // the letter case it was passed in.
        EXPECT_EQ(back->entries.at(0).name, c.name);
    }
}

// SFV has no escapes, so a name is refused when its line would read back as something else: a line
// end would split it in two, and a leading ';' or '#' would turn it into a comment. An empty name
// is refused too. Leading blanks are no obstacle, and GNU takes the line end because it can escape
// it.
TEST(CheckFileWrite, SfvCannotCarryWhatItCannotEscape) {
    for (const std::string name : {"n\nl", ";comment", "#hash", "trailing ", ""})
        EXPECT_FALSE(CheckLineCanCarry(CheckFormat::Sfv, name)) << name;
    EXPECT_TRUE(CheckLineCanCarry(CheckFormat::Sfv, " lead ü.txt"));
    EXPECT_TRUE(CheckLineCanCarry(CheckFormat::Gnu, "n\nl"));
}

// Covers both ways to an algorithm, by tag and by checksum width, and then which methods each
// format accepts.
TEST(CheckFileAlgorithms, TagsWidthsAndMethods) {
    // The index is looked up by name, so the test does not depend on the order of the method
    // table.
    const int pkZip = FindMethodByPrefix("PK-Zip");
    EXPECT_EQ(MethodOfAlgorithm(*AlgorithmOfTag("crc32")), pkZip);
    // A tag is matched in other spellings as well, but the result always carries one fixed form:
    // "SHA-256" gives SHA256 and "XXH3-128" gives XXH128.
    EXPECT_EQ(AlgorithmOfTag("SHA-256")->tag, "SHA256");
    EXPECT_EQ(AlgorithmOfTag("XXH3-128")->tag, "XXH128");
    EXPECT_FALSE(AlgorithmOfTag("WHIRLPOOL").has_value());
    // The width counts hex digits, so 64 digits are 256 bits, which SHA256 and BLAKE3 share; 32
    // digits fit both MD5 and XXH128. Where the width leaves a choice, the name of the check file
    // decides, by its start as in "B3SUMS" or by its extension as in "tree.b3".
    EXPECT_EQ(AlgorithmOfWidth(64, "SHA256SUMS")->tag, "SHA256");
    EXPECT_EQ(AlgorithmOfWidth(64, "B3SUMS")->tag, "BLAKE3");
    EXPECT_EQ(AlgorithmOfWidth(64, "tree.b3")->tag, "BLAKE3");
    EXPECT_EQ(AlgorithmOfWidth(32, "MD5SUMS")->tag, "MD5");
    EXPECT_EQ(AlgorithmOfWidth(32, "all.xxh128")->tag, "XXH128");
    EXPECT_EQ(AlgorithmOfWidth(8, "x.sfv")->tag, "CRC32");
    EXPECT_FALSE(AlgorithmOfWidth(12, "x").has_value());
    // Only a standard algorithm goes into a GNU or BSD file; SFV holds CRC-32.
    EXPECT_TRUE(CheckFormatCarries(CheckFormat::Sfv, pkZip));
    // The method called "CRC-32" is not the CRC32 of check files: that tag leads to the PK-Zip
    // method, as the first check of this test shows. Mixing up the two would write checksums that
    // other tools reject.
    EXPECT_FALSE(CheckFormatCarries(CheckFormat::Sfv, FindMethodByPrefix("CRC-32")));
    EXPECT_FALSE(CheckFormatCarries(CheckFormat::Gnu, FindMethodByPrefix("CRC-32")));
    EXPECT_TRUE(CheckFormatCarries(CheckFormat::Brivox, FindMethodByPrefix("CRC-32")));
}

// What the reader gives for a check file: its lines as key file lines.
struct Seen {
    KeyLine::Kind kind;
    // One string per line lets a whole run be compared as a flat list. A damaged line has no
    // checksum and a suffix, so it ends in "||damaged".
    std::string text;  // method: index; directory: path; file: name|path|checksum
};

// Drains the reader: Next() moves it forward and gives nothing at the end, so a second call on the
// same reader would find no lines.
std::vector<Seen> ReadAll(CheckFileReader& reader) {
    std::vector<Seen> seen;
    while (std::optional<KeyLine> line = reader.Next()) {
        // A line of any other kind would leave no trace in the list, and would show only as a
        // wrong count.
        switch (line->kind) {
            case KeyLine::Method: seen.push_back({line->kind, std::to_string(line->methodIndex)}); break;
            case KeyLine::Directory: seen.push_back({line->kind, line->directory}); break;
            case KeyLine::File:
                seen.push_back({line->kind, line->name + "|" + line->path + "|" + line->checksum +
                                                (line->damaged ? "|damaged" : "")});
                break;
        }
    }
    return seen;
}

TEST(CheckFileReader, NamesResolveAgainstTheCheckFilesDirectory) {
    test::TempDir temp;
    test::WriteFile(temp / "list.sfv",
                    "; c\na 00000001\n./sub/b 00000002\nsub/c 00000003\n/abs/d 00000004\nbroken\ne 00000005\n");
    Result<CheckFileReader> reader = CheckFileReader::Open(temp / "list.sfv");
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader->format(), CheckFormat::Sfv);
    // The names are appended to this path directly, so it has to end in a slash.
    const std::string dir = temp.path();
    const std::string pkZip = std::to_string(FindMethodByPrefix("PK-Zip"));
    const std::vector<Seen> expected = {
        {KeyLine::Directory, ""},
        {KeyLine::Method, pkZip},
        {KeyLine::Directory, dir},
        {KeyLine::File, "a|" + dir + "a|00000001"},
        {KeyLine::Directory, dir + "sub/"},
        {KeyLine::File, "b|" + dir + "sub/b|00000002"},
        {KeyLine::File, "c|" + dir + "sub/c|00000003"},
        {KeyLine::Directory, "/abs/"},
        {KeyLine::File, "d|/abs/d|00000004"},
        {KeyLine::Directory, dir},
        {KeyLine::File, "(line 6)|" + dir + "(line 6)||damaged"},
        {KeyLine::File, "e|" + dir + "e|00000005"},
    };
    const std::vector<Seen> seen = ReadAll(*reader);
    // Both lists are indexed together below, so a difference in length must stop the test here.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].text, expected[i].text) << i;
    }
}

TEST(CheckFileReader, MethodNamedByTheCallerOrUnknown) {
    test::TempDir temp;
    // A width no algorithm has: its lines are of no known method unless the
    // caller names one; an escaped name is given escaped, its path plain.
    test::WriteFile(temp / "sums", "\\0a0b  x\\ny\n");
    Result<CheckFileReader> unknown = CheckFileReader::Open(temp / "sums");
    ASSERT_TRUE(unknown.ok());
    std::vector<Seen> seen = ReadAll(*unknown);
    // The order is an empty directory, the method, the real directory and the file, which puts the
    // method at index 1 and the file at index 3.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].text, "-1");
    // The name keeps its leading backslash and the two characters \n, while the path holds a real
    // line end and can be opened as it stands.
    EXPECT_EQ(seen[3].text, "\\x\\ny|" + temp.path() + "x\ny|0a0b");
    // Opened anew because the first reader is used up. The index given here takes the place of the
    // -1 that the width led to.
    Result<CheckFileReader> named = CheckFileReader::Open(temp / "sums", 3);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(ReadAll(*named)[1].text, "3");
}

}  // namespace
}  // namespace brivox
