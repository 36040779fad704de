// SPDX-License-Identifier: MIT
// The dialog program in a desktop window: SDL2 under the window layer's
// Screen and InputSource. The window layer's cells are drawn straight into
// the window's surface, and only the cells that changed are sent on.
#include "desktop/desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/cell_font.h"
#include "desktop/desktop_control.h"
#include "desktop/desktop_input.h"
#include "desktop/look.h"
#include "window/screen.h"
#include "window/window.h"

namespace brivox {
namespace {

using desktop::CellFont;

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;
constexpr Uint32 kBlinkMs = 530;          // caret shown, then hidden, this long each
constexpr Uint32 kBlinkForMs = 10'000;    // after this long without input it stays shown

// The user's scale: BRIVOX_SCALE, else GDK_SCALE (set on high-density X11
// desktops), else the X resource Xft.dpi over 96; fractions allowed.
double UserScale() {
    return desktop::ChooseScale(std::getenv("BRIVOX_SCALE"), std::getenv("GDK_SCALE"), desktop::XftDpi());
}

// The font size, in pixels at scale 1, that lets the usual grid fill at most
// most of the screen (a monospace cell is about 0.6 x 1.2 of the size).
int FittingFontSize(double scale) {
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    int size = 16;
    while (size > 8 && (kDefaultColumns * size * 0.6 * scale > usable.w * 0.95 ||
                        (kDefaultRows + 1) * size * 1.2 * scale > usable.h * 0.9))
        --size;
    return size;
}

// ---- The screen -----------------------------------------------------------------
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

class DesktopScreen : public Screen {
public:
    DesktopScreen(SDL_Window* window, std::unique_ptr<CellFont> font, int pixelRatio)
        : window_(window), font_(std::move(font)), ratio_(pixelRatio) {
        UpdateSize();
    }

    int Width() const override { return shadow_.Width(); }
    int Height() const override { return shadow_.Height(); }

    void Write(int x, int y, std::span<const Cell> cells) override {
        if (y < 0 || y >= Height() || !surface_) return;
        int first = -1, last = -1;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int cx = x + static_cast<int>(i);
            if (cx < 0 || cx >= Width()) continue;
            shadow_.At(cx, y) = cells[i];
            font_->DrawCell(surface_, cx, y, cells[i]);
            if (first < 0) first = cx;
            last = cx;
        }
        if (first >= 0) MarkCells(first, y, last - first + 1, 1);
        if (caretDrawn_ && caretY_ == y && caretX_ >= first && caretX_ <= last) caretDrawn_ = false;
    }

    void SetCursor(int x, int y, bool visible) override {
        wantX_ = x;
        wantY_ = y;
        wantVisible_ = visible;
    }

    void Flush() override {
        HideCaret();
        caretX_ = wantX_;
        caretY_ = wantY_;
        caretOn_ = wantVisible_ && caretX_ >= 0 && caretY_ >= 0 && caretX_ < Width() && caretY_ < Height() &&
                   InEdit(shadow_.At(caretX_, caretY_));
        RestartBlink();
        if (caretOn_) ShowCaret();
        Present();
    }

    void Beep() override { SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY); }

    Clipboard* GetClipboard() override { return &clipboard_; }

    // The window changed size: a new surface and grid, blank until the window
    // layer has drawn everything again.
    void UpdateSize() {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return;
        shadow_.Resize(surface_->w / font_->CellWidth(), surface_->h / font_->CellHeight());
        shadow_.Fill(Cell{});
        SDL_FillRect(surface_, nullptr, DesktopColour());
        caretDrawn_ = false;
        dirty_.clear();
        wholeDirty_ = true;
    }

