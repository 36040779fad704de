// SPDX-License-Identifier: MIT
// Windows, classes, focus and visibility: the table of windows behind the
// handles and the operations on single windows.
#include <algorithm>

#include "os/text.h"
#include "window/window_internal.h"

namespace brivox {

namespace wnd {

// One shared state for all windows, built on the first call and kept for the life of the process.
// It has no locking, as everything runs on one thread.
System& Sys() {
    static System system;
    return system;
}

// Compares the whole handle, not just the slot: once slot 5 is reused, its window may be
// 0x00030005, and the old 0x00020005 then gives null. A handler can destroy windows, so look the
// handle up again after sending a message instead of keeping the pointer.
Window* Get(HWND h) {
    System& s = Sys();
    std::uint32_t slot = h.id & 0xFFFF;
    if (slot == 0 || slot >= s.slots.size()) return nullptr;
    Window* w = s.slots[slot].get();
    return (w && w->handle == h) ? w : nullptr;
}

// Climbs parent links until a window lacks WS_CHILD. Owner links are not followed, so an owned
// popup is its own top-level window.
HWND TopLevelOf(HWND h) {
    for (Window* w = Get(h); w; w = Get(w->parent)) {
        if (!(w->style & WS_CHILD)) return w->handle;
    }
    return HWND{};
}

// A window counts as its own descendant, which DropFocusFrom relies on. Popups hang on owner, not
// parent, and so do not count.
bool IsDescendant(HWND ancestor, HWND h) {
    for (Window* w = Get(h); w; w = Get(w->parent)) {
        if (w->handle == ancestor) return true;
    }
    return false;
}

// One of the bits is enough: WS_CAPTION is two bits, and WS_DLGFRAME alone already gives a frame.
// Children have none.
bool HasFrame(const Window& w) {
    return !(w.style & WS_CHILD) && (w.style & (WS_CAPTION | DS_MODALFRAME | WS_BORDER));
}

// Calls ClientRectOf for the parent, which calls back here, until a window without WS_CHILD ends
// the climb. With a top-level window at (10, 5) and a frame 1 wide, a child placed at (2, 3) comes
// out at (13, 9).
Rect ScreenRectOf(HWND h) {
    Window* w = Get(h);
    if (!w) return {};
    Rect r = w->rect;
    if (w->style & WS_CHILD) {
        Rect pc = ClientRectOf(w->parent);
        r.x += pc.x;
        r.y += pc.y;
    }
    return r;
}

// In screen cells, unlike GetClientRect, whose corner is 0, 0. A window smaller than its frame
// gets an empty area, not a negative one: width 1 with a frame of 1 gives 0.
Rect ClientRectOf(HWND h) {
    Window* w = Get(h);
    if (!w) return {};
    Rect r = ScreenRectOf(h);
    if (HasFrame(*w)) {
        const int f = Metrics().FrameWidth();
        r = Rect{r.x + f, r.y + f, std::max(0, r.w - 2 * f), std::max(0, r.h - 2 * f)};
    }
    return r;
}

// Stores the rectangle as given, without clamping it or telling the window.
void SetWindowRect(HWND h, Rect r) {
    if (Window* w = Get(h)) {
        w->rect = r;
        Invalidate();
    }
}

// There is one flag for the whole screen; nothing records which window changed.
void Invalidate() { Sys().dirty = true; }

// With a hosted screen a popup is limited to the client area of its top-level window; otherwise it
// has the whole screen, taken as 80 by 24 when there is none.
Rect PopupBounds(HWND h) {
    Screen* screen = GetScreen();
    if (screen && screen->Host()) return ClientRectOf(TopLevelOf(h));
    return Rect{0, 0, screen ? screen->Width() : 80, screen ? screen->Height() : 24};
}

// The inline PeekMessage answers 0 while this count is 0 and its countdown has not run out, so
// call this after changing posted, input or quitPosted. A stale 0 would hold waiting messages
// back.
void UpdateQueuedCount() {
    System& s = Sys();
    detail::peekGate.queued =
        static_cast<std::uint32_t>(s.posted.size() + s.input.size() + (s.quitPosted ? 1 : 0));
}

void Beep() {
    if (Sys().screen) Sys().screen->Beep();
}

// A handle whose window is gone answers 0 here, which is what makes late messages harmless to
// send.
LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w || !w->proc) return 0;
    WNDPROC proc = w->proc;
    // While the depth is above 0, FreeGraveyardIfIdle keeps the records of destroyed windows, so a
    // procedure that destroys its own window can still return through code holding its Window
    // pointer. The destructor lowers the depth on every way out.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(Sys().callDepth);
    return proc(h, msg, wParam, lParam);
}

