// SPDX-License-Identifier: MIT
#include "support/tmux.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace brivox::test {
namespace {

// Runs a shell command; its standard output (standard error is dropped).
std::string Run(const std::string& command) {
    // The exit status is not passed on, so a caller sees a failed command only as missing output.
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Cuts trailing spaces from each line and reduces the empty rows at the end to a single newline:
// "ab  \n\n\n" becomes "ab\n". Empty rows above the text stay, so a line's index is still its row
// on the screen.
std::string TrimLines(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then passes the size and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
        pos = end + 1;
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

// With the process id, this gives each session of a test run its own socket, also when several
// test processes run at once.
std::atomic<int> sessionCount{0};

}  // namespace

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '', still one argument.
std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

bool TmuxSession::Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const TmuxOptions& options) {
    socket_ = (std::filesystem::temp_directory_path() /
               ("brivox-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(sessionCount++)))
                  .string();
    target_ = "t";
    // The command sees a UTF-8 locale whatever the test's own environment
    // says, unless the options name another.
    std::string script = "unset LC_ALL LC_CTYPE LANGUAGE; export LANG=C.UTF-8; ";
    // These exports come after the locale defaults, so an option can replace them. Only values are
    // quoted; names must be valid shell variable names.
    for (const auto& [name, value] : options.env) script += "export " + name + "=" + ShellQuote(value) + "; ";
    script += "cd " + ShellQuote(options.dir) + " || exit 1; ";
    // The newline lets the command end in "&" or a "#" comment without swallowing the marker line.
    script += options.command + "\n";
    // The echo must come directly after the command, while $? still holds its status. The sleep
    // keeps the pane's process alive, as tmux would otherwise close the session with its screen.
    script += "echo \"[exit $?]\"; exec sleep 100000";
    // A private server (-S) with no configuration file (-f /dev/null), so the
    // user's tmux and settings never meet the test.
    std::string cmd = "LC_ALL=C.UTF-8 tmux -u -S " + ShellQuote(socket_) + " -f /dev/null new-session -d -s " + target_ + " -x " +
                      std::to_string(options.width) + " -y " + std::to_string(options.height) + " " +
                      ShellQuote("/bin/sh -c " + ShellQuote(script));
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("tmux could not start: " + cmd);
    // The window keeps the size asked for, whatever clients attach.
    Tmux("set-option -t " + target_ + " window-size manual");
    Tmux("resize-window -t " + target_ + " -x " + std::to_string(options.width) + " -y " +
         std::to_string(options.height));
}

TmuxSession::~TmuxSession() {
    Tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove(socket_, ec);
}

std::string TmuxSession::Tmux(const std::string& args) {
    // The arguments reach the shell as they are, so callers quote any free text themselves.
    return Run("LC_ALL=C.UTF-8 tmux -u -S " + ShellQuote(socket_) + " " + args);
}

void TmuxSession::SendKeys(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) Tmux("send-keys -t " + target_ + " " + ShellQuote(key));
}

// With -l tmux looks up no key names: "Enter" arrives as five letters.
void TmuxSession::SendText(std::string_view text) { Tmux("send-keys -t " + target_ + " -l " + ShellQuote(text)); }

void TmuxSession::ClickAt(int x, int y) {
    // Button code, then column and row, each plus 32 and 1-based; 3 is a
    // release. Press and release go in one command, so the program reads
    // them at once, as from a quick tap on a busy machine.
    std::string hex;
    // A click at 0, 0 sends 1b 5b 4d 20 21 21, then 1b 5b 4d 23 21 21. One byte holds each
    // coordinate, so 222 is the largest that fits.
    for (int button : {0, 3}) {
        char report[64];
        std::snprintf(report, sizeof report, " 1b 5b 4d %02x %02x %02x", 32 + button, 33 + x, 33 + y);
        hex += report;
    }
    Tmux("send-keys -t " + target_ + " -H" + hex);
}

std::string TmuxSession::Capture() { return TrimLines(Tmux("capture-pane -p -t " + target_)); }

std::string TmuxSession::CaptureStyled() { return TrimLines(Tmux("capture-pane -p -e -t " + target_)); }

TmuxSession::Cursor TmuxSession::CursorState() {
    std::string out = Tmux("display-message -p -t " + target_ + " '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    Cursor c;
    int flag = 0;
    // Unless all three numbers are read, the cursor counts as hidden, and WaitForCursorMove keeps
    // polling.
    if (std::sscanf(out.c_str(), "%d %d %d", &c.x, &c.y, &flag) == 3) c.visible = flag != 0;
    return c;
}

bool TmuxSession::AlternateScreenOn() {
    return Tmux("display-message -p -t " + target_ + " '#{alternate_on}'").starts_with("1");
}

void TmuxSession::Resize(int width, int height) {
    Tmux("resize-window -t " + target_ + " -x " + std::to_string(width) + " -y " + std::to_string(height));
}

bool TmuxSession::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The screen is read before the clock, so even a zero timeout gets one look. Rows are
        // joined by newlines, so text wrapped over two rows is not found.
        if (Capture().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool TmuxSession::WaitForGone(std::string_view text, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Text that has not been drawn yet also counts as gone, so wait for it to appear first.
        if (Capture().find(text) == std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TmuxSession::Cursor TmuxSession::WaitForCursorMove(const Cursor& from, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The program hides the cursor while it draws a frame: a hidden
        // cursor is on its way, a shown one has come to rest.
        Cursor now = CursorState();
        if (now.visible && (now.x != from.x || now.y != from.y)) return now;
        // On a timeout the result may be hidden or still equal to `from`; the caller has to
        // compare.
        if (std::chrono::steady_clock::now() >= end) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string TmuxSession::WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    std::string last = Capture();
    auto stableSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string now = Capture();
        // Only plain text is compared: a change of colour or a cursor move alone does not restart
        // the quiet period.
        if (now != last) {
            last = std::move(now);
            stableSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stableSince >= quiet) {
            break;
        }
    }
    // A timeout is not reported: the last capture comes back even if the screen is still changing.
    return last;
}

}  // namespace brivox::test