    // The window was uncovered: everything shown again from the grid.
    void RedrawAll() {
        if (!surface_) return;
        SDL_FillRect(surface_, nullptr, DesktopColour());
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x) font_->DrawCell(surface_, x, y, shadow_.At(x, y));
        caretDrawn_ = false;
        if (caretOn_ && caretShown_) ShowCaret();
        wholeDirty_ = true;
        Present();
    }

    // Input arrived: the caret shows and blinks again from the start.
    void KeepCaretOn() {
        RestartBlink();
        if (caretOn_ && !caretDrawn_) {
            ShowCaret();
            Present();
        }
    }

    // Milliseconds until the caret next changes, or -1 when it will not.
    int BlinkTimeout() const {
        if (!caretOn_) return -1;
        const Uint32 now = SDL_GetTicks();
        if (now - blinkStart_ >= kBlinkForMs) return caretShown_ ? -1 : 0;
        const Uint32 elapsed = now - lastToggle_;
        return elapsed >= kBlinkMs ? 0 : static_cast<int>(kBlinkMs - elapsed);
    }

    void Blink() {
        if (!caretOn_) return;
        lastToggle_ = SDL_GetTicks();
        caretShown_ = !caretShown_ || lastToggle_ - blinkStart_ >= kBlinkForMs;
        if (caretShown_) {
            ShowCaret();
        } else {
            HideCaret();
        }
        Present();
    }

    // A window position in points as a cell.
    std::pair<int, int> CellAt(int x, int y) const {
        return {x * ratio_ / font_->CellWidth(), y * ratio_ / font_->CellHeight()};
    }

    // The frame as the test control file asks for it (see desktop_control.h).
    void Dump(const std::string& path) const {
        if (!surface_) return;
        WriteAtomically(path + ".ppm", Pixels());
        std::string text = std::to_string(Width()) + " " + std::to_string(Height()) + " " +
                           std::to_string(font_->CellWidth()) + " " + std::to_string(font_->CellHeight()) + "\n";
        for (int y = 0; y < Height(); ++y) text += shadow_.RowText(y) + "\n";
        for (int y = 0; y < Height(); ++y) {
            for (const Cell& c : shadow_.Row(y)) text += static_cast<char>('a' + static_cast<int>(c.role));
            text += '\n';
        }
        WriteAtomically(path + ".txt", text);
    }

    const CellFont& Font() const { return *font_; }

private:
    Uint32 DesktopColour() const {
        desktop::Rgb c = desktop::BackgroundOf(CellRole::Desktop);
        return SDL_MapRGB(surface_->format, c.r, c.g, c.b);
    }

    // The caret is drawn in edits only; a focused button or list shows its
    // focus by its colours.
    static bool InEdit(const Cell& cell) {
        return cell.role == CellRole::Field;
    }

    void MarkCells(int x, int y, int w, int h) {
        dirty_.push_back(SDL_Rect{x * font_->CellWidth(), y * font_->CellHeight(), w * font_->CellWidth(),
                                  h * font_->CellHeight()});
    }

    void RestartBlink() {
        blinkStart_ = lastToggle_ = SDL_GetTicks();
        caretShown_ = true;
    }

    void ShowCaret() {
        if (!surface_ || !caretOn_) return;
        font_->DrawCaret(surface_, caretX_, caretY_, shadow_.At(caretX_, caretY_));
        caretDrawn_ = true;
        MarkCells(caretX_, caretY_, 1, 1);
    }

    void HideCaret() {
        if (!surface_ || !caretDrawn_) return;
        if (caretX_ < Width() && caretY_ < Height()) {
            font_->DrawCell(surface_, caretX_, caretY_, shadow_.At(caretX_, caretY_));
            MarkCells(caretX_, caretY_, 1, 1);
        }
        caretDrawn_ = false;
    }

    // Sends the changed parts of the surface to the window.
    void Present() {
        if (!surface_) return;
        if (wholeDirty_ || dirty_.size() > 256) {
            SDL_UpdateWindowSurface(window_);
        } else if (!dirty_.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, dirty_.data(), static_cast<int>(dirty_.size()));
        }
        dirty_.clear();
        wholeDirty_ = false;
    }

    std::string Pixels() const {
        std::string out = "P6\n" + std::to_string(surface_->w) + " " + std::to_string(surface_->h) + "\n255\n";
        out.reserve(out.size() + static_cast<std::size_t>(surface_->w) * surface_->h * 3);
        SDL_LockSurface(surface_);
        for (int y = 0; y < surface_->h; ++y) {
            const auto* row = static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
            for (int x = 0; x < surface_->w; ++x) {
                Uint32 px = 0;
                std::memcpy(&px, row + x * surface_->format->BytesPerPixel,
                            std::min<std::size_t>(sizeof px, surface_->format->BytesPerPixel));
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(px, surface_->format, &r, &g, &b);
                out += static_cast<char>(r);
                out += static_cast<char>(g);
                out += static_cast<char>(b);
            }
        }
        SDL_UnlockSurface(surface_);
        return out;
    }

    static void WriteAtomically(const std::string& path, const std::string& bytes) {
        const std::string temp = path + ".part";
        {
            std::ofstream out(temp, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
    }

    SDL_Window* window_;
    SdlClipboard clipboard_;
    std::unique_ptr<CellFont> font_;
    int ratio_;  // window pixels per point
    SDL_Surface* surface_ = nullptr;
    CellGrid shadow_;  // what the window layer last sent
    std::vector<SDL_Rect> dirty_;
    bool wholeDirty_ = true;
    int wantX_ = 0, wantY_ = 0;
    bool wantVisible_ = false;
    int caretX_ = 0, caretY_ = 0;
    bool caretOn_ = false;     // an edit wants the caret
    bool caretShown_ = false;  // in the shown half of the blink
    bool caretDrawn_ = false;  // drawn on the surface now
    Uint32 blinkStart_ = 0, lastToggle_ = 0;
};

// ---- Module state -------------------------------------------------------------------
struct DesktopState {
    bool running = false;
    SDL_Window* window = nullptr;
    DesktopScreen* screen = nullptr;  // owned by the window system
    Uint32 controlType = 0;           // requests of the test control file
};
DesktopState state;

// ---- Input ----------------------------------------------------------------------------
class DesktopInput : public InputSource {
public:
    std::optional<InputEvent> Poll() override {
        SDL_Event e;
        while (pending_.empty() && SDL_PollEvent(&e)) Handle(e);
        return Take();
    }

    // Sleeps in SDL's event wait; wakes only for events and the caret's
    // blink, which stops a while after the last input.
    std::optional<InputEvent> Wait() override {
        while (pending_.empty()) {
            if (!dumpPath_.empty()) {
                if (state.screen) state.screen->Dump(dumpPath_);
                dumpPath_.clear();
            }
            const int timeout = state.screen ? state.screen->BlinkTimeout() : -1;
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, timeout)) {
                Handle(e);
            } else if (timeout >= 0) {
                if (state.screen) state.screen->Blink();
            } else {
                return std::nullopt;  // the event queue failed: nothing will come
            }
        }
        return Take();
    }

