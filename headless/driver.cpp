// SPDX-License-Identifier: MIT
// The headless driver: an in-memory screen, scripted input and the idle
// handler that answers waits; see driver.h.
#include "headless/driver.h"

#include <atomic>

#include <deque>
#include <stdexcept>

#include "os/files.h"
#include "window/window_internal.h"

namespace brivox::driver {

namespace {

// One queue shared by PushIdleStep, SetIdleHandler, ResetWindowSystem and ScriptedInput::Wait. As
// a function-local static it is built on first use, whatever the order in which other files'
// globals start up.
std::deque<std::function<void()>>& Steps() {
    static std::deque<std::function<void()>> steps;
    return steps;
}

// Gives an empty string when the screen is not a MemoryScreen, so the exception texts in Wait can
// append the result in either case.
std::string ScreenDump() {
    Screen* s = GetScreen();
    auto* m = dynamic_cast<MemoryScreen*>(s);
    if (!m) return {};
    RepaintScreen();
    return "\n--- screen ---\n" + m->Text() + "--------------";
}

// Input that tests queue with InjectInput; a wait runs the idle handler.
class ScriptedInput : public InputSource {
public:
    std::optional<InputEvent> Poll() override { return std::nullopt; }
    // Never blocks: each round runs the idle handler or, without one, a single queued step, then
    // looks whether that produced work. A script that has run dry ends in an exception with the
    // screen's text, so a test fails instead of hanging.
    std::optional<InputEvent> Wait() override {
        wnd::System& s = wnd::Sys();
        for (int tries = 0; tries < 1000; ++tries) {
            bool did = false;
            if (s.idleHandler) {
                did = s.idleHandler();
            } else if (!Steps().empty()) {
                // The step is moved out and popped before it runs, because it may itself push
                // steps or clear the queue through SetIdleHandler.
                std::function<void()> step = std::move(Steps().front());
                Steps().pop_front();
                step();
                did = true;
            }
            if (!did)
                throw std::runtime_error("window system: a loop waits for input and the script has none left" +
                                         ScreenDump());
            // With messages queued the flag is not read, so a wake from a thread stays pending for
            // a later wait; otherwise exchange clears it and one wake answers one wait.
            if (detail::peekGate.queued > 0 || woken_.exchange(false)) {
                InputEvent wake;
                wake.kind = InputKind::Wake;
                return wake;
            }
        }
        throw std::runtime_error("window system: the idle handler ran 1000 times without queuing anything" +
                                 ScreenDump());
    }
    // Work handed to the window thread counts as something to do.
    void WakeFromThread() override { woken_ = true; }

private:
    std::atomic<bool> woken_{false};
};

void Inject(InputKind kind, int x, int y, unsigned mods = 0) {
    InputEvent ev;
    ev.kind = kind;
    ev.x = x;
    ev.y = y;
    ev.mods = mods;
    InjectInput(ev);
}

}  // namespace

// Drops handlers, queued steps and the message box log, so a test must install its own after this
// call.
void ResetWindowSystem(int width, int height) {
    wnd::System& s = wnd::Sys();
    s.callDepth = 0;
    s.classes.clear();
    s.listingDir.clear();
    InitWindowSystem(std::make_unique<MemoryScreen>(width, height), std::make_unique<ScriptedInput>());
    s.idleHandler = nullptr;
    s.messageBoxHandler = nullptr;
    s.messageBoxLog.clear();
    Steps().clear();
}

// The cast yields null both for a missing screen and for one of another kind; either throws.
MemoryScreen& GetMemoryScreen() {
    auto* m = dynamic_cast<MemoryScreen*>(GetScreen());
    if (!m) throw std::logic_error("driver: ResetWindowSystem has not been called");
    return *m;
}

// Discards steps already queued. While a handler is set, Wait ignores the steps; an empty handler
// makes it use them again.
void SetIdleHandler(std::function<bool()> handler) {
    Steps().clear();
    wnd::Sys().idleHandler = std::move(handler);
}

void PushIdleStep(std::function<void()> step) { Steps().push_back(std::move(step)); }

void SetMessageBoxHandler(MessageBoxHandler handler) { wnd::Sys().messageBoxHandler = std::move(handler); }

const std::vector<std::string>& MessageBoxLog() { return wnd::Sys().messageBoxLog; }

void SetHelpDirectories(std::vector<std::string> dirs) { wnd::Sys().helpDirs = std::move(dirs); }

// Letter key codes equal upper-case ASCII, so 'A' alone carries the character 'a' and with
// MOD_SHIFT 'A'. Keys other than letters, digits and space get no character.
void PressKey(int vk, unsigned mods) {
    InputEvent ev;
    ev.kind = InputKind::Key;
    ev.vk = vk;
    ev.mods = mods;
    if (vk >= 'A' && vk <= 'Z') {
        ev.ch = (mods & MOD_SHIFT) ? static_cast<char32_t>(vk) : static_cast<char32_t>(vk - 'A' + 'a');
    } else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) {
        ev.ch = static_cast<char32_t>(vk);
    }
    InjectInput(ev);
}

