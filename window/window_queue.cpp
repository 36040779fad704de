// SPDX-License-Identifier: MIT
// The message queue: sent and posted messages, input turned into messages,
// the message loop calls, and the setting up of the whole window system.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "os/files.h"
#include "window/window_internal.h"

namespace brivox {

namespace detail {
PeekGate peekGate;
}

namespace wnd {

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

namespace {

struct LastKey {
    int vk = 0;
    char32_t ch = 0;
    unsigned mods = 0;
};
LastKey lastKey;

void Enqueue(const InputEvent& ev) {
    Sys().input.push_back(QueuedInput{ev, false});
    UpdateQueuedCount();
}

// Work handed over by other threads, and the source that wakes the window
// thread for it; one lock for both, so no wake reaches a source being
// replaced.
struct Mailbox {
    std::mutex lock;
    std::vector<std::function<void()>> work;
    InputSource* waker = nullptr;
    std::atomic<bool> pending{false};
};
Mailbox& Posted() {
    static Mailbox box;
    return box;
}

void SetWaker(InputSource* source) {
    Mailbox& box = Posted();
    std::lock_guard guard(box.lock);
    box.waker = source;
    if (!source) box.work.clear();
}

// Taken out before any runs: work may open a modal loop that looks again.
void RunPostedWork() {
    Mailbox& box = Posted();
    if (!box.pending.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(box.lock);
        work.swap(box.work);
        box.pending.store(false, std::memory_order_release);
    }
    for (auto& w : work) w();
    // A message for the loop that waits: a modal loop looks again whether
    // the work ended its dialog.
    if (!work.empty()) PostMessage(HWND{}, WM_NULL, 0, 0);
}

WindowWatcher* watcher = nullptr;

void PollSource() {
    RunPostedWork();
    System& s = Sys();
    if (!s.source || s.inputEnded) return;
    for (int i = 0; i < 256; ++i) {
        std::optional<InputEvent> ev = s.source->Poll();
        if (!ev) break;
        Enqueue(*ev);
    }
}

LPARAM KeyFlags(unsigned mods) {
    LPARAM f = 0;
    if (mods & MOD_SHIFT) f |= KF_SHIFT;
    if (mods & MOD_CTRL) f |= KF_CTRL;
    if (mods & MOD_ALT) f |= KF_ALT;
    return f;
}

HWND KeyTarget() {
    System& s = Sys();
    if (Get(s.focus) && IsWindowEnabled(s.focus) && IsWindowVisible(s.focus)) return s.focus;
    if (Get(s.active) && IsWindowEnabled(s.active) && IsWindowVisible(s.active)) return s.active;
    return HWND{};
}

HWND TopLevelAt(int x, int y) {
    System& s = Sys();
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
        if (IsWindowVisible(*it) && ScreenRectOf(*it).Contains(x, y)) return *it;
    }
    return HWND{};
}

HWND ChildAt(HWND parent, int x, int y) {
    Window* w = Get(parent);
    if (!w) return parent;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = Get(*it);
        if (c && (c->style & WS_VISIBLE) && ScreenRectOf(*it).Contains(x, y)) return ChildAt(*it, x, y);
    }
    return parent;
}

UINT MouseMessage(InputKind k) {
    switch (k) {
    case InputKind::MouseDown: return WM_LBUTTONDOWN;
    case InputKind::MouseUp: return WM_LBUTTONUP;
    case InputKind::MouseDoubleClick: return WM_LBUTTONDBLCLK;
    case InputKind::MouseMove: return WM_MOUSEMOVE;
    default: return WM_MOUSEWHEEL;
    }
}

// An event given in a desktop window's client area in screen units, as
// the window layer places windows.
InputEvent InScreenUnits(InputEvent ev) {
    if (ev.window == 0) return ev;
    const Rect client = ClientRectOf(HWND{ev.window});
    ev.x += client.x;
    ev.y += client.y;
    return ev;
}

// The top-level window a mouse event is for: the desktop window it came
// from, else the topmost window under it.
HWND MouseTopLevel(const InputEvent& ev) {
    if (ev.window == 0) return TopLevelAt(ev.x, ev.y);
    const HWND top{ev.window};
    return Get(top) && IsWindowVisible(top) ? top : HWND{};
}

bool MouseToMessage(const InputEvent& raw, MSG& msg) {
    System& s = Sys();
    const InputEvent ev = InScreenUnits(raw);
    bool press = ev.kind == InputKind::MouseDown || ev.kind == InputKind::MouseDoubleClick;
    auto make = [&](HWND target) {
        Rect r = ScreenRectOf(target);
        msg.hwnd = target;
        msg.message = MouseMessage(ev.kind);
        msg.wParam = ev.kind == InputKind::WheelUp ? 1 : (ev.kind == InputKind::WheelDown ? static_cast<WPARAM>(-1) : 0);
        msg.lParam = MAKELPARAM(static_cast<unsigned>(ev.x - r.x), static_cast<unsigned>(ev.y - r.y));
        s.currentMods = ev.mods;
        return true;
    };
    if (s.droppedCombo && Get(s.droppedCombo)) {
        if (DroppedListRect(s.droppedCombo).Contains(ev.x, ev.y) ||
            ScreenRectOf(s.droppedCombo).Contains(ev.x, ev.y))
            return make(s.droppedCombo);
        if (press) CloseDropDown(s.droppedCombo);
    }
    // On desktop windows a drag and the release that ends it go to the
    // control that took the press, wherever the pointer is, as a desktop
    // user expects of a scroll bar thumb or a button held down.
    if (raw.window != 0 && (ev.kind == InputKind::MouseMove || ev.kind == InputKind::MouseUp)) {
        const HWND held = s.capture;
        if (ev.kind == InputKind::MouseUp) s.capture = HWND{};
        if (Get(held) && IsWindowEnabled(held)) return make(held);
        if (ev.kind == InputKind::MouseMove) return false;
    }
    HWND top = MouseTopLevel(ev);
    if (ev.kind == InputKind::MouseMove) {
        // The pointer moved with no button held: the control under it is hot.
        const HWND hot = Get(top) && IsWindowEnabled(top) ? ChildAt(top, ev.x, ev.y) : HWND{};
        if (hot != s.hot) {
            s.hot = hot;
            Invalidate();
        }
        return false;
    }
    Window* t = Get(top);
    if (!t) return false;
    if (!IsWindowEnabled(top)) {
        if (press) Beep();
        return false;
    }
    if (press && s.active != top) Activate(top);
    Rect r = ScreenRectOf(top);
    if (raw.window == 0 && HasFrame(*t) && ev.y == r.y) {  // the caption row of a drawn frame
        bool onMenuBox = (t->style & WS_SYSMENU) && ev.x >= r.x + 1 && ev.x <= r.x + 3;
        if (onMenuBox && ev.kind == InputKind::MouseDoubleClick) {
            PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (onMenuBox && ev.kind == InputKind::MouseDown) {
            OpenSystemMenu(top);
        }
        return false;
    }
    HWND target = ChildAt(top, ev.x, ev.y);
    if (!IsWindowEnabled(target)) return false;
    if (press) s.capture = target;
    return make(target);
}

// The pointer rests: over a window that takes input, with no menu or
// dropped list open, the control under it may show a tip.
void RestAt(const InputEvent& raw) {
    const System& s = Sys();
    const InputEvent ev = InScreenUnits(raw);
    const HWND top = MouseTopLevel(ev);
    if (!Get(top) || !IsWindowEnabled(top) || s.menuWindow || s.droppedCombo) return;
    RestPointer(ChildAt(top, ev.x, ev.y), ev.x, ev.y);
}

// Turns the next raw input into a message; false when none is left.
bool InputToMessage(MSG& msg) {
    System& s = Sys();
    while (!s.input.empty()) {
        QueuedInput qi = s.input.front();
        s.input.pop_front();
        UpdateQueuedCount();
        const InputEvent& ev = qi.event;
        // A tip stays while the pointer rests over its text; any other
        // input takes it away.
        if (ev.kind == InputKind::Hover) {
            RestAt(ev);
            continue;
        }
        if (ev.kind == InputKind::MouseMove) {
            const InputEvent at = InScreenUnits(ev);
            MovePointer(at.x, at.y);
        } else if (ev.kind != InputKind::Resize && ev.kind != InputKind::Wake) {
            HideTip();
        }
        switch (ev.kind) {
        case InputKind::Resize:
            if (ev.window) {
                ClientResized(HWND{ev.window}, ev.x, ev.y);
            } else {
                ScreenResized();
            }
            continue;
        case InputKind::Wake: continue;
        case InputKind::Drop: {
            // A file or folder dropped on a window that takes input now.
            const HWND top{ev.window};
            if (Get(top) && IsWindowEnabled(top)) {
                s.dropped.push_back(ev.text);
                PostMessage(top, WM_DROPFILES, 0, 0);
            } else {
                Beep();
            }
            continue;
        }
        case InputKind::Close: {
            // The window manager's close button: Close from that window's
            // system menu, where the window takes input now.
            const HWND top{ev.window};
            if (Get(top) && IsWindowEnabled(top)) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            else Beep();
            continue;
        }
        case InputKind::End:
            s.inputEnded = true;
            PostQuitMessage(0);
            continue;
        case InputKind::Key: {
            if (!qi.keyUp && MenuHandleInput(ev)) continue;
            HWND target = KeyTarget();
            if (!target) continue;
            bool alt = (ev.mods & MOD_ALT) != 0;
            msg.hwnd = target;
            msg.wParam = static_cast<WPARAM>(ev.vk);
            msg.lParam = KeyFlags(ev.mods);
            if (qi.keyUp) {
                msg.message = alt ? WM_SYSKEYUP : WM_KEYUP;
            } else {
                msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
                lastKey = LastKey{ev.vk, ev.ch, ev.mods};
                s.input.push_front(QueuedInput{ev, true});
                UpdateQueuedCount();
            }
            s.currentMods = ev.mods;
            return true;
        }
        default:
            if (s.menuWindow && MenuHandleInput(ev)) continue;
            if (MouseToMessage(ev, msg)) return true;
            continue;
        }
    }
    return false;
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
    if (filter && !IsDescendant(filter, m.hwnd)) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

bool TakeMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    System& s = Sys();
    for (;;) {
        for (auto it = s.posted.begin(); it != s.posted.end();) {
            if (it->hwnd && !Get(it->hwnd)) {  // its window is gone: dropped
                it = s.posted.erase(it);
                continue;
            }
            if (Matches(*it, filter, first, last)) {
                *msg = *it;
                if (remove) s.posted.erase(it);
                UpdateQueuedCount();
                return true;
            }
            ++it;
        }
        UpdateQueuedCount();
        if (s.quitPosted && !filter) {
            *msg = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0};
            if (remove) s.quitPosted = false;
            UpdateQueuedCount();
            return true;
        }
        if (filter) return false;
        // Input handled without a message (a menu choice) may post one.
        std::size_t postedBefore = s.posted.size();
        MSG m;
        if (InputToMessage(m)) {
            *msg = m;
            if (!remove) {
                s.posted.push_front(m);
                UpdateQueuedCount();
            }
            return true;
        }
        if (s.posted.size() == postedBefore && !s.quitPosted) return false;
    }
}

// Waits for input when nothing is queued; false when no input source exists.
void WaitForInput() {
    System& s = Sys();
    if (s.dirty) RepaintScreen();
    if (!s.source) throw std::logic_error("window system: waiting for input without an input source");
    if (s.inputEnded) {
        PostQuitMessage(0);
        return;
    }
    std::optional<InputEvent> ev = s.source->Wait();
    if (!ev) {
        s.inputEnded = true;
        PostQuitMessage(0);
        return;
    }
    Enqueue(*ev);
}

}  // namespace
}  // namespace wnd

