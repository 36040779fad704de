// SPDX-License-Identifier: MIT
// The dialog program in a real terminal: ncurses (wide characters) under the
// window layer's Screen and InputSource, and the care that the terminal is
// always given back as it was.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "window/screen.h"
#include "terminal/terminal_input.h"

// term.h defines macros for every capability name; these clash with ordinary
// words below.
#undef lines
#undef columns

namespace brivox {
namespace {

// ---- Module state -----------------------------------------------------------------
// Everything the session, its screen, its input and the signal handlers share.
struct TerminalState {
    SCREEN* screen = nullptr;        // the ncurses screen; null when not running
    bool active = false;             // the terminal is taken over now
    struct termios savedModes {};    // the terminal's modes before the take-over
    bool haveSavedModes = false;
    std::string restoreBytes;        // what undoes the take-over, sent from signal handlers
    int minColumns = 0, minRows = 0;  // below this the screen shows a message instead
    std::array<struct sigaction, 9> oldActions{};
    bool handlersInstalled = false;
};
TerminalState state;

constexpr std::array<int, 9> kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                                SIGABRT, SIGBUS, SIGFPE, SIGILL};

long NowMs() {
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Giving the terminal back -------------------------------------------------------
// A capability string without its padding marks ("$<5>"), or "" when the
// terminal lacks it.
std::string Capability(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            while (*p && *p != '>') ++p;
            if (!*p) break;
            continue;
        }
        out += *p;
    }
    return out;
}

// The bytes that undo what the take-over sent: attributes off, cursor shown,
// keypad and mouse reports off, the main screen back. Computed once at start,
// so a signal handler only has to write them.
std::string ComputeRestoreBytes(bool mouseOn) {
    std::string bytes = Capability("sgr0") + Capability("cnorm") + Capability("rmkx");
    if (mouseOn) bytes += "\033[?1006l\033[?1002l\033[?1000l";
    bytes += Capability("rmcup");
    return bytes;
}

// Async-signal-safe: only write(2) and tcsetattr(3).
void RestoreFromSignal() {
    if (!state.active) return;
    state.active = false;
    const char* p = state.restoreBytes.data();
    std::size_t left = state.restoreBytes.size();
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (state.haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &state.savedModes);
}

// Termination and crash signals: the terminal is restored, then the signal
// takes its default course (end, or end with a core dump), so the parent
// still sees why the program ended.
extern "C" void OnFatalSignal(int sig) {
    const int savedErrno = errno;
    RestoreFromSignal();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when this handler returns
    errno = savedErrno;
}

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i)
        sigaction(kHandledSignals[i], &sa, &state.oldActions[i]);
    state.handlersInstalled = true;
}

void RemoveSignalHandlers() {
    if (!state.handlersInstalled) return;
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i)
        sigaction(kHandledSignals[i], &state.oldActions[i], nullptr);
    state.handlersInstalled = false;
}

// The orderly way back: ncurses puts everything as it was.
void EndTerminal() {
    if (state.screen == nullptr) return;
    if (state.active) {
        mousemask(0, nullptr);
        endwin();
        state.active = false;
    }
    RemoveSignalHandlers();
    delscreen(state.screen);
    state.screen = nullptr;
}

void EndTerminalAtExit() {
    ShutdownWindowSystem();
    EndTerminal();
}

// ---- Looks ------------------------------------------------------------------------
struct RoleLook {
    short fg, bg;      // colours where the terminal has them
    attr_t colorAttr;  // added to the colour pair
    attr_t monoAttr;   // the look on a terminal without colours
};

constexpr int kRoleCount = static_cast<int>(CellRole::CheckMark) + 1;

// Indexed by CellRole.
constexpr std::array<RoleLook, kRoleCount> kLooks = {{
    {COLOR_WHITE, COLOR_BLUE, A_NORMAL, A_NORMAL},          // Desktop
    {COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_NORMAL},         // Window
    {COLOR_WHITE, COLOR_CYAN, A_BOLD, A_REVERSE | A_BOLD},  // Caption
    {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_REVERSE},         // CaptionInactive
    {COLOR_BLACK, COLOR_WHITE, A_DIM, A_DIM},               // Disabled
    {COLOR_WHITE, COLOR_BLUE, A_NORMAL, A_NORMAL},          // Field
    {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_REVERSE},         // FieldSelected
    {COLOR_YELLOW, COLOR_BLUE, A_BOLD | A_UNDERLINE, A_UNDERLINE | A_BOLD},  // FieldFocus
    {COLOR_BLACK, COLOR_GREEN, A_NORMAL, A_NORMAL},         // Button
    {COLOR_BLACK, COLOR_YELLOW, A_NORMAL, A_REVERSE},       // ButtonFocus
    {COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_REVERSE},        // Menu
    {COLOR_WHITE, COLOR_BLACK, A_BOLD, A_NORMAL},           // MenuSelected
    {COLOR_WHITE, COLOR_BLACK, A_NORMAL, A_DIM},            // Shadow
    {COLOR_BLACK, COLOR_YELLOW, A_UNDERLINE, A_REVERSE | A_UNDERLINE | A_BOLD},  // FieldFocusSelected
    {COLOR_BLUE, COLOR_WHITE, A_BOLD, A_BOLD},              // CheckMark
}};