private:
    std::optional<InputEvent> Take() {
        if (pending_.empty()) return std::nullopt;
        InputEvent ev = pending_.front();
        pending_.pop_front();
        return ev;
    }

    void Push(InputEvent ev) { pending_.push_back(ev); }

    void Handle(const SDL_Event& e) {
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
        case SDL_MOUSEWHEEL: HandleWheel(e.wheel); break;
        case SDL_WINDOWEVENT: HandleWindow(e.window); return;
        default:
            if (state.controlType != 0 && e.type == state.controlType) HandleRequest(e.user);
            return;
        }
        if (state.screen) state.screen->KeepCaretOn();
    }

    void HandleButton(const SDL_MouseButtonEvent& b) {
        if (b.button != SDL_BUTTON_LEFT || !state.screen) return;
        auto [x, y] = state.screen->CellAt(b.x, b.y);
        InputEvent ev = desktop::MouseButton(b.type == SDL_MOUSEBUTTONDOWN, b.clicks, x, y);
        ev.mods = desktop::ModsOf(mods_);
        Push(ev);
    }

    void HandleWheel(const SDL_MouseWheelEvent& w) {
        if (!state.screen || w.y == 0) return;
        int notches = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
        auto [x, y] = state.screen->CellAt(w.mouseX, w.mouseY);
        InputEvent ev;
        ev.kind = notches > 0 ? InputKind::WheelUp : InputKind::WheelDown;
        ev.x = x;
        ev.y = y;
        for (int i = 0; i < std::min(std::abs(notches), 10); ++i) Push(ev);
    }

    void HandleWindow(const SDL_WindowEvent& w) {
        switch (w.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            if (state.screen) state.screen->UpdateSize();
            InputEvent ev;
            ev.kind = InputKind::Resize;
            Push(ev);
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            if (state.screen) state.screen->RedrawAll();
            break;
        case SDL_WINDOWEVENT_CLOSE: {
            // The close button: Close from the system menu of the active
            // window, as Alt+F4 chooses it.
            InputEvent ev;
            ev.vk = VK_F4;
            ev.mods = MOD_ALT;
            Push(ev);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: mods_ = 0; break;
        default: break;
        }
    }

    void HandleRequest(const SDL_UserEvent& u) {
        if (u.code == desktop::kControlResize) {
            SDL_SetWindowSize(state.window, static_cast<int>(reinterpret_cast<std::intptr_t>(u.data1)),
                              static_cast<int>(reinterpret_cast<std::intptr_t>(u.data2)));
        } else if (u.code == desktop::kControlDump) {
            std::unique_ptr<std::string> path(static_cast<std::string*>(u.data1));
            dumpPath_ = *path;
        }
    }

    std::deque<InputEvent> pending_;
    Uint16 mods_ = 0;       // the modifiers held, as the last key event left them
    std::string dumpPath_;  // a frame to save once everything before it is drawn
};

