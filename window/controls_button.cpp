// SPDX-License-Identifier: MIT
// Buttons (push, default push, check boxes) and static controls (texts and
// black frames).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "window/window_internal.h"

namespace brivox::wnd {

namespace {

struct ButtonData : Extra {
    UINT check = BST_UNCHECKED;
    bool pressed = false;  // the mouse button went down on it and is held
    bool inside = true;    // while pressed: the pointer is on it
};

// Whether a point given to the window (MAKELPARAM of its own units) is on it.
bool PointIn(const Window& w, LPARAM lParam) {
    const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    return Rect{0, 0, w.rect.w, w.rect.h}.Contains(x, y);
}

ButtonData* ButtonOf(HWND h) {
    Window* w = Get(h);
    return w ? dynamic_cast<ButtonData*>(w->extra.get()) : nullptr;
}

DWORD KindOf(const Window& w) { return w.style & BS_KINDMASK; }
bool IsCheck(const Window& w) { return KindOf(w) == BS_CHECKBOX || KindOf(w) == BS_AUTOCHECKBOX; }

void Click(HWND h) {
    Window* w = Get(h);
    ButtonData* b = ButtonOf(h);
    if (!w || !b) return;
    if (KindOf(*w) == BS_AUTOCHECKBOX) {
        b->check = b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Invalidate();
    }
    Notify(h, BN_CLICKED);
}

bool IsPushButton(HWND h) {
    Window* w = Get(h);
    return w && w->kind == Kind::Button && !IsCheck(*w);
}

// The button that Enter presses shows arrows instead of brackets: the
// focused push button, else the default push button while the focus is on
// no other push button.
bool PressedByEnter(const Window& w, bool focused) {
    if (focused) return true;
    if (KindOf(w) != BS_DEFPUSHBUTTON) return false;
    HWND f = Sys().focus;
    return !(IsPushButton(f) && Get(f)->parent == w.parent);
}

// A check box: the box, then its text. With the focus both show in the
// focus look; a ticked box without it shows its mark plainly, unlike a
// disabled one.
void PaintCheckBox(const Window& w, const ButtonData& b, Device& d, bool focused) {
    bool enabled = (w.style & WS_DISABLED) == 0;
    CellRole role = !enabled ? CellRole::Disabled : focused ? CellRole::ButtonFocus : CellRole::Window;
    const int line = d.LineHeight();
    const Rect all{0, 0, d.Width(), std::max(line, d.Height())};
    d.FillRect(Rect{0, 0, all.w, all.h}, CellRole::Window);
    const Rect box = d.CheckBox(all);
    const int textX = box.Right() + d.TextWidth(" "), textY = (all.h - line) / 2;
    const int textW = d.DrawText(textX, textY, w.text, role, -1, TEXT_MNEMONIC);
    if (focused) {
        // The focus look runs from the box into the text.
        d.FillRect(Rect{box.Right(), textY, textX - box.Right(), line}, role);
        d.DrawFocus(Rect{textX, textY, textW, line});
    }
    d.DrawCheck(box, b.check == BST_CHECKED, role, enabled && !focused ? CellRole::CheckMark : role, focused);
}

void PaintButton(HWND h, Device& d) {
    Window* w = Get(h);
    ButtonData* b = ButtonOf(h);
    if (!w || !b) return;
    bool enabled = (w->style & WS_DISABLED) == 0;
    bool focused = Sys().focus == h;
    if (IsCheck(*w)) {
        PaintCheckBox(*w, *b, d, focused);
        return;
    }
    CellRole role = !enabled ? CellRole::Disabled : focused ? CellRole::ButtonFocus : CellRole::Button;
    const Rect face{0, 0, d.Width(), std::max(d.LineHeight(), d.Height())};
    d.FillRect(face, role);
    unsigned look = (enabled && PressedByEnter(*w, focused) ? EDGE_DEFAULT : 0) |
                    (b->pressed && b->inside ? EDGE_PRESSED : 0) | (enabled && Sys().hot == h ? EDGE_HOT : 0);
    d.DrawEdge(face, EdgeKind::Raised, look, role);
    const Rect inner = d.Interior(face, EdgeKind::Raised);
    const int cols = std::min(d.TextWidth(w->text, TEXT_MNEMONIC), inner.w);
    const int x = inner.x + std::max(0, (inner.w - cols) / 2);
    const int y = inner.y + (inner.h - d.LineHeight()) / 2;
    d.DrawText(x, y, w->text, role, cols, TEXT_MNEMONIC);
    if (focused) d.DrawFocus(Rect{x, y, cols, d.LineHeight()});
}

// A label's text without its '&' marks ("&&" shows one '&').
std::string PlainTextOf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 >= text.size()) break;
            ++i;
        }
        out += text[i];
    }
    return out;
}

// An icon static names its icon by its text: "?", "!", "X" or "i".
IconKind IconKindOf(std::string_view text) {
    if (text == "!") return IconKind::Warning;
    if (text == "X") return IconKind::Error;
    if (text == "i") return IconKind::Information;
    return IconKind::Question;
}

}  // namespace

// Text in lines of at most `width`, each as long as fits (at least one
// character), broken anywhere but inside a UTF-8 character.
std::vector<std::string> WrapText(const Device& d, std::string_view text, int width) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos, next = pos;
        do {
            next = end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            if (end > pos && d.TextWidth(text.substr(pos, next - pos)) > width) break;
            end = next;
        } while (end < text.size());
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