// ---- The screen -----------------------------------------------------------------------
class TerminalScreen : public Screen {
public:
    TerminalScreen() {
        const char* codeset = nl_langinfo(CODESET);
        utf8_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
        colors_ = has_colors();
        canDim_ = (termattrs() & A_DIM) != 0;
        if (colors_) SetUpColors();
        UpdateSize();
    }

    int Width() const override { return shadow_.Width(); }
    int Height() const override { return shadow_.Height(); }
    bool ShowsUtf8() const override { return utf8_; }
    // The program's windows are hidden behind the "too small" message.
    bool TooSmall() const { return tooSmall_; }

    void Write(int x, int y, std::span<const Cell> cells) override {
        if (y < 0 || y >= shadow_.Height()) return;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            int cx = x + static_cast<int>(i);
            if (cx < 0 || cx >= shadow_.Width()) continue;
            shadow_.At(cx, y) = cells[i];
            if (tooSmall_) continue;
            // A wide character's second half changed alone: the character
            // is drawn again from its first.
            if (i == 0 && cells[i].ch == kWideTail && cx > 0) DrawCell(cx - 1, y, shadow_.At(cx - 1, y));
            DrawCell(cx, y, cells[i]);
        }
    }

    void SetCursor(int x, int y, bool visible) override {
        cursorX_ = x;
        cursorY_ = y;
        cursorVisible_ = visible;
    }

    // The cursor is hidden while a frame is drawn and shown at its place
    // once the frame is out, so it never wanders over the changes on its way
    // (which a user on a slow link would see, and which a reader of the
    // screen could take for where it rests).
    void Flush() override {
        const bool inside = cursorX_ >= 0 && cursorY_ >= 0 && cursorX_ < Width() && cursorY_ < Height();
        const bool show = !tooSmall_ && cursorVisible_ && inside;
        curs_set(0);
        if (tooSmall_) {
            DrawTooSmallMessage();
        } else if (inside) {
            wmove(stdscr, cursorY_, cursorX_);
        }
        wrefresh(stdscr);
        if (show) {
            curs_set(1);
            wrefresh(stdscr);  // sends the cursor's return at once
        }
    }

    // After the terminal changed size: the window layer repaints everything
    // next; until it has, the screen is blank.
    void UpdateSize() {
        int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
        if (rows < 0) rows = 0;
        if (cols < 0) cols = 0;
        shadow_.Resize(cols, rows);
        shadow_.Fill(Cell{});
        tooSmall_ = cols < state.minColumns || rows < state.minRows;
        werase(stdscr);
        clearok(stdscr, TRUE);
    }

    // The minimum size changed: show the message, or the cells again.
    void RecheckSize() {
        bool was = tooSmall_;
        tooSmall_ = Width() < state.minColumns || Height() < state.minRows;
        if (was == tooSmall_) return;
        werase(stdscr);
        if (!tooSmall_) {
            for (int y = 0; y < Height(); ++y)
                for (int x = 0; x < Width(); ++x) DrawCell(x, y, shadow_.At(x, y));
        }
        Flush();
    }