// The id travels as 16 bits, so -1 arrives as 65535. The parent handles the message before this
// returns and may destroy the control, so callers must look it up again.
void Notify(HWND control, WORD code) {
    Window* w = Get(control);
    if (!w) return;
    HWND parent = w->parent;
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(static_cast<std::uint16_t>(w->id)),
                MAKELPARAM(LOWORD(control.id), code));
}

// The view points at the sender's bytes; copy them to keep them, as WM_SETTEXT does in
// DefWindowProc.
std::string_view ParamText(LPARAM lParam) {
    const char* p = reinterpret_cast<const char*>(lParam);
    return p ? std::string_view(p) : std::string_view();
}

std::string* ParamOut(LPARAM lParam) { return reinterpret_cast<std::string*>(lParam); }

LRESULT CopyTextOut(std::string_view text, LPARAM out, WPARAM maxCount) {
    std::string* dst = ParamOut(out);
    if (!dst) return 0;
    // maxCount includes the terminator, so 5 leaves room for 4 bytes. Zero is handled apart
    // because maxCount - 1 is unsigned and would wrap to a huge limit.
    std::string_view cut = maxCount == 0 ? std::string_view() : CutToBytes(text, maxCount - 1);
    dst->assign(cut);
    return static_cast<LRESULT>(cut.size());
}

// Both checks take in the parents, so a control in a hidden or disabled dialog does not qualify
// either.
bool TakesFocus(HWND h) {
    Window* w = Get(h);
    if (!w || w->kind == Kind::Static) return false;
    return IsWindowVisible(h) && IsWindowEnabled(h);
}

namespace {

// The result points into the class list, so use it up before running code that may register or
// remove classes. CreateWindowOfClass has copied what it needs by the time WM_CREATE is sent.
ClassInfo* FindClass(std::string_view name) {
    for (ClassInfo& c : Sys().classes) {
        if (lstrcmpi(c.name, name) == 0) return &c;
    }
    return nullptr;
}

// Takes over the window and gives it a slot, the last freed one first. When no slot is left, the
// window is released and the handle is 0.
HWND AllocateHandle(std::unique_ptr<Window> w) {
    System& s = Sys();
    std::uint32_t slot;
    if (!s.freeSlots.empty()) {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        // The slot must fit the low 16 bits of a handle: 65535 is the last usable index, and a
        // further one would spill into the generation.
        if (s.slots.size() > 0xFFFF) return HWND{};
        slot = static_cast<std::uint32_t>(s.slots.size());
        s.slots.emplace_back();
        s.generations.push_back(0);
    }
    // A new generation for each use of the slot makes handles of its earlier windows fail the
    // comparison in Get.
    std::uint16_t gen = ++s.generations[slot];
    // When the 16-bit count comes round from 65535 to 0 it is raised once more, so the upper half
    // of a live handle is not 0.
    if (gen == 0) gen = ++s.generations[slot];
    // Generation 3 in slot 5 gives 0x00030005.
    HWND h(static_cast<std::uint32_t>(gen) << 16 | slot);
    w->handle = h;
    s.slots[slot] = std::move(w);
    return h;
}

// Records are released only when CallProc is not running a procedure; until then callers further
// up the stack may still hold pointers to them.
void FreeGraveyardIfIdle() {
    System& s = Sys();
    if (s.callDepth == 0) s.graveyard.clear();
}

// Moves the focus off a window that is going away or becoming unusable.
void DropFocusFrom(HWND h) {
    System& s = Sys();
    // The focus is cleared before the message goes out, so GetFocus already answers 0 in the
    // handler. A wParam of 0 tells it that no window takes over.
    if (s.focus && IsDescendant(h, s.focus)) {
        HWND old = s.focus;
        s.focus = HWND{};
        SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
}

// Gives the activation to the next usable top-level window.
void ActivateNext(HWND leaving, HWND preferred) {
    System& s = Sys();
    if (s.active != leaving) return;
    // Stays 0 when no window below is usable; EnableWindow then activates the next visible
    // top-level window that is enabled.
    s.active = HWND{};
    auto usable = [&](HWND t) {
        return t != leaving && Get(t) && IsWindowVisible(t) && IsWindowEnabled(t);
    };
    if (usable(preferred)) {
        Activate(preferred);
        return;
    }
    // The end of zOrder is the top, so this walks from the topmost window down.
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
        if (usable(*it)) {
            Activate(*it);
            return;
        }
    }
}

}  // namespace