using namespace wnd;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallProc(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !Get(hwnd)) return 0;
    Sys().posted.push_back(MSG{hwnd, msg, wParam, lParam});
    UpdateQueuedCount();
    return 1;
}

void PostQuitMessage(int exitCode) {
    Sys().quitPosted = true;
    Sys().quitCode = exitCode;
    UpdateQueuedCount();
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    System& s = Sys();
    if (s.callDepth == 0) s.graveyard.clear();
    for (;;) {
        PollSource();
        if (TakeMessage(msg, hwnd, first, last, true)) return msg->message != WM_QUIT;
        WaitForInput();
    }
}

BOOL WaitMessage() {
    for (;;) {
        PollSource();
        if (detail::peekGate.queued > 0) return 1;
        WaitForInput();
    }
}

namespace detail {
BOOL PeekMessageSlow(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    System& s = Sys();
    peekGate.countdown = 64;
    long now = NowMs();
    if (now != s.lastPollMs) {
        s.lastPollMs = now;
        PollSource();
        if (s.dirty && now - s.lastPaintMs >= 20) RepaintScreen();
    }
    // Nothing waiting, the usual answer during a pass: no queue to search.
    if (peekGate.queued == 0) return 0;
    return TakeMessage(msg, hwnd, first, last, (remove & PM_REMOVE) != 0) ? 1 : 0;
}
}  // namespace detail

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
    if (lastKey.vk != static_cast<int>(msg->wParam) || lastKey.ch < 0x20 || lastKey.ch == 0x7F) return 0;
    if (lastKey.mods & MOD_CTRL) return 0;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    PostMessage(msg->hwnd, charMsg, static_cast<WPARAM>(lastKey.ch), msg->lParam);
    return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd || !Get(msg->hwnd)) return 0;
    System& s = Sys();
    if (msg->message == WM_DROPFILES) {  // its path, for DragQueryPath while it is handled
        if (s.dropped.empty()) return 0;
        s.dropping = std::move(s.dropped.front());
        s.dropped.pop_front();
    }
    LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (Sys().callDepth == 0) Sys().graveyard.clear();
    return r;
}