private:
    void SetUpColors() {
        start_color();
        for (int i = 0; i < kRoleCount; ++i) {
            short fg = kLooks[static_cast<std::size_t>(i)].fg;
            // Dimmed text is grey where the terminal has a grey.
            if (static_cast<CellRole>(i) == CellRole::Disabled && COLORS >= 16) fg = 8;
            init_pair(static_cast<short>(i + 1), fg, kLooks[static_cast<std::size_t>(i)].bg);
        }
    }

    void DrawCell(int x, int y, const Cell& cell) {
        const auto role = static_cast<std::size_t>(cell.role) < kLooks.size() ? cell.role : CellRole::Window;
        const RoleLook& look = kLooks[static_cast<std::size_t>(role)];
        attr_t attrs = colors_ ? look.colorAttr : look.monoAttr;
        short pair = colors_ ? static_cast<short>(static_cast<int>(role) + 1) : 0;
        if (role == CellRole::Disabled && colors_ && COLORS >= 16) attrs &= ~A_DIM;
        // Without dim, disabled text stays plain and loses its mnemonic mark,
        // so it still reads as not available.
        bool showHotkey = (cell.flags & CELL_HOTKEY) && (role != CellRole::Disabled || canDim_);
        if (showHotkey) attrs |= A_UNDERLINE;
        if (cell.flags & CELL_BOLD) attrs |= A_BOLD;
        if (!utf8_ && (cell.ch >= 0x80 || cell.ch == kWideTail)) {
            // Without UTF-8: lines and arrows from the terminal's own set;
            // a wide character is "??", in the two columns it takes.
            const chtype ch = cell.ch == kWideTail ? '?' : LineDrawing(cell.ch);
            mvwaddch(stdscr, y, x, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
            return;
        }
        // The first half of a wide character draws both columns.
        if (cell.ch == kWideTail && x > 0 && IsWide(shadow_.At(x - 1, y))) return;
        const bool wide = IsWide(cell);
        wchar_t text[3] = {Printable(cell.ch, wide ? 2 : 1), L'\0', L'\0'};
        if (cell.mark != 0 && text[0] == static_cast<wchar_t>(cell.ch)) text[1] = static_cast<wchar_t>(cell.mark);
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        mvwadd_wch(stdscr, y, x, &cc);  // the last cell of the screen answers ERR; it is drawn
        // A wide character this terminal would not show two columns wide
        // was drawn as '?': its second column gets one too.
        if (wide && text[0] == L'?') {
            const wchar_t second[2] = {L'?', L'\0'};
            setcchar(&cc, second, attrs, pair, nullptr);
            mvwadd_wch(stdscr, y, x + 1, &cc);
        }
    }

    // The first half of a wide character: its second half follows.
    static bool IsWide(const Cell& cell) { return cell.ch != kWideTail && CharColumns(cell.ch) == 2; }

    // The terminal's line drawing character for one of the window layer's
    // symbols, or '?'.
    static chtype LineDrawing(char32_t ch) {
        switch (ch) {
        case U'─': return ACS_HLINE;
        case U'│': return ACS_VLINE;
        case U'┌': return ACS_ULCORNER;
        case U'┐': return ACS_URCORNER;
        case U'└': return ACS_LLCORNER;
        case U'┘': return ACS_LRCORNER;
        case U'▲': return ACS_UARROW;
        case U'▼': return ACS_DARROW;
        case U'►': return ACS_RARROW;
        case U'◄': return ACS_LARROW;
        case U'░': return ACS_CKBOARD;
        case U'█': return ACS_BLOCK;
        case U'■': return ACS_BULLET;
        case U'·': return ACS_BULLET;
        default: return '?';
        }
    }

    // A character that the terminal's locale gives other columns than the
    // cells it was laid out in is shown as '?'.
    static wchar_t Printable(char32_t ch, int columns) {
        auto wc = static_cast<wchar_t>(ch);
        if (ch < 0x20 || ch > 0x10FFFF || wcwidth(wc) != columns) return L'?';
        return wc;
    }

    void DrawTooSmallMessage() {
        werase(stdscr);
        const std::string text = "The terminal is too small for Brivox: it needs " + std::to_string(state.minColumns) +
                                 " x " + std::to_string(state.minRows) + " characters and has " +
                                 std::to_string(Width()) + " x " + std::to_string(Height()) +
                                 ". Please make it larger.";
        std::vector<std::string> lines = Wrap(text, Width());
        int top = std::max(0, (Height() - static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < Height(); ++i) {
            int left = std::max(0, (Width() - static_cast<int>(lines[i].size())) / 2);
            mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str(), Width() - left);
        }
    }

    // Words onto lines of at most `width` characters (ASCII text).
    static std::vector<std::string> Wrap(const std::string& text, int width) {
        std::vector<std::string> lines;
        if (width <= 0) return lines;
        std::string line;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find(' ', pos);
            if (end == std::string::npos) end = text.size();
            std::string word = text.substr(pos, end - pos);
            pos = end + 1;
            while (static_cast<int>(word.size()) > width) {
                if (!line.empty()) lines.push_back(std::move(line)), line.clear();
                lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
                word.erase(0, static_cast<std::size_t>(width));
            }
            if (line.empty()) {
                line = word;
            } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
                line += ' ' + word;
            } else {
                lines.push_back(std::move(line));
                line = word;
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }

    CellGrid shadow_;  // what the window layer last sent, kept for a grown terminal
    bool colors_ = false;
    bool canDim_ = false;
    bool utf8_ = true;
    bool tooSmall_ = false;
    int cursorX_ = 0, cursorY_ = 0;
    bool cursorVisible_ = false;
};