// Brings the window to the top and gives the focus back to the control that had it last. It does
// not test whether the window is visible or enabled; callers do.
void Activate(HWND top) {
    System& s = Sys();
    Window* w = Get(top);
    if (!w) return;
    auto it = std::find(s.zOrder.begin(), s.zOrder.end(), top);
    if (it != s.zOrder.end()) {
        s.zOrder.erase(it);
        s.zOrder.push_back(top);
    }
    s.active = top;
    Invalidate();
    HWND target = w->lastFocus;
    // The remembered control may have been destroyed, hidden or disabled since; then the window
    // itself is the target.
    if (!target || !IsDescendant(top, target) || !TakesFocus(target)) target = top;
    // A focus already inside this window is left where it is.
    if (!s.focus || TopLevelOf(s.focus) != top) SetFocus(target);
}

// The user gave a resizable top-level window a client area of `width` by
// `height` (in a window manager's frame): it keeps its place and is drawn
// again at that size.
void ClientResized(HWND top, int width, int height) {
    Window* w = Get(top);
    if (!w || !(w->style & WS_THICKFRAME) || width <= 0 || height <= 0) return;
    const Rect client = ClientRectOf(top);
    Rect r = w->rect;
    // Only the difference is added, so the frame keeps its width: a window 42 wide with a client
    // area of 40, asked for 50, becomes 52.
    r.w += width - client.w;
    r.h += height - client.h;
    SetWindowRect(top, r);
    Invalidate();
}

// The screen changed size: every top-level window hears of it (and may
// change its size), then is moved into view. Windows without an owner stay
// centred on the screen; owned windows keep their place relative to the
// centre of their owner.
void ScreenResized() {
    System& s = Sys();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Taken before the first message, because handlers may create, destroy or reorder windows. The
    // old rectangles also serve to measure how far an owner's centre moved.
    std::vector<std::pair<HWND, Rect>> before;
    for (HWND t : s.zOrder)
        if (Window* w = Get(t)) before.emplace_back(t, w->rect);
    // With an owner 40 wide going from x 20 to x 40, the centre goes from 40 to 60 and dx is 20;
    // an owned window at x 30 then lands at 50.
    auto centreMove = [&](HWND owner, int& dx, int& dy) {
        for (const auto& [t, old] : before) {
            Window* o = Get(t);
            if (t != owner || !o) continue;
            dx = (o->rect.x + o->rect.w / 2) - (old.x + old.w / 2);
            dy = (o->rect.y + o->rect.h / 2) - (old.y + old.h / 2);
            return true;
        }
        return false;
    };
    for (const auto& [t, old] : before) {
        if (!Get(t)) continue;
        SendMessage(t, WM_DISPLAYCHANGE, 0, MAKELPARAM(static_cast<unsigned>(sw), static_cast<unsigned>(sh)));
        // The handler may have destroyed or resized the window, so both the pointer and the size
        // are read afresh.
        Window* w = Get(t);
        if (!w) continue;
        Rect r = w->rect;
        int dx = 0, dy = 0;
        if (Get(w->owner) && centreMove(w->owner, dx, dy)) {
            r.x = old.x + dx;
            r.y = old.y + dy;
        } else {
            r.x = (sw - r.w) / 2;
            r.y = (sh - r.h) / 2;
        }
        // The outer max wins for a window larger than the screen: width 100 on 80 columns gives 0,
        // not -20, and its left edge stays in view. Width 30 at x 70 is pulled back to 50.
        r.x = std::max(0, std::min(r.x, sw - r.w));
        r.y = std::max(0, std::min(r.y, sh - r.h));
        w->rect = r;
    }
    s.fullRedraw = true;
    Invalidate();
}

