// SPDX-License-Identifier: MIT
// The dialog program on the desktop: SDL2 under the window layer's Screen
// and InputSource. Every top-level window is a window of its own, painted in
// pixels through the pixel device and decorated by the window manager.
#include "desktop/desktop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "desktop/cell_font.h"
#include "desktop/desktop_control.h"
#include "desktop/wm_hints.h"
#include "desktop/x_wait.h"
#include "desktop/desktop_input.h"
#include "desktop/look.h"
#include "desktop/pixel_device.h"
#include "desktop/ui_font.h"
#include "window/screen.h"
#include "window/window.h"

namespace brivox {
namespace {

using desktop::CellFont;
using desktop::PixelDevice;
using desktop::Theme;
using desktop::UiFont;

// The user's scale: BRIVOX_SCALE, else GDK_SCALE (set on high-density X11
// desktops), else the X resource Xft.dpi over 96; fractions allowed.
double UserScale() {
    return desktop::ChooseScale(std::getenv("BRIVOX_SCALE"), std::getenv("GDK_SCALE"), desktop::XftDpi());
}

// The desktop's clipboard, through SDL.
class SdlClipboard : public Clipboard {
public:
    void SetText(std::string_view utf8) override { SDL_SetClipboardText(std::string(utf8).c_str()); }
    std::string Text() override {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
};

void WriteAtomically(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
}

// A surface as a binary PPM image.
std::string PixelsOf(SDL_Surface* surface) {
    std::string out = "P6\n" + std::to_string(surface->w) + " " + std::to_string(surface->h) + "\n255\n";
    out.reserve(out.size() + static_cast<std::size_t>(surface->w) * surface->h * 3);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            Uint32 px = 0;
            std::memcpy(&px, row + x * surface->format->BytesPerPixel,
                        std::min<std::size_t>(sizeof px, surface->format->BytesPerPixel));
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(px, surface->format, &r, &g, &b);
            out += static_cast<char>(r);
            out += static_cast<char>(g);
            out += static_cast<char>(b);
        }
    }
    SDL_UnlockSurface(surface);
    return out;
}

// ---- The windows ------------------------------------------------------------------
// One top-level window of the window layer as a window of the desktop.
struct HostedWindow {
    SDL_Window* window = nullptr;
    TopLevelView view;
    std::unique_ptr<PixelDevice> device;  // while it is painted
    int userW = 0, userH = 0;             // the size the user last gave it (resizable windows)
};

// Shows each top-level window of the window layer as a window of its own,
// painted in pixels through the pixel device. Window units are pixels; the
// screen is the desktop's usable area.
class DesktopHost : public Screen, public WindowHost {
public:
    DesktopHost(std::unique_ptr<UiFont> font, const Theme& theme, int lineWidth, SDL_Surface* icon)
        : font_(std::move(font)), theme_(&theme), line_(lineWidth), icon_(icon),
          measure_(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888)),
          metrics_(measure_, *font_, theme, lineWidth) {
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        width_ = usable.w;
        height_ = usable.h;
    }
    ~DesktopHost() override {
        for (auto& [id, w] : windows_) Destroy(w.window);
        if (measure_) SDL_FreeSurface(measure_);
        if (icon_) SDL_FreeSurface(icon_);
    }

    // ---- Screen: no cells go to this display.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Write(int, int, std::span<const Cell>) override {}
    void SetCursor(int, int, bool) override {}
    void Flush() override {}
    void Beep() override {
        if (SDL_Window* w = ActiveWindow()) SDL_FlashWindow(w, SDL_FLASH_BRIEFLY);
    }
    Clipboard* GetClipboard() override { return &clipboard_; }
    const Device* Metrics() const override { return &metrics_; }
    WindowHost* Host() override { return this; }

    // ---- WindowHost
    void Arrange(std::span<const TopLevelView> views) override {
        CloseUnlisted(views);
        for (const TopLevelView& view : views) Place(view);
    }

    Device* BeginPaint(std::uint32_t id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(it->second.window);
        if (!surface) return nullptr;
        it->second.device = std::make_unique<PixelDevice>(surface, *font_, *theme_, line_);
        return it->second.device.get();
    }