void InjectInput(const InputEvent& event) { Enqueue(event); }

std::string DragQueryPath() { return Sys().dropping; }

void InitWindowSystem(std::unique_ptr<Screen> screen, std::unique_ptr<InputSource> input) {
    ShutdownWindowSystem();
    System& s = Sys();
    s.screen = std::move(screen);
    s.source = std::move(input);
    SetWaker(s.source.get());
    RegisterBuiltinClasses();
    // Help text lies next to the program in a build tree, and in the data
    // folder of an installed tree, found from the program's own folder.
    const std::string programDir = GetProgramDirectory();
    s.helpDirs = {programDir, programDir.empty() ? "" : programDir + BRIVOX_DATA_FROM_BIN};
    if (s.listingDir.empty()) s.listingDir = GetStartupDirectory();
}

void ShutdownWindowSystem() {
    System& s = Sys();
    std::vector<HWND> tops = s.zOrder;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) DestroyWindow(*it);
    s.posted.clear();
    s.input.clear();
    s.quitPosted = false;
    s.quitCode = 0;
    s.focus = HWND{};
    s.active = HWND{};
    s.menuWindow = HWND{};
    s.droppedCombo = HWND{};
    s.helpWindow = HWND{};
    s.inputEnded = false;
    SetWaker(nullptr);
    s.screen.reset();
    s.source.reset();
    s.front = CellGrid();
    s.back = CellGrid();
    s.fullRedraw = true;
    s.dirty = true;
    if (s.callDepth == 0) s.graveyard.clear();
    UpdateQueuedCount();
}

Screen* GetScreen() { return Sys().screen.get(); }

void SetWindowWatcher(WindowWatcher* w) { watcher = w; }

void PostToWindowThread(std::function<void()> work) {
    Mailbox& box = Posted();
    std::lock_guard guard(box.lock);
    if (!box.waker) return;
    box.work.push_back(std::move(work));
    box.pending.store(true, std::memory_order_release);
    box.waker->WakeFromThread();
}

namespace wnd {
void TellWatcher() {
    if (watcher) watcher->WindowsChanged();
}
}  // namespace wnd

}  // namespace brivox