void RegisterBuiltinClasses() {
    System& s = Sys();
    // Old built-in entries go first, so a repeated call does not pile up duplicates. Classes the
    // program registered stay.
    s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                   [](const ClassInfo& c) { return c.builtin; }),
                    s.classes.end());
    auto add = [&](std::string_view name, WNDPROC proc, Kind kind) {
        s.classes.push_back(ClassInfo{std::string(name), proc, kind, true});
    };
    add("#Dialog", DialogWndProc, Kind::Dialog);
    add(WC_EDIT, EditWndProc, Kind::Edit);
    add(WC_LISTBOX, ListBoxWndProc, Kind::ListBox);
    add(WC_COMBOBOX, ComboBoxWndProc, Kind::ComboBox);
    add(WC_BUTTON, ButtonWndProc, Kind::Button);
    add(WC_STATIC, StaticWndProc, Kind::Static);
    add("#Help", HelpWndProc, Kind::Help);
}

// Creates a window with the class's procedure; for registered dialog classes
// the kind is Dialog.
HWND CreateWindowOfClass(std::string_view className, std::string_view text, DWORD style, Rect r,
                         HWND parent, int id, HINSTANCE instance, bool asDialog) {
    ClassInfo* c = FindClass(className);
    if (!c) return HWND{};
    auto w = std::make_unique<Window>();
    w->kind = asDialog ? Kind::Dialog : c->kind;
    w->className = c->name;
    w->proc = c->proc;
    // The window starts hidden, so WM_CREATE runs before it is seen. ShowWindow below sets the
    // bit; were it set already, ShowWindow would see no change and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->text = std::string(text);
    w->rect = r;
    w->id = id;
    w->instance = instance;
    // A child needs a living parent and fails here before a slot is used. For other windows the
    // same argument becomes the owner and may be 0.
    if (style & WS_CHILD) {
        if (!Get(parent)) return HWND{};
        w->parent = parent;
    } else {
        w->owner = parent;
    }
    if (!(style & WS_CHILD) && (style & WS_SYSMENU)) {
        w->sysMenu = {{"&Restore", SC_RESTORE, false}, {"&Move", SC_MOVE, false},
                      {"&Size", SC_SIZE, false},       {"Mi&nimize", SC_MINIMIZE, false},
                      {"Ma&ximize", SC_MAXIMIZE, false}, {"", 0, false},
                      {"&Close  Alt+F4", SC_CLOSE, true}, {"", 0, false},
                      {"S&witch To...", SC_TASKLIST, false}};
    }
    // The record has moved into the table, so from here on the window is reached through its
    // handle.
    HWND h = AllocateHandle(std::move(w));
    if (!h) return h;
    System& s = Sys();
    // The order of creation becomes the sibling order GetWindow walks. A top-level window enters
    // at the top of zOrder but is not active yet.
    if (style & WS_CHILD) {
        Get(parent)->children.push_back(h);
    } else {
        s.zOrder.push_back(h);
    }
    // A procedure refuses creation by answering -1; the window then goes through the normal
    // teardown, WM_DESTROY included.
    if (CallProc(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return HWND{};
    }
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}

}  // namespace wnd

using namespace wnd;

ATOM RegisterClass(const WNDCLASS& wc) {
    if (!wc.lpfnWndProc || wc.lpszClassName.empty()) return 0;
    for (const ClassInfo& c : Sys().classes) {
        if (lstrcmpi(c.name, wc.lpszClassName) == 0) return 0;
    }
    Sys().classes.push_back(ClassInfo{wc.lpszClassName, wc.lpfnWndProc, Kind::Plain, false});
    // With eight classes after the addition this gives 0xC008. FindClass and UnregisterClass go by
    // name, not by this value.
    return static_cast<ATOM>(0xC000 + Sys().classes.size());
}

