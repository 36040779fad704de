// SPDX-License-Identifier: MIT
// Runs a program in a real terminal for tests: a detached tmux session on a
// private server, driven by keys and read back as text.
//
//     if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
//     TmuxSession tm({.width = 80, .height = 24, .dir = dir, .command = "./brivox"});
//     ASSERT_TRUE(tm.WaitFor("About")) << tm.Capture();
//     tm.SendKeys({"Enter"});
//
// The command runs under /bin/sh in `dir`. When it ends, the pane prints
// "[exit N]" and keeps the terminal open (see EndMarker), so a test can look
// at what the program left behind.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivox::test {

struct TmuxOptions {
    int width = 80;
    int height = 24;
    std::string dir = ".";  // working directory of the command
    std::string command;    // shell command line
    std::vector<std::pair<std::string, std::string>> env = {};  // set for the command
};

class TmuxSession {
public:
    // True when a tmux program can be run.
    static bool Available();

    explicit TmuxSession(const TmuxOptions& options);
    ~TmuxSession();  // kills the session and its private server
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux names: "Tab", "BTab", "Enter", "Escape", "M-a", "Up", "F4",
    // "Space", "C-c", ...
    void SendKeys(std::initializer_list<std::string_view> keys);
    // Text typed literally, character by character.
    void SendText(std::string_view text);
    // A left click at a cell (0-based), as the bytes a terminal sends in the
    // X10 mouse encoding ("ESC [ M"). The program must expect that encoding:
    // run it with TERM=screen (or xterm), whose terminal descriptions use it.
    void ClickAt(int x, int y);
    // The visible screen, one line per row, trailing blanks removed.
    std::string Capture();
    // The same with the look of each cell as SGR escape sequences.
    std::string CaptureStyled();
    // The cursor position and visibility as tmux reports them.
    struct Cursor {
        int x = 0, y = 0;
        bool visible = false;
    };
    Cursor CursorState();
    // Whether the program uses the terminal's alternate screen now.
    bool AlternateScreenOn();
    void Resize(int width, int height);

    // Polls the screen until it contains `text` (or, with WaitForGone, until
    // it no longer does); false when the time runs out.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool WaitForGone(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Polls until the cursor is shown somewhere other than `from` (a cursor
    // hidden while a frame is drawn is still on its way); the place it moved
    // to (where it stands when the time runs out).
    Cursor WaitForCursorMove(const Cursor& from, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Polls until the screen stays the same for `quiet` (the program has
    // finished drawing); the last capture.
    std::string WaitForQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // What the pane prints after the command ends: "[exit N]".
    static std::string EndMarker(int status) { return "[exit " + std::to_string(status) + "]"; }

private:
    std::string Tmux(const std::string& args);  // runs tmux on the private server; its output

    std::string socket_;
    std::string target_;
};

// Quotes text for /bin/sh.
std::string ShellQuote(std::string_view text);

}  // namespace brivox::test