TerminalScreen* theScreen = nullptr;  // owned by the window system while the session runs

// ---- Input ----------------------------------------------------------------------------
class TerminalInput : public InputSource {
public:
    std::optional<InputEvent> Poll() override { return Next(false); }
    std::optional<InputEvent> Wait() override { return Next(true); }

private:
    // The next event; with `block`, sleeps on the terminal until one comes.
    std::optional<InputEvent> Next(bool block) {
        while (true) {
            if (!pending_.empty()) {
                InputEvent ev = pending_.front();
                pending_.pop_front();
                return ev;
            }
            if (!unread_.empty()) {
                const terminal::KeyUnit unit = unread_.front();
                unread_.pop_front();
                Decode(unit.keyCode, unit.code);
                HoldBackWhileTooSmall();
                continue;
            }
            wint_t code = 0;
            wtimeout(stdscr, block ? -1 : 0);
            int status = wget_wch(stdscr, &code);
            if (status == ERR) {
                if (!block) return std::nullopt;
                if (InputClosed()) {
                    ended_ = true;
                    return std::nullopt;
                }
                continue;  // interrupted by a signal: wait again
            }
            Decode(status == KEY_CODE_YES, static_cast<std::uint32_t>(code));
            HoldBackWhileTooSmall();
            if (!block && pending_.empty()) return std::nullopt;
        }
    }

    // While the "too small" message hides the windows, keys and mouse
    // presses would act on what nobody sees: they are dropped. What ends
    // the program still does (signals, the terminal closing), and resizes
    // come through.
    void HoldBackWhileTooSmall() {
        if (theScreen == nullptr || !theScreen->TooSmall()) return;
        std::erase_if(pending_, [](const InputEvent& ev) {
            return ev.kind != InputKind::Resize && ev.kind != InputKind::End && ev.kind != InputKind::Wake;
        });
    }