    void EndPaint(std::uint32_t id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.device.reset();
        SDL_UpdateWindowSurface(it->second.window);
    }

    // ---- For the input
    // The window layer's window of an SDL window, 0 for none of ours.
    std::uint32_t IdOf(Uint32 sdlId) const {
        for (const auto& [id, w] : windows_)
            if (SDL_GetWindowID(w.window) == sdlId) return id;
        return 0;
    }

    // Where a window's client area starts on the screen. On X, SDL keeps
    // the client area's own position (translated to the root window as the
    // window manager reports moves), inside any frame round it: adding the
    // frame's borders again put every point a title bar too low.
    static std::pair<int, int> ClientOrigin(SDL_Window* window) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        return {x, y};
    }

    // The window at a point of the screen and the point in its client
    // area, topmost first; 0 for none.
    std::uint32_t WindowAt(int& x, int& y) const {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            auto found = windows_.find(*it);
            if (found == windows_.end()) continue;
            auto [wx, wy] = ClientOrigin(found->second.window);
            int ww = 0, wh = 0;
            SDL_GetWindowSize(found->second.window, &ww, &wh);
            if (Rect{wx, wy, ww, wh}.Contains(x, y)) {
                x -= wx;
                y -= wy;
                return *it;
            }
        }
        return 0;
    }

    // The descriptor of the X connection, -1 when the windows are not on X
    // (or there are none).
    int XConnection() const {
        return windows_.empty() ? -1 : desktop::XConnectionOf(windows_.begin()->second.window);
    }

    // The user resized the window to w by h (its frame, in the window
    // manager).
    void Resized(std::uint32_t id, int w, int h) {
        if (auto it = windows_.find(id); it != windows_.end()) {
            it->second.userW = w;
            it->second.userH = h;
        }
    }

    // The window was uncovered: its surface shown again.
    void Expose(std::uint32_t id) {
        if (auto it = windows_.find(id); it != windows_.end()) SDL_UpdateWindowSurface(it->second.window);
    }

    // For tests (see desktop_control.h): each window's pixels to
    // PATH-ID.ppm, and PATH.txt listing the windows (by their own text, then
    // the title shown where it differs), their controls and a tip showing.
    void Dump(const std::string& path) const {
        const DialogBase base = desktop::BaseOf(*font_);
        std::string text = "base " + std::to_string(base.charWidth) + " " + std::to_string(base.charHeight) + "\n";
        for (std::uint32_t id : order_) {
            auto it = windows_.find(id);
            if (it == windows_.end()) continue;
            SDL_Surface* surface = SDL_GetWindowSurface(it->second.window);
            if (!surface) continue;
            WriteAtomically(path + "-" + std::to_string(id) + ".ppm", PixelsOf(surface));
            auto [x, y] = ClientOrigin(it->second.window);
            const TopLevelView& v = it->second.view;
            text += "window " + std::to_string(id) + " " + std::to_string(v.owner) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(surface->w) + " " + std::to_string(surface->h) + " " +
                    (v.active ? "active" : "-") + " " + GetWindowText(HWND{id}) + "\n";
            if (v.title != GetWindowText(HWND{id})) text += "title " + v.title + "\n";
            ListControls(HWND{id}, v.rect, text);
            RECT tip{};
            if (std::string shown; GetShownTip(HWND{id}, &tip, &shown))
                text += "tip " + std::to_string(tip.left - v.rect.x) + " " + std::to_string(tip.top - v.rect.y) + " " +
                        std::to_string(tip.right - tip.left) + " " + std::to_string(tip.bottom - tip.top) + " " +
                        shown + "\n";
        }
        WriteAtomically(path + ".txt", text);
    }

