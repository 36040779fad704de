// SPDX-License-Identifier: MIT
// The key file line reader.
#include <gtest/gtest.h>

#include <vector>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::TempDir;

std::vector<TextLine> ReadLines(const std::string& path) {
    Result<TextStream> stream = TextStream::Open(path);
    EXPECT_TRUE(stream.ok());
    std::vector<TextLine> lines;
    if (!stream) return lines;
    while (std::optional<TextLine> line = stream->ReadLine()) lines.push_back(*line);
    EXPECT_FALSE(stream->ReadLine());  // stays at the end
    EXPECT_FALSE(stream->failed());
    return lines;
}

std::vector<std::string> Texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> texts;
    for (const TextLine& line : lines) {
        EXPECT_FALSE(line.cut);
        texts.push_back(line.text);
    }
    return texts;
}

TEST(TextStream, LineEndsCarriageReturnsAndCtrlZ) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo", {"one", "two"}},          // last line without LF
        {"a\r\rb\r\n", {"ab"}},                  // every CR goes
        {"\n\r\n\n", {"", "", ""}},              // empty lines are lines
        {"one\r\n\r", {"one"}},                  // a lone CR at the end is no line
        // A Ctrl-Z is the end-of-file mark only when nothing but Ctrl-Z, CR
        // and LF follows it; anywhere else it is a byte of its line.
        {"one\ntw\x1Ao\nthree\n", {"one", "tw\x1Ao", "three"}},
        {"one\n\x1A\ntwo\n", {"one", "\x1A", "two"}},
        {"\x1A" "abc", {"\x1A" "abc"}},
        {"one\r\n\x1A", {"one"}},
        {"one\x1A\r\n\x1A\x1A\n", {"one"}},
        {"a\x1A\x1A" "b\n\x1A\r\n", {"a\x1A\x1A" "b"}},
        {"\x1A\r\n", {}},
        {"", {}},
        {"name\twith tab\t0A1B\n", {"name\twith tab\t0A1B"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        test::WriteFile(dir.path() + "k", c.content);
        EXPECT_EQ(Texts(ReadLines(dir.path() + "k")), c.lines);
    }
}

// The stream reads 64 KiB at a time; a run of line ends longer than that
// must not decide whether a Ctrl-Z ends the file before its end is seen.
TEST(TextStream, TheEndOfFileMarkIsDecidedPastTheBuffer) {
    TempDir dir;
    std::string run(100000, '\n');
    test::WriteFile(dir.path() + "end", "a\x1A" + run + "\r\n\x1A" + run);
    EXPECT_EQ(Texts(ReadLines(dir.path() + "end")), std::vector<std::string>{"a"});

    test::WriteFile(dir.path() + "on", "a\x1A" + run + "\x1A" + run + "z\nlast");
    std::vector<TextLine> lines = ReadLines(dir.path() + "on");
    ASSERT_EQ(lines.size(), 2 * run.size() + 2);
    EXPECT_EQ(lines.front().text, "a\x1A");
    EXPECT_EQ(lines[run.size()].text, "\x1A");
    EXPECT_EQ(lines[run.size() + 1].text, "");
    EXPECT_EQ(lines[2 * run.size()].text, "z");
    EXPECT_EQ(lines.back().text, "last");
}

TEST(TextStream, OverlongLineIsCutAndTheNextLineReadWhole) {
    TempDir dir;
    std::string exact(kMaxLine, 'e');
    std::string longLine(kMaxLine + 100000, 'x');
    longLine[kMaxLine - 1] = 'y';  // last byte kept
    longLine[kMaxLine] = 'z';      // first byte dropped
    test::WriteFile(dir.path() + "k", exact + "\r\n" + longLine + "\r\nnext\r\n");
    std::vector<TextLine> lines = ReadLines(dir.path() + "k");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, exact);
    EXPECT_FALSE(lines[0].cut);
    EXPECT_EQ(lines[1].text.size(), kMaxLine);
    EXPECT_EQ(lines[1].text.back(), 'y');
    EXPECT_TRUE(lines[1].cut);
    EXPECT_EQ(lines[2].text, "next");
    EXPECT_FALSE(lines[2].cut);
}

TEST(TextStream, OpenAndReadFailuresAreReported) {
    TempDir dir;
    EXPECT_FALSE(TextStream::Open(dir.path() + "missing").ok());
    EXPECT_FALSE(TextStream::Open(dir.path()).ok());

    test::WriteFile(dir.path() + "k", "line\n");
    SetReadFaultForTesting([](std::string_view) { return true; });
    Result<TextStream> stream = TextStream::Open(dir.path() + "k");
    SetReadFaultForTesting(nullptr);
    ASSERT_TRUE(stream.ok());
    EXPECT_FALSE(stream->ReadLine());
    EXPECT_TRUE(stream->failed());
}

}  // namespace
}  // namespace brivox