    // True when standard input has hung up: no event will ever come.
    bool InputClosed() {
        if (ended_) return true;
        struct pollfd pfd {STDIN_FILENO, POLLIN, 0};
        int n = poll(&pfd, 1, 0);
        if (n < 0) return errno != EINTR;
        return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    void Decode(bool keyCode, std::uint32_t code) {
        if (keyCode && code == KEY_MOUSE) return DecodeMouse();
        if (keyCode && code == KEY_RESIZE && theScreen) theScreen->UpdateSize();
        if (!keyCode && code == 27) return DecodeEscape();
        std::optional<InputEvent> ev = terminal::TranslateKey(keyCode, code);
        if (!ev && keyCode) ev = BoundKey(code);
        if (ev) pending_.push_back(*ev);
    }

    // An ESC and what follows it: Alt and a key, a key sequence that ncurses
    // did not know, or Esc itself. Right behind the ESC nothing is waited
    // for (ncurses has already waited its short escape delay); inside a
    // sequence the rest gets as long again to arrive.
    void DecodeEscape() {
        std::vector<terminal::KeyUnit> after;
        terminal::EscapeParse parse = terminal::ParseEscape(after, false);
        while (parse.needMore) {
            std::optional<terminal::KeyUnit> unit = ReadUnit(after.empty() ? 0 : kSequenceWaitMs);
            if (unit) after.push_back(*unit);
            parse = terminal::ParseEscape(after, !unit);
        }
        if (parse.event) pending_.push_back(*parse.event);
        // Units behind the key are input of their own, read again in order.
        unread_.insert(unread_.begin(), after.begin() + static_cast<std::ptrdiff_t>(parse.used), after.end());
    }

    std::optional<terminal::KeyUnit> ReadUnit(int waitMs) {
        if (!unread_.empty()) {
            terminal::KeyUnit unit = unread_.front();
            unread_.pop_front();
            return unit;
        }
        wint_t code = 0;
        wtimeout(stdscr, waitMs);
        const int status = wget_wch(stdscr, &code);
        if (status == ERR) return std::nullopt;
        return terminal::KeyUnit{status == KEY_CODE_YES, static_cast<std::uint32_t>(code)};
    }

    // A key code that ncurses made up at start for a sequence of the
    // terminal type's description that has no KEY_* code of its own
    // (xterm's kDN3 for Alt+Down, ...): the key that sequence stands for.
    std::optional<InputEvent> BoundKey(std::uint32_t code) {
        if (!boundKeysKnown_) {
            boundKeysKnown_ = true;
            for (const std::string& sequence : terminal::ModifiedKeySequences()) {
                const int bound = key_defined(sequence.c_str());
                if (bound <= KEY_MAX) continue;  // unknown, a prefix of another, or a KEY_* code
                std::vector<terminal::KeyUnit> after;
                for (std::size_t i = 1; i < sequence.size(); ++i)
                    after.push_back({false, static_cast<unsigned char>(sequence[i])});
                if (auto ev = terminal::ParseEscape(after, true).event) boundKeys_[bound] = *ev;
            }
        }
        auto it = boundKeys_.find(static_cast<int>(code));
        return it == boundKeys_.end() ? std::nullopt : std::optional(it->second);
    }

    void DecodeMouse() {
        MEVENT me;
        if (getmouse(&me) != OK) return;
        InputEvent ev;
        ev.x = me.x;
        ev.y = me.y;
        auto push = [&](InputKind kind) {
            ev.kind = kind;
            pending_.push_back(ev);
        };
        if (me.bstate & BUTTON1_PRESSED) push(clicks_.Press(me.x, me.y, NowMs()));
        if (me.bstate & BUTTON1_CLICKED) {
            push(clicks_.Press(me.x, me.y, NowMs()));
            push(InputKind::MouseUp);
        }
        if (me.bstate & BUTTON1_RELEASED) push(InputKind::MouseUp);
        if (me.bstate & BUTTON4_PRESSED) push(InputKind::WheelUp);
        if (me.bstate & BUTTON5_PRESSED) push(InputKind::WheelDown);
    }

    static constexpr int kSequenceWaitMs = 25;  // as the escape delay below

    std::deque<InputEvent> pending_;
    std::deque<terminal::KeyUnit> unread_;  // read past the end of a key sequence
    std::unordered_map<int, InputEvent> boundKeys_;
    bool boundKeysKnown_ = false;
    terminal::ClickTracker clicks_;
    bool ended_ = false;
};

// ---- Starting -------------------------------------------------------------------------
std::string TermName() {
    const char* term = std::getenv("TERM");
    return term && *term ? term : "(unset)";
}

}  // namespace

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::SetMinimumSize(int columns, int rows) {
    state.minColumns = std::max(0, columns);
    state.minRows = std::max(0, rows);
    if (theScreen && state.active) theScreen->RecheckSize();
}

void TerminalSession::Restore() {
    if (state.screen == nullptr) return;
    ShutdownWindowSystem();
    theScreen = nullptr;
    EndTerminal();
    state.minColumns = state.minRows = 0;
}

Result<std::unique_ptr<TerminalSession>> StartTerminal() {
    if (state.screen != nullptr) return Error{"the terminal is in use already"};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return Error{"standard input and output must be a terminal"};
    std::setlocale(LC_ALL, "");

    state.haveSavedModes = tcgetattr(STDIN_FILENO, &state.savedModes) == 0;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr)
        return Error{"cannot use the terminal of type " + TermName() +
                     ": unknown here; set TERM to the type of this terminal, such as xterm"};
    set_term(screen);
    if (Capability("cup").empty()) {
        endwin();
        delscreen(screen);
        return Error{"cannot use the terminal of type " + TermName() + ": it cannot place the cursor"};
    }
    state.screen = screen;
    state.active = true;

    cbreak();  // Ctrl+C still interrupts: the handlers restore the terminal
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    // A press and a release that arrive in one read reach the program as one
    // click, which is taken as both; without it in the mask such a click
    // (a quick tap over a slow link, or a busy machine) was lost.
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);  // presses and releases at once; double clicks are timed here
    bool mouseOn = !Capability("kmous").empty();
    state.restoreBytes = ComputeRestoreBytes(mouseOn);
    InstallSignalHandlers();
    static bool atExitRegistered = false;
    if (!atExitRegistered) atExitRegistered = std::atexit(EndTerminalAtExit) == 0;

    auto screenPtr = std::make_unique<TerminalScreen>();
    theScreen = screenPtr.get();
    InitWindowSystem(std::move(screenPtr), std::make_unique<TerminalInput>());
    return std::unique_ptr<TerminalSession>(new TerminalSession());
}

}  // namespace brivox