// Built-in classes cannot be removed. Windows already made from the class carry on, as they hold
// their own copy of its name and procedure.
BOOL UnregisterClass(std::string_view className, HINSTANCE) {
    auto& cs = Sys().classes;
    auto it = std::find_if(cs.begin(), cs.end(), [&](const ClassInfo& c) {
        return !c.builtin && lstrcmpi(c.name, className) == 0;
    });
    if (it == cs.end()) return 0;
    cs.erase(it);
    return 1;
}

HWND CreateWindow(std::string_view className, std::string_view text, DWORD style, int x, int y,
                  int cx, int cy, HWND parent, int id, HINSTANCE instance) {
    return CreateWindowOfClass(className, text, style, Rect{x, y, cx, cy}, parent, id, instance,
                               false);
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }

// Goes from the outside in: owned popups, focus and activation, WM_DESTROY, children, then the
// record itself. Each step can run handlers that destroy this very window, hence the repeated
// lookups that end early with 1.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    System& s = Sys();
    if (s.droppedCombo && IsDescendant(hwnd, s.droppedCombo)) s.droppedCombo = HWND{};
    if (s.menuWindow == hwnd) s.menuWindow = HWND{};
    bool topLevel = !(w->style & WS_CHILD);
    HWND owner = w->owner;
    // Owned popups go first.
    if (topLevel) {
        // Collected first, since each destroyed popup removes itself from zOrder.
        std::vector<HWND> owned;
        for (HWND t : s.zOrder) {
            if (Window* o = Get(t); o && o->owner == hwnd) owned.push_back(t);
        }
        for (HWND t : owned) DestroyWindow(t);
    }
    if (!Get(hwnd)) return 1;
    DropFocusFrom(hwnd);
    if (topLevel) {
        // Hidden before the activation passes on, so it no longer counts as visible; the owner is
        // tried first.
        Get(hwnd)->style &= ~WS_VISIBLE;
        ActivateNext(hwnd, owner);
    }
    // Sent while the children still exist, so the procedure can still read its controls.
    CallProc(hwnd, WM_DESTROY, 0, 0);
    w = Get(hwnd);
    if (!w) return 1;
    // Works on a copy, because each child erases itself from the parent's list as it goes.
    std::vector<HWND> children = w->children;
    for (HWND c : children) DestroyWindow(c);
    w = Get(hwnd);
    if (!w) return 1;
    if (Window* p = Get(w->parent)) {
        auto& pc = p->children;
        pc.erase(std::remove(pc.begin(), pc.end(), hwnd), pc.end());
    }
    s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), hwnd), s.zOrder.end());
    if (s.active == hwnd) s.active = HWND{};
    if (s.helpWindow == hwnd) s.helpWindow = HWND{};
    std::uint32_t slot = hwnd.id & 0xFFFF;
    // Moving the record out empties the slot, so Get rejects the handle at once, while pointers
    // held up the stack stay valid until the graveyard is cleared. The slot can be reused right
    // away thanks to the generation.
    s.graveyard.push_back(std::move(s.slots[slot]));
    s.freeSlots.push_back(static_cast<std::uint16_t>(slot));
    FreeGraveyardIfIdle();
    Invalidate();
    return 1;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = cmdShow != SW_HIDE;
    // No change of visibility means no WM_SHOWWINDOW; showing a visible top-level window again
    // only activates it.
    if (show == was) {
        if (show && !(w->style & WS_CHILD) && Sys().active != hwnd && IsWindowEnabled(hwnd))
            Activate(hwnd);
        return was;
    }
    if (show) {
        w->style |= WS_VISIBLE;
    } else {
        w->style &= ~WS_VISIBLE;
        DropFocusFrom(hwnd);
    }
    CallProc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    w = Get(hwnd);
    if (w && !(w->style & WS_CHILD)) {
        // A disabled window is shown without becoming active.
        if (show && IsWindowEnabled(hwnd)) {
            Activate(hwnd);
        } else if (!show) {
            ActivateNext(hwnd, w->owner);
        }
    }
    Invalidate();
    return was;
}