// ---- Starting -----------------------------------------------------------------------
void SetHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM end the program
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Brivox");
    // The cells go to the window through the system's own shared-memory
    // images: no GPU renderer, which would cost several times the memory of
    // the whole program.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only a desktop session will do: without one SDL would fall back to a
    // console or an invisible screen and the program would wait unseen.
    // SDL_VIDEODRIVER, when set, still chooses.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

void EndSdl() {
    if (state.window) SDL_DestroyWindow(state.window);
    state.window = nullptr;
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
    state.running = false;
}

// Window pixels per point: 2 where the desktop doubles everything itself.
int PixelRatio(SDL_Window* window) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    return w > 0 && pw >= w ? std::max(1, pw / w) : 1;
}

}  // namespace

DesktopSession::~DesktopSession() {
    ShutdownWindowSystem();
    state.screen = nullptr;
    EndSdl();
}

void DesktopSession::SetMinimumSize(int columns, int rows) {
    if (!state.screen || !state.window) return;
    const CellFont& font = state.screen->Font();
    const int ratio = PixelRatio(state.window);
    const int w = std::max(1, columns) * font.CellWidth() / ratio;
    const int h = std::max(1, rows) * font.CellHeight() / ratio;
    SDL_SetWindowMinimumSize(state.window, w, h);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(state.window, &cw, &ch);
    if (cw < w || ch < h) SDL_SetWindowSize(state.window, std::max(cw, w), std::max(ch, h));
}

Result<std::unique_ptr<DesktopSession>> StartDesktop(std::span<const std::string_view> iconRows) {
    if (state.running) return Error{"the window is open already"};
    SetHints();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Error{std::string("cannot open a window: ") + SDL_GetError()};
    state.running = true;
    if (TTF_Init() != 0) {
        std::string why = TTF_GetError();
        EndSdl();
        return Error{"cannot start the font renderer: " + why};
    }
    state.window = SDL_CreateWindow("Brivox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!state.window) {
        std::string why = SDL_GetError();
        EndSdl();
        return Error{"cannot open a window: " + why};
    }
    const int ratio = PixelRatio(state.window);
    const double scale = UserScale() * ratio;
    auto font = CellFont::Open(static_cast<int>(std::lround(FittingFontSize(scale) * scale)),
                               std::max(1, static_cast<int>(std::lround(scale))));
    if (!font) {
        EndSdl();
        return Error{font.error()};
    }
    SDL_SetWindowSize(state.window, kDefaultColumns * (*font)->CellWidth() / ratio,
                      kDefaultRows * (*font)->CellHeight() / ratio);
    SDL_SetWindowPosition(state.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (SDL_Surface* icon = (*font)->DrawIcon(iconRows)) {
        SDL_SetWindowIcon(state.window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_ShowWindow(state.window);
    SDL_StartTextInput();

    auto screen = std::make_unique<DesktopScreen>(state.window, std::move(*font), ratio);
    state.screen = screen.get();
    if (const char* control = std::getenv("BRIVOX_DESKTOP_CONTROL"); control && *control)
        state.controlType = desktop::StartControl(control, SDL_GetWindowID(state.window));
    InitWindowSystem(std::move(screen), std::make_unique<DesktopInput>());
    return std::unique_ptr<DesktopSession>(new DesktopSession());
}

}  // namespace brivox
