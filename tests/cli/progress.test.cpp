// SPDX-License-Identifier: MIT
// The progress line of brivox-cli: drawn while standard error is a
// terminal, erased at the end, and never written into a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/progress.h"
#include "support/tempdir.h"
#include "support/paths.h"
#include "support/read_gate.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

// A tree whose first file is read only as the test lets its reads through.
void MakeHeldTree(const std::string& dir) {
    std::filesystem::create_directories(dir + "tree");
    std::filesystem::create_directories(dir + "gate");
    WriteFile(dir + "tree/big.bin", std::string(4 << 20, 'b'));
    WriteFile(dir + "tree/small.txt", "small");
}

TEST(CliProgress, ALineIsDrawnOnATerminalAndErasedAtTheEnd) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir temp;
    MakeHeldTree(temp.path());
    ReadGate gate(temp.path() + "gate", "big.bin");
    ASSERT_TRUE(gate.Ready());
    TmuxSession tm({.width = 80, .height = 24, .dir = temp.path(),
                    .command = ShellQuote(BinDir() + "/brivox-cli") + " generate -m md5 -k k.key tree",
                    .env = {{"XDG_CONFIG_HOME", temp.path()}, gate.Env()}});
    // The line is redrawn all the time: each look takes one capture whole.
    auto showsAll = [&tm](std::initializer_list<std::string_view> parts) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string screen;
        do {
            screen = tm.Capture();
            if (std::ranges::all_of(parts, [&](std::string_view p) { return screen.find(p) != std::string::npos; }))
                return ::testing::AssertionSuccess();
        } while (std::chrono::steady_clock::now() < end);
        return ::testing::AssertionFailure() << screen;
    };
    // generate first reads a file's head to pass over errors reports: that
    // read is let through, the checksum's first one is held.
    ASSERT_TRUE(gate.Let(1));
    EXPECT_TRUE(showsAll({"1 files", "/s  ", "big.bin"}));
    // The line moves on inside the large file: megabytes read and its share.
    ASSERT_TRUE(gate.Let(12));  // 1.5 MiB of 4
    EXPECT_TRUE(showsAll({" MB  ", "%  ", "big.bin"}));
    gate.Open();
    ASSERT_TRUE(tm.WaitFor(TmuxSession::EndMarker(0), std::chrono::seconds(300))) << tm.Capture();
    EXPECT_EQ(tm.Capture().find("files"), std::string::npos) << tm.Capture();
}

TEST(CliProgress, NothingIsWrittenWhenStandardErrorIsAFileOrQuiet) {
    TempDir temp;
    WriteFile(temp.path() + "a.txt", "a");
    for (const char* options : {"", "-q "}) {
        const std::string command = "cd " + ShellQuote(temp.path()) + " && XDG_CONFIG_HOME=. " +
                                    ShellQuote(BinDir() + "/brivox-cli") + " generate " + options +
                                    "-k k.key -i a.txt . 2>err.txt";
        ASSERT_EQ(std::system(command.c_str()), 0) << options;
        EXPECT_EQ(ReadFile(temp.path() + "err.txt"), "") << options;
    }
}

// The directory and the name on the line are escaped as every printed name
// is: the line's own redraw sequence is the only ESC that reaches the
// terminal.
TEST(CliProgress, TheNameOnTheLineIsEscaped) {
    std::ostringstream err;
    cli::ProgressLine line(err, true);
    line.Directory("/d\x1B]0;t\a/");
    line.File("n\xFF\nw");
    const std::string drawn = err.str();
    EXPECT_TRUE(drawn.ends_with("/d\\x1B]0;t\\x07/n\\xFF\\nw")) << drawn;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\x1B'), 1) << drawn;
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
}

}  // namespace
}  // namespace brivox::test