private:
    // Every control below `parent`: "control ID PARENT X Y W H TEXT", its
    // place in its top-level window's client area.
    static void ListControls(HWND parent, Rect client, std::string& text) {
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(c, &r);
            text += "control " + std::to_string(GetDlgCtrlID(c)) + " " + std::to_string(parent.id) + " " +
                    std::to_string(r.left - client.x) + " " + std::to_string(r.top - client.y) + " " +
                    std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " " +
                    (IsWindowVisible(c) ? "" : "(hidden) ") +
                    (SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "(checked) " : "") +
                    (IsWindowEnabled(c) ? "" : "(disabled) ") + GetWindowText(c) + "\n";
            ListEntries(c, text);
            ListControls(c, client, text);
        }
    }

    // A list box's state after its control line: "list TOP COUNT", then
    // "selected TEXT" for each selected entry.
    static void ListEntries(HWND c, std::string& text) {
        const LRESULT count = SendMessage(c, LB_GETCOUNT, 0, 0);
        if (count <= 0) return;
        text += "list " + std::to_string(SendMessage(c, LB_GETTOPINDEX, 0, 0)) + " " + std::to_string(count) + "\n";
        const LRESULT current = SendMessage(c, LB_GETCURSEL, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT marked = SendMessage(c, LB_GETSEL, static_cast<WPARAM>(i), 0);
            if (marked <= 0 && i != current) continue;
            std::string entry;
            SendMessage(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&entry));
            text += "selected " + entry + "\n";
        }
    }

    // X errors on the window are harmless from now on: a request of a
    // library may still name it.
    static void Destroy(SDL_Window* window) {
        desktop::NoteClosingWindow(window);
        SDL_DestroyWindow(window);
    }

    SDL_Window* ActiveWindow() const {
        for (const auto& [id, w] : windows_)
            if (w.view.active) return w.window;
        return nullptr;
    }

    void CloseUnlisted(std::span<const TopLevelView> views) {
        order_.clear();
        for (const TopLevelView& v : views) order_.push_back(v.id);
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (std::find(order_.begin(), order_.end(), it->first) != order_.end()) {
                ++it;
                continue;
            }
            Destroy(it->second.window);
            it = windows_.erase(it);
        }
    }

    // A window shown as the window layer has it: opened where it is new,
    // retitled, resized, raised when it becomes the active one.
    void Place(const TopLevelView& view) {
        auto it = windows_.find(view.id);
        if (it == windows_.end()) {
            Open(view);
            return;
        }
        HostedWindow& w = it->second;
        if (w.view.title != view.title) desktop::SetTitle(w.window, view.title);
        // A size the user gave the window is not given back to it: the
        // frame may be larger again already.
        const bool fromUser = view.rect.w == w.userW && view.rect.h == w.userH;
        if ((w.view.rect.w != view.rect.w || w.view.rect.h != view.rect.h) && !fromUser)
            SDL_SetWindowSize(w.window, std::max(1, view.rect.w), std::max(1, view.rect.h));
        if (view.active && !w.view.active) {
            SDL_RaiseWindow(w.window);
            // A window that is active again (the owner of a dialog just
            // closed) takes the keyboard: without a window manager the
            // focus would stay with the window that is gone, on nothing.
            desktop::FocusWithoutManager(w.window);
        }
        w.view = view;
    }

    void Open(const TopLevelView& view) {
        const HostedWindow* owner = nullptr;
        if (auto it = windows_.find(view.owner); it != windows_.end()) owner = &it->second;
        // An owned window keeps the place the window layer gave it
        // relative to its owner (dialogs centred over it); the first window
        // is centred on the screen.
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        if (owner) {
            SDL_GetWindowPosition(owner->window, &x, &y);
            x += view.rect.x - owner->view.rect.x;
            y += view.rect.y - owner->view.rect.y;
        }
        // Owned windows are dialogs to the window manager, kept with their
        // owner.
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, owner ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
        SDL_Window* window =
            SDL_CreateWindow(view.title.c_str(), x, y, std::max(1, view.rect.w), std::max(1, view.rect.h),
                             SDL_WINDOW_HIDDEN | (view.resizable ? SDL_WINDOW_RESIZABLE : 0));
        if (!window) return;
        desktop::NoteOpenedWindow(window);
        desktop::SetTitle(window, view.title);
        if (icon_) SDL_SetWindowIcon(window, icon_);
        if (view.resizable) {
            // Down to a quarter of its first size, not to nothing.
            SDL_SetWindowMinimumSize(window, std::max(1, view.rect.w / 4), std::max(1, view.rect.h / 4));
        } else {
            // Windows of a fixed size: no maximise button; only the main
            // window, which has no owner, can be minimised.
            desktop::OfferFixedSizeFunctions(window, owner == nullptr);
        }
        // Transient for its owner: the window manager keeps it above the
        // owner and decorates it as a dialog.
        if (owner) SDL_SetWindowModalFor(window, owner->window);
        // A second instance's main window opens down and to the right of
        // the first one's (cascaded), not on top of it.
        if (!owner) {
            if (const int others = desktop::OtherInstances(window, view.title.c_str()) % 8) {
                const int step = 2 * metrics_.LineHeight();
                SDL_Rect usable{0, 0, width_, height_};
                SDL_GetDisplayUsableBounds(0, &usable);
                SDL_SetWindowPosition(window, usable.x + (usable.w - view.rect.w) / 2 + others * step,
                                      usable.y + (usable.h - view.rect.h) / 2 + others * step);
            }
        }
        windows_[view.id] = HostedWindow{window, view, nullptr};
        SDL_ShowWindow(window);
        if (view.active) SDL_RaiseWindow(window);
    }

    std::unique_ptr<UiFont> font_;
    const Theme* theme_;
    int line_;
    SDL_Surface* icon_;
    SDL_Surface* measure_;  // the measuring device's 1 x 1 surface
    PixelDevice metrics_;
    int width_ = 0, height_ = 0;
    SdlClipboard clipboard_;
    std::map<std::uint32_t, HostedWindow> windows_;
    std::vector<std::uint32_t> order_;  // as last arranged, bottom first
};