// The climb ends at the top-level window: a hidden owner does not hide its popups. A parent that
// no longer exists gives 0.
BOOL IsWindowVisible(HWND hwnd) {
    for (Window* w = Get(hwnd); w; w = Get(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return 0;
        if (!(w->style & WS_CHILD)) return 1;
    }
    return 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        DropFocusFrom(hwnd);
        // An open drop-down inside the disabled window would otherwise stay open.
        if (Sys().droppedCombo && IsDescendant(hwnd, Sys().droppedCombo)) CloseDropDown(Sys().droppedCombo);
    }
    if (Get(hwnd)) CallProc(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    // A top-level window enabled again while no window is active (its modal
    // child or its progress window has gone) takes the keyboard back.
    if (enable && Get(hwnd) && !(Get(hwnd)->style & WS_CHILD) && !Get(Sys().active) && IsWindowVisible(hwnd))
        Activate(hwnd);
    Invalidate();
    return wasDisabled;
}

// Enabled itself and through its parents (an owner's state does not pass to
// the popups it owns).
BOOL IsWindowEnabled(HWND hwnd) {
    for (Window* w = Get(hwnd); w; w = Get(w->parent)) {
        if (w->style & WS_DISABLED) return 0;
        if (!(w->style & WS_CHILD)) return 1;
    }
    return 0;
}

// The handle is not used: the whole screen is marked and painted.
void UpdateWindow(HWND) {
    Invalidate();
    RepaintScreen();
}

void InvalidateWindow(HWND) { Invalidate(); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!Get(hwnd) || !rect) return 0;
    Rect r = ScreenRectOf(hwnd);
    *rect = RECT{r.x, r.y, r.Right(), r.Bottom()};
    return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!Get(hwnd) || !rect) return 0;
    Rect r = ClientRectOf(hwnd);
    *rect = RECT{0, 0, r.w, r.h};
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!Get(hwnd) || !point) return 0;
    Rect r = ClientRectOf(hwnd);
    // With the client corner at (13, 9), the screen cell (15, 10) becomes (2, 1). Points left of
    // or above the corner come out negative.
    point->x -= r.x;
    point->y -= r.y;
    return 1;
}

// Negative sizes become 0. The repaint argument has no effect; a repaint is always requested.
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL) {
    if (!Get(hwnd)) return 0;
    SetWindowRect(hwnd, Rect{x, y, std::max(0, cx), std::max(0, cy)});
    return 1;
}

int GetSystemMetrics(int index) {
    Screen* s = GetScreen();
    if (index == SM_CXSCREEN) return s ? s->Width() : 80;
    if (index == SM_CYSCREEN) return s ? s->Height() : 24;
    return 0;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = Get(hwnd);
    // The inequality is needed because IsDescendant counts a window as its own descendant.
    return w && (w->style & WS_CHILD) && parent != hwnd && IsDescendant(parent, hwnd);
}

