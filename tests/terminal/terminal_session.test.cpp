// SPDX-License-Identifier: MIT
// The terminal session in a real terminal (tmux), with a small demo program
// that shows one of the program's dialogs: drawing, keys, mouse, resizing,
// and the terminal given back on every way out.
#include <signal.h>
#include <sys/types.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "window/screen.h"
#include "resources/resources.h"
#include "support/paths.h"
#include "support/tmux.h"

namespace brivox {
namespace {

// ---- In a real terminal -------------------------------------------------------------
// The demo program in tmux, wrapped so that the pane reports afterwards
// whether the terminal modes are as before ("[modes kept]") and how the
// program ended ("[exit N]"). The program's pid goes into the file "pid".
class TerminalSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        std::string templ = (std::filesystem::temp_directory_path() / "brivox-term-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        tmux_.reset();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    test::TmuxSession& Start(const std::string& args, int width = 80, int height = 24,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
        const std::string demo = test::BinDir() + "/brivox_termdemo";
        std::string command = "ulimit -c 0; before=$(stty -g); sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                              test::ShellQuote(demo) + " " + args +
                              "\nrc=$?; [ \"$(stty -g)\" = \"$before\" ] && echo '[modes kept]'; (exit $rc)";
        tmux_ = std::make_unique<test::TmuxSession>(
            test::TmuxOptions{.width = width, .height = height, .dir = dir_, .command = command, .env = env});
        return *tmux_;
    }

    pid_t ProgramPid() {
        pid_t pid = 0;
        std::ifstream(dir_ + "/pid") >> pid;
        return pid;
    }

    // The program has ended with `status` and left the terminal as it was.
    void ExpectRestored(int status) {
        ASSERT_TRUE(tmux_->WaitFor(test::TmuxSession::EndMarker(status))) << tmux_->Capture();
        EXPECT_FALSE(tmux_->AlternateScreenOn());
        EXPECT_TRUE(tmux_->CursorState().visible);
        EXPECT_NE(tmux_->Capture().find("[modes kept]"), std::string::npos) << tmux_->Capture();
    }