// ---- Module state -------------------------------------------------------------------
struct DesktopState {
    bool running = false;
    DesktopHost* host = nullptr;  // owned by the window system
    Uint32 controlType = 0;       // requests of the test control file
    Uint32 wakeType = 0;          // another thread handed the window thread work
};
DesktopState state;

// ---- Input ----------------------------------------------------------------------------
class DesktopInput : public InputSource {
public:
    std::optional<InputEvent> Poll() override {
        SDL_Event e;
        while (pending_.empty() && SDL_PollEvent(&e)) Handle(e);
        if (pending_.empty()) TakeRest();
        return Take();
    }

    // Sleeps until an event comes: nothing runs while the user does
    // nothing. On X the sleep is poll() on the X connection and the wake-up
    // pipe (see x_wait.h), after SDL has read everything the connection
    // holds; elsewhere SDL's own event wait.
    std::optional<InputEvent> Wait() override {
        while (pending_.empty()) {
            if (!dumpPath_.empty()) {
                if (state.host) state.host->Dump(dumpPath_);
                dumpPath_.clear();
            }
            if (TakeRest()) break;
            SDL_Event e;
            const int xfd = state.host ? state.host->XConnection() : -1;
            const int sleepMs = rest_.SleepMs(NowMs());
            if (xfd < 0) {
                if (sleepMs >= 0) {
                    if (SDL_WaitEventTimeout(&e, sleepMs)) Handle(e);  // 0: the pointer's rest is due
                } else if (SDL_WaitEvent(&e)) {
                    Handle(e);
                } else {
                    return std::nullopt;  // the event queue failed: nothing will come
                }
                continue;
            }
            SDL_PumpEvents();
            const int got = SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (got < 0) return std::nullopt;
            if (got > 0) {
                Handle(e);
            } else if (!desktop::SleepOnX(xfd, sleepMs)) {
                return std::nullopt;
            }
        }
        return Take();
    }

    // SDL's queue takes events from any thread; PushEvent also wakes the
    // display's wait on X, which never sleeps in SDL's own.
    void WakeFromThread() override {
        if (state.wakeType == 0) return;
        SDL_Event e{};
        e.type = state.wakeType;
        desktop::PushEvent(e);
    }

private:
    std::optional<InputEvent> Take() {
        if (pending_.empty()) return std::nullopt;
        InputEvent ev = pending_.front();
        pending_.pop_front();
        return ev;
    }

    void Push(InputEvent ev) { pending_.push_back(ev); }