void TypeText(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[pos]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: for C3 A9, len is 2, the mask 0x1F and c
        // starts as 3; the next byte makes it (3 << 6) | 0x29 = 0xE9.
        char32_t c = len == 1 ? b : (b & (0x7F >> len));
        // The size check stops a sequence cut off at the end of the text from reading past it.
        for (int i = 1; i < len && pos + static_cast<std::size_t>(i) < utf8.size(); ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[pos + static_cast<std::size_t>(i)]) & 0x3F);
        pos += static_cast<std::size_t>(len);
        InputEvent ev;
        ev.kind = InputKind::Key;
        ev.ch = c;
        if (c >= 'a' && c <= 'z') ev.vk = static_cast<int>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') {
            ev.vk = static_cast<int>(c);
            ev.mods = MOD_SHIFT;
        }
        if (c >= '0' && c <= '9') ev.vk = static_cast<int>(c);
        if (c == ' ') ev.vk = VK_SPACE;
        InjectInput(ev);
    }
}

void ClickAt(int x, int y) {
    Inject(InputKind::MouseDown, x, y);
    Inject(InputKind::MouseUp, x, y);
}

// The second press arrives as MouseDoubleClick in place of another MouseDown.
void DoubleClickAt(int x, int y) {
    ClickAt(x, y);
    Inject(InputKind::MouseDoubleClick, x, y);
    Inject(InputKind::MouseUp, x, y);
}

void Click(HWND control) {
    Rect r = ScreenRect(control);
    ClickAt(r.x, r.y);
}

void DoubleClick(HWND control) {
    Rect r = ScreenRect(control);
    DoubleClickAt(r.x, r.y);
}

namespace {
int EntryRow(HWND list, int index) {
    auto top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    int rows = ScreenRect(list).h;
    if (index < top || index >= top + rows) {
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        // Read back because a list may stop scrolling near its end: with the list at row 5, index
        // 9 and a top of 6, the entry is on row 5 + 9 - 6 = 8.
        top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    }
    return ScreenRect(list).y + index - top;
}
}  // namespace

void ClickListEntry(HWND list, int index) { ClickAt(ScreenRect(list).x, EntryRow(list, index)); }

void DoubleClickListEntry(HWND list, int index) { DoubleClickAt(ScreenRect(list).x, EntryRow(list, index)); }

// Only the sign of delta counts: one event is sent whatever its size.
void Wheel(HWND window, int delta) {
    Rect r = ScreenRect(window);
    Inject(delta > 0 ? InputKind::WheelUp : InputKind::WheelDown, r.x, r.y);
}

// Returns the number of messages taken, those consumed by a dialog included, or -1 as soon as
// WM_QUIT is taken; later messages then stay queued.
int PumpMessages() {
    int n = 0;
    MSG msg;
    while (detail::PeekMessageSlow(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return -1;
        ++n;
        HWND top = wnd::TopLevelOf(msg.hwnd);
        // A message the dialog has handled must not be dispatched a second time.
        if (wnd::DialogOf(top) && IsDialogMessage(top, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return n;
}

std::vector<std::string> ScreenLines() {
    RepaintScreen();
    return GetMemoryScreen().Lines();
}

std::string ScreenText() {
    RepaintScreen();
    return GetMemoryScreen().Text();
}

bool ScreenContains(std::string_view text) { return ScreenText().find(text) != std::string::npos; }

Rect ScreenRect(HWND hwnd) { return wnd::ScreenRectOf(hwnd); }

std::vector<std::string> WindowLines(HWND hwnd) {
    RepaintScreen();
    const CellGrid& cells = GetMemoryScreen().Cells();
    Rect r = ScreenRect(hwnd);
    std::vector<std::string> lines;
    for (int y = r.y; y < r.Bottom() && y < cells.Height(); ++y) {
        // Clips at the right edge: a window 20 wide at column 70 of an 80-column screen gives 10
        // cells, and one starting beyond the edge gives 0, not a negative width.
        CellGrid row(std::max(0, std::min(r.w, cells.Width() - r.x)), 1);
        for (int x = 0; x < row.Width(); ++x) row.At(x, 0) = cells.At(r.x + x, y);
        std::string text = row.RowText(0);
        // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        text.erase(text.find_last_not_of(' ') + 1);
        lines.push_back(std::move(text));
    }
    return lines;
}

}  // namespace brivox::driver