    std::string dir_;
    std::unique_ptr<test::TmuxSession> tmux_;
};

TEST_F(TerminalSessionTest, ShowsDialogTakesKeysAndGivesTheTerminalBack) {
    auto& tm = Start(std::to_string(IDD_KEYFILE));
    ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
    EXPECT_TRUE(tm.AlternateScreenOn());
    std::string screen = tm.WaitForQuiet();
    EXPECT_NE(screen.find("Filename"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Cancel"), std::string::npos) << screen;

    // The caret sits in the file name field; typed UTF-8 text shows there.
    auto caret = tm.CursorState();
    EXPECT_TRUE(caret.visible);
    tm.SendText("n\xC3\xA9.k");
    ASSERT_TRUE(tm.WaitFor("n\xC3\xA9.k")) << tm.Capture();
    EXPECT_EQ(tm.CursorState().x, caret.x + 4);

    // TAB moves the focus away from the field, Shift+TAB back to it.
    const test::TmuxSession::Cursor typed{caret.x + 4, caret.y, true};
    tm.SendKeys({"Tab"});
    const auto away = tm.WaitForCursorMove(typed);
    EXPECT_NE(away.y * 1000 + away.x, typed.y * 1000 + typed.x);
    tm.SendKeys({"BTab"});
    EXPECT_EQ(tm.WaitForCursorMove(away).y, caret.y);

    // Esc is answered at once and ends the dialog as Cancel.
    tm.SendKeys({"Escape"});
    ExpectRestored(0);
    EXPECT_NE(tm.Capture().find("dialog ended: 2"), std::string::npos) << tm.Capture();
}

TEST_F(TerminalSessionTest, AltLetterPressesTheButtonWithThatMnemonic) {
    auto& tm = Start(std::to_string(IDD_ABOUT));
    ASSERT_TRUE(tm.WaitFor("Brivox v1.0")) << tm.Capture();
    tm.WaitForQuiet();
    tm.SendKeys({"M-o"});
    ExpectRestored(0);
    EXPECT_NE(tm.Capture().find("dialog ended: 2"), std::string::npos) << tm.Capture();
}

TEST_F(TerminalSessionTest, MouseClickPressesAButton) {
    auto& tm = Start(std::to_string(IDD_ABOUT), 80, 24, {{"TERM", "screen"}});
    ASSERT_TRUE(tm.WaitFor("Brivox v1.0")) << tm.Capture();
    std::string screen = tm.WaitForQuiet();
    // Find the OK button's cell on the screen.
    std::istringstream lines(screen);
    int row = 0, column = -1;
    for (std::string line; std::getline(lines, line); ++row) {
        std::size_t at = line.find("OK");
        if (at != std::string::npos) {
            // Columns, not bytes: the frame's box characters are 3 bytes each.
            column = 0;
            for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
            break;
        }
    }
    ASSERT_GE(column, 0) << screen;
    tm.ClickAt(column, row);
    ExpectRestored(0);
    EXPECT_NE(tm.Capture().find("dialog ended: 2"), std::string::npos) << tm.Capture();
}

TEST_F(TerminalSessionTest, TooSmallTerminalShowsMessageUntilItGrows) {
    auto& tm = Start(std::to_string(IDD_KEYFILE) + " 100 30", 80, 24);
    ASSERT_TRUE(tm.WaitFor("too small")) << tm.Capture();
    std::string screen = tm.Capture();
    EXPECT_NE(screen.find("100 x 30"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Select Key File"), std::string::npos) << screen;

    tm.Resize(120, 40);
    ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
    EXPECT_EQ(tm.Capture().find("too small"), std::string::npos);

    tm.Resize(90, 24);
    ASSERT_TRUE(tm.WaitFor("too small")) << tm.Capture();
    tm.Resize(100, 30);
    ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
    tm.SendKeys({"Escape"});
    ExpectRestored(0);
}

TEST_F(TerminalSessionTest, MonochromeTerminalMarksFocusWithReverseVideo) {
    auto& tm = Start(std::to_string(IDD_ABOUT), 80, 24, {{"TERM", "vt100"}});
    ASSERT_TRUE(tm.WaitFor("Brivox v1.0")) << tm.Capture();
    tm.WaitForQuiet();
    // No colours; the focused OK button is drawn in reverse video, the
    // text above it plainly.
    std::string okLine, textLine;
    std::istringstream lines(tm.CaptureStyled());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Brivox v1.0") != std::string::npos) textLine = line;
        if (line.find("K") != std::string::npos && line.find("[") != std::string::npos) okLine = line;
    }
    const std::regex reverse("\x1b\\[([0-9]+;)*7m"), background("\x1b\\[([0-9]+;)*4[0-7]m");
    EXPECT_TRUE(std::regex_search(okLine, reverse)) << okLine;
    EXPECT_FALSE(std::regex_search(textLine, reverse)) << textLine;
    EXPECT_FALSE(std::regex_search(tm.CaptureStyled(), background));
    tm.SendKeys({"Enter"});
    ExpectRestored(0);
}

TEST_F(TerminalSessionTest, TerminalThatCannotBeDrivenIsRefused) {
    for (const char* term : {"dumb", "no-such-terminal"}) {
        SCOPED_TRACE(term);
        auto& tm = Start(std::to_string(IDD_ABOUT), 80, 24, {{"TERM", term}});
        ASSERT_TRUE(tm.WaitFor(test::TmuxSession::EndMarker(1))) << tm.Capture();
        std::string screen = tm.Capture();
        EXPECT_NE(screen.find(std::string("brivox: cannot use the terminal of type ") + term), std::string::npos)
            << screen;
        EXPECT_NE(screen.find("[modes kept]"), std::string::npos) << screen;
    }
}

TEST_F(TerminalSessionTest, SignalsRestoreTheTerminalAndStillEndTheProgram) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        auto& tm = Start(std::to_string(IDD_ABOUT));
        ASSERT_TRUE(tm.WaitFor("Brivox v1.0")) << tm.Capture();
        pid_t pid = ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        // The shell reports 128 + the signal: the program died of it, after
        // the terminal was given back.
        ExpectRestored(128 + sig);
    }
}

}  // namespace
}  // namespace brivox