    static long NowMs() {
        using namespace std::chrono;
        return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    // The pointer's rest, once it is due.
    bool TakeRest() {
        std::optional<InputEvent> ev = rest_.Take(NowMs());
        if (ev) Push(*ev);
        return ev.has_value();
    }

    void Handle(const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL) rest_.Cancel();
        switch (e.type) {
        case SDL_KEYDOWN:
            mods_ = e.key.keysym.mod;
            if (auto ev = desktop::TranslateKeyDown(e.key.keysym.sym, e.key.keysym.mod)) Push(*ev);
            break;
        case SDL_KEYUP: mods_ = e.key.keysym.mod; break;
        case SDL_TEXTINPUT:
            for (const InputEvent& ev : desktop::TranslateText(e.text.text, mods_)) Push(ev);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: HandleButton(e.button); break;
        case SDL_MOUSEMOTION: HandleMotion(e.motion); break;
        case SDL_MOUSEWHEEL: HandleWheel(e.wheel); break;
        case SDL_WINDOWEVENT: HandleWindow(e.window); break;
        case SDL_DROPFILE: HandleDrop(e.drop); break;
        default:
            if (state.wakeType != 0 && e.type == state.wakeType) {
                InputEvent wake;
                wake.kind = InputKind::Wake;
                Push(wake);
            }
            if (state.controlType != 0 && e.type == state.controlType) HandleRequest(e.user);
            break;
        }
    }

    // The window layer's window and the point in it: from the SDL window the
    // event came from, or, for the test control's events (window 0), from
    // the point on the screen.
    std::uint32_t Locate(Uint32 sdlId, int& x, int& y) const {
        if (!state.host) return 0;
        if (sdlId == 0) return state.host->WindowAt(x, y);
        return state.host->IdOf(sdlId);
    }

    void HandleButton(const SDL_MouseButtonEvent& b) {
        if (b.button != SDL_BUTTON_LEFT) return;
        int x = b.x, y = b.y;
        const std::uint32_t id = Locate(b.windowID, x, y);
        if (id == 0) return;
        InputEvent ev = desktop::MouseButton(b.type == SDL_MOUSEBUTTONDOWN, b.clicks, x, y);
        ev.mods = desktop::ModsOf(mods_);
        ev.window = id;
        Push(ev);
    }

    // Moves with the button held drag; others light up what is under the
    // pointer. Only the last of a burst of moves counts.
    void HandleMotion(const SDL_MouseMotionEvent& m) {
        int x = m.x, y = m.y;
        const std::uint32_t id = Locate(m.windowID, x, y);
        if (id == 0) return;
        InputEvent ev;
        ev.kind = InputKind::MouseMove;
        ev.x = x;
        ev.y = y;
        ev.window = id;
        rest_.Moved(id, x, y, (m.state & SDL_BUTTON_LMASK) != 0, NowMs());
        if (!pending_.empty() && pending_.back().kind == InputKind::MouseMove && pending_.back().window == id) {
            pending_.back() = ev;
        } else {
            Push(ev);
        }
    }

    void HandleWheel(const SDL_MouseWheelEvent& w) {
        if (w.y == 0) return;
        int x = w.mouseX, y = w.mouseY;
        const std::uint32_t id = Locate(w.windowID, x, y);
        if (id == 0) return;
        int notches = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
        InputEvent ev;
        ev.kind = notches > 0 ? InputKind::WheelUp : InputKind::WheelDown;
        ev.x = x;
        ev.y = y;
        ev.window = id;
        for (int i = 0; i < std::min(std::abs(notches), 10); ++i) Push(ev);
    }

    void HandleWindow(const SDL_WindowEvent& w) {
        int x = w.data1, y = w.data2;
        const std::uint32_t id = Locate(w.windowID, x, y);
        switch (w.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            if (state.host) state.host->Expose(id);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A resizable window resized in the window manager: the window
            // layer takes the new size.
            if (id == 0 || !state.host) break;
            state.host->Resized(id, w.data1, w.data2);
            InputEvent ev;
            ev.kind = InputKind::Resize;
            ev.window = id;
            ev.x = w.data1;
            ev.y = w.data2;
            Push(ev);
            break;
        }
        case SDL_WINDOWEVENT_CLOSE: {
            // The window manager's close button: Close from that window's
            // system menu.
            InputEvent ev;
            ev.kind = InputKind::Close;
            ev.window = id;
            if (id != 0) Push(ev);
            break;
        }
        case SDL_WINDOWEVENT_LEAVE: {
            // Nothing is under the pointer any more.
            rest_.Cancel();
            InputEvent ev;
            ev.kind = InputKind::MouseMove;
            ev.x = ev.y = -1;
            ev.window = id;
            if (id != 0) Push(ev);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: mods_ = 0; break;
        default: break;
        }
    }