HWND SetFocus(HWND hwnd) {
    System& s = Sys();
    HWND old = s.focus;
    if (!hwnd) {
        if (old) {
            s.focus = HWND{};
            SendMessage(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    Window* w = Get(hwnd);
    if (!w) return HWND{};
    HWND top = TopLevelOf(hwnd);
    // Remembered even when the focus is refused below; Activate tries this control when it next
    // brings the window up.
    if (Window* t = Get(top)) t->lastFocus = hwnd;
    if (!IsWindowVisible(top)) return old;  // taken up when the window is shown
    if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return old;
    if (hwnd == old) return old;
    // Done by hand instead of through Activate, which would call back into SetFocus.
    if (s.active != top) {
        s.active = top;
        auto it = std::find(s.zOrder.begin(), s.zOrder.end(), top);
        if (it != s.zOrder.end()) {
            s.zOrder.erase(it);
            s.zOrder.push_back(top);
        }
    }
    // Set before either message, so GetFocus names the new window while the old one handles
    // WM_KILLFOCUS.
    s.focus = hwnd;
    if (old && Get(old)) SendMessage(old, WM_KILLFOCUS, hwnd.id, 0);
    // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window; WM_SETFOCUS
    // must then not be sent.
    if (s.focus == hwnd && Get(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old.id, 0);
    Invalidate();
    return old;
}

// The stored handle is checked, so a destroyed window is reported as 0.
HWND GetFocus() { return Get(Sys().focus) ? Sys().focus : HWND{}; }
HWND GetActiveWindow() { return Get(Sys().active) ? Sys().active : HWND{}; }

HWND GetParent(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return HWND{};
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = Get(hwnd);
    if (!w) return HWND{};
    if (cmd == GW_CHILD) return w->children.empty() ? HWND{} : w->children.front();
    if (cmd != GW_HWNDNEXT) return HWND{};
    // Siblings come from the parent's child list, so a top-level window has no next one here.
    Window* p = Get(w->parent);
    if (!p) return HWND{};
    auto it = std::find(p->children.begin(), p->children.end(), hwnd);
    return (it == p->children.end() || it + 1 == p->children.end()) ? HWND{} : *(it + 1);
}

BOOL SetWindowText(HWND hwnd, std::string_view text) {
    if (!Get(hwnd)) return 0;
    // A string_view need not end in a zero, which WM_SETTEXT requires. The copy also keeps the
    // text alive if the view points into the window's own text.
    std::string copy(text);
    SendMessage(hwnd, WM_SETTEXT, 0, TextArg(copy.c_str()));
    return 1;
}

int GetWindowText(HWND hwnd, std::string& out, int maxCount) {
    out.clear();
    if (!Get(hwnd) || maxCount <= 0) return 0;
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), OutArg(out)));
}

std::string GetWindowText(HWND hwnd) {
    std::string out;
    int n = GetWindowTextLength(hwnd);
    // One more than the length, for the terminator that WM_GETTEXT counts: a text of 5 bytes asks
    // for 6.
    GetWindowText(hwnd, out, n + 1);
    return out;
}

int WrappedLineCount(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? static_cast<int>(WrapText(Metrics(), w->text, w->rect.w).size()) : 0;
}

int TextLineHeight() { return Metrics().LineHeight(); }

// Asks the window's procedure, so a replaced procedure can give its own answer.
int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

WNDPROC SetWindowLong(HWND hwnd, int index, WNDPROC proc) {
    Window* w = Get(hwnd);
    // A null procedure is refused, so a window cannot lose the one it has.
    if (!w || index != GWL_WNDPROC || !proc) return nullptr;
    WNDPROC old = w->proc;
    w->proc = proc;
    return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? w->proc : nullptr;
}

// Calls proc directly. Going through CallProc would pick the window's current procedure, and a
// replacement passing a message on would call itself without end.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc || !Get(hwnd)) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

std::uintptr_t GetWindowWord(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return GetParent(hwnd).id;
    // Cut to 16 bits like the id in WM_COMMAND, so the two compare equal.
    case GWW_ID: return static_cast<std::uint16_t>(w->id);
    default: return 0;
    }
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT:
        w->text = std::string(ParamText(lParam));
        Invalidate();
        return 1;
    case WM_GETTEXT: return CopyTextOut(w->text, lParam, wParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
        if (Device* d = reinterpret_cast<Device*>(wParam))
            d->FillRect(Rect{0, 0, d->Width(), d->Height()}, CellRole::Window);
        return 0;
    }
    case WM_SYSKEYDOWN: {
        // The key may arrive at a control, but the system menu belongs to its top-level window.
        // Alt+F4 thus runs through SC_CLOSE and WM_CLOSE to DestroyWindow, unless a procedure on
        // the way handles it.
        HWND top = TopLevelOf(hwnd);
        Window* t = Get(top);
        if (t && (t->style & WS_SYSMENU)) {
            if (wParam == static_cast<WPARAM>(VK_F4)) {
                SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            } else if (wParam == static_cast<WPARAM>(VK_SPACE)) {
                SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
            }
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits are ignored, so 0xF061 still counts as SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_KEYMENU: OpenSystemMenu(TopLevelOf(hwnd)); return 0;
        default: return 0;
        }
    // Closing destroys by default; a window that wants to ask first or stay open must handle
    // WM_CLOSE itself.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: Invalidate(); return 0;
    default: return 0;
    }
}

// Knows only the three modifiers and answers 0 for other keys. Test the result with < 0.
short GetKeyState(int vk) {
    unsigned m = Sys().currentMods;
    bool down = (vk == VK_SHIFT && (m & MOD_SHIFT)) || (vk == VK_CONTROL && (m & MOD_CTRL)) ||
                (vk == VK_MENU && (m & MOD_ALT));
    return down ? static_cast<short>(-128) : 0;
}

}  // namespace brivox