namespace {

// A black frame: a box, or bars at both ends of a single row. A text:
// aligned in its area, its mnemonic underlined; cut texts say so, and a label
// that is cut loses its mnemonic mark.
//
// A static's text as it shows in `width` without its mnemonic mark: a path
// keeps its end.
std::string PlainStaticText(const Window& w) { return (w.style & SS_NOPREFIX) ? w.text : PlainTextOf(w.text); }
std::string FitStatic(const Window& w, const Device& d, int width) {
    return d.Fit(PlainStaticText(w), width, (w.style & SS_PATHELLIPSIS) ? CutAt::Start : CutAt::End);
}
// Statics that show one line of text: not icons, frames, bars or wrapped text.
bool ShowsOneLine(const Window& w) {
    const DWORD kind = w.style & SS_KINDMASK;
    return kind != SS_BLACKFRAME && kind != SS_ICON && !(w.style & (SS_PERCENTBAR | SS_EDITCONTROL));
}

void PaintStatic(const Window& w, Device& d) {
    const DWORD kind = w.style & SS_KINDMASK;
    const Rect all{0, 0, d.Width(), d.Height()};
    if (kind == SS_BLACKFRAME) {
        d.DrawEdge(all, EdgeKind::Flat, 0, CellRole::Window);
        return;
    }
    if (kind == SS_ICON) {
        d.DrawIcon(all, IconKindOf(w.text));
        return;
    }
    if ((w.style & SS_PERCENTBAR) && d.DialogUnits() && !w.text.empty()) {
        d.FillRect(all, CellRole::Window);
        d.DrawProgress(all, std::atoi(w.text.c_str()), w.text);
        return;
    }
    CellRole role = (w.style & WS_DISABLED) ? CellRole::Disabled : CellRole::Window;
    d.FillRect(all, CellRole::Window);
    if (w.style & SS_EDITCONTROL) {
        const std::vector<std::string> lines = WrapText(d, w.text, all.w);
        for (std::size_t i = 0; i < lines.size(); ++i)
            d.DrawText(0, static_cast<int>(i) * d.LineHeight(), lines[i], role, all.w);
        return;
    }
    const bool prefix = !(w.style & SS_NOPREFIX);
    const int cols = d.TextWidth(w.text, prefix ? TEXT_MNEMONIC : 0);
    int x = 0;
    if (kind == SS_CENTER) x = std::max(0, (all.w - cols) / 2);
    if (kind == SS_RIGHT) x = std::max(0, all.w - cols);
    if (prefix && cols <= all.w) {
        d.DrawText(x, 0, w.text, role, -1, TEXT_MNEMONIC);
    } else {
        d.DrawText(x, 0, FitStatic(w, d, all.w - x), role);
    }
}

}  // namespace

std::optional<CutText> StaticCutText(HWND h) {
    const Window* w = Get(h);
    if (!w || w->kind != Kind::Static || !ShowsOneLine(*w)) return std::nullopt;
    const std::string plain = PlainStaticText(*w);
    if (FitStatic(*w, Metrics(), w->rect.w) == plain) return std::nullopt;
    return CutText{plain, ScreenRectOf(h)};
}

LRESULT ButtonWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE: w->extra = std::make_unique<ButtonData>(); return 0;
    case WM_GETDLGCODE:
        if (IsCheck(*w)) return DLGC_BUTTON;
        return DLGC_BUTTON | (KindOf(*w) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETCHECK: return ButtonOf(h) ? ButtonOf(h)->check : 0;
    case BM_SETCHECK:
        if (ButtonOf(h)) ButtonOf(h)->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        Invalidate();
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~BS_KINDMASK) | (static_cast<DWORD>(wParam) & BS_KINDMASK);
        Invalidate();
        return 0;
    case WM_CHAR:
        if (wParam == ' ') Click(h);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(h);
        if (ButtonOf(h)) {
            ButtonOf(h)->pressed = true;
            ButtonOf(h)->inside = true;
        }
        return 0;
    case WM_LBUTTONUP:
        // A click is a press and a release on the button; released
        // elsewhere, the press is taken back.
        if (ButtonOf(h) && ButtonOf(h)->pressed) {
            ButtonOf(h)->pressed = false;
            Invalidate();
            if (PointIn(*w, lParam)) Click(h);
        }
        return 0;
    case WM_MOUSEMOVE:
        // Held down, the button looks pressed while the pointer is on it.
        if (ButtonData* b = ButtonOf(h); b && b->pressed && b->inside != PointIn(*w, lParam)) {
            b->inside = !b->inside;
            Invalidate();
        }
        return 0;
    case WM_LBUTTONDBLCLK: Click(h); return 0;
    case WMX_CLICK: Click(h); return 0;
    case WM_KILLFOCUS:
        if (ButtonOf(h)) ButtonOf(h)->pressed = false;
        Invalidate();
        return 0;
    case WM_PAINT: PaintButton(h, *reinterpret_cast<Device*>(wParam)); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT StaticWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE:
        // A line of text is as high as a line of the font with its deepest
        // stroke: where a template's 8 units are less (DejaVu Sans at 12
        // pixels: 14 rows of 15), an underscore was cut off ("IMG 1148").
        if (ShowsOneLine(*w) && Metrics().DialogUnits()) w->rect.h = std::max(w->rect.h, Metrics().LineHeight());
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: PaintStatic(*w, *reinterpret_cast<Device*>(wParam)); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace brivox::wnd