    // A file or folder dropped from a file manager (XDND), for the window
    // it was dropped on.
    void HandleDrop(const SDL_DropEvent& d) {
        std::unique_ptr<char, decltype(&SDL_free)> file(d.file, SDL_free);
        const std::uint32_t id = state.host ? state.host->IdOf(d.windowID) : 0;
        if (!file || id == 0) return;
        InputEvent ev;
        ev.kind = InputKind::Drop;
        ev.window = id;
        ev.text = file.get();
        Push(ev);
    }

    void HandleRequest(const SDL_UserEvent& u) {
        std::unique_ptr<std::string> data(static_cast<std::string*>(u.data1));
        if (u.code == desktop::kControlDump) {
            dumpPath_ = *data;
        } else if (u.code == desktop::kControlDrop) {
            std::istringstream in(*data);
            int x = 0, y = 0;
            std::string path;
            in >> x >> y;
            std::getline(in >> std::ws, path);
            InputEvent ev;
            ev.kind = InputKind::Drop;
            ev.window = Locate(0, x, y);
            ev.text = path;
            if (ev.window != 0) Push(ev);
        }
    }

    std::deque<InputEvent> pending_;
    desktop::RestTimer rest_;
    Uint16 mods_ = 0;       // the modifiers held, as the last key event left them
    std::string dumpPath_;  // frames to save once everything before it is drawn
};

// ---- Starting -----------------------------------------------------------------------
void SetHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM end the program
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Brivox");
    // A click that activates a window also acts on it, as in other programs.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Windows are painted in memory and go to the display through the
    // system's own shared-memory images: no GPU renderer, which would cost
    // several times the memory of the whole program.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only a desktop session will do: without one SDL would fall back to a
    // console or an invisible screen and the program would wait unseen.
    // SDL_VIDEODRIVER, when set, still chooses.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

void EndSdl() {
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
    state.running = false;
}

// The program's icon drawn from its icon resource, in a monospace font.
SDL_Surface* DrawWindowIcon(std::span<const std::string_view> iconRows, int scale) {
    auto font = CellFont::Open(16 * scale, scale);
    return font ? (*font)->DrawIcon(iconRows) : nullptr;
}

}  // namespace

DesktopSession::~DesktopSession() {
    ShutdownWindowSystem();
    state.host = nullptr;
    EndSdl();
}

// Each window takes the size of its dialog: no grid to keep to a size.
void DesktopSession::SetMinimumSize(int, int) {}

Result<std::unique_ptr<DesktopSession>> StartDesktop(std::span<const std::string_view> iconRows) {
    if (state.running) return Error{"the window is open already"};
    SetHints();
    desktop::InstallXErrorHandler();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Error{std::string("cannot open a window: ") + SDL_GetError()};
    state.running = true;
    if (TTF_Init() != 0) {
        std::string why = TTF_GetError();
        EndSdl();
        return Error{"cannot start the font renderer: " + why};
    }
    const double scale = UserScale();
    auto font = UiFont::Open(desktop::DialogFontPixels(scale));
    if (!font) {
        EndSdl();
        return Error{font.error()};
    }
    const Theme& theme = desktop::ChooseTheme(std::getenv("BRIVOX_THEME"), std::getenv("GTK_THEME"));
    const int line = std::max(1, static_cast<int>(std::lround(scale)));
    auto host = std::make_unique<DesktopHost>(std::move(*font), theme, line, DrawWindowIcon(iconRows, line));
    state.host = host.get();
    SDL_StartTextInput();
    if (const Uint32 wake = SDL_RegisterEvents(1); wake != static_cast<Uint32>(-1)) state.wakeType = wake;
    if (const char* control = std::getenv("BRIVOX_DESKTOP_CONTROL"); control && *control) {
        state.controlType = desktop::RegisterControlEvents();
        if (state.controlType != 0) desktop::StartControl(control, state.controlType);
    }
    InitWindowSystem(std::move(host), std::make_unique<DesktopInput>());
    return std::unique_ptr<DesktopSession>(new DesktopSession());
}

}  // namespace brivox
