// SPDX-License-Identifier: MIT
// Buttons (push, default push, check boxes) and static controls (texts and
// black frames).
#include <algorithm>
#include <string>

#include "window/window_internal.h"

namespace brivox::wnd {

namespace {

struct ButtonData : Extra {
    UINT check = BST_UNCHECKED;
    bool pressed = false;
};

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
void PaintCheckBox(const Window& w, const ButtonData& b, Painter& p, bool focused) {
    bool enabled = (w.style & WS_DISABLED) == 0;
    CellRole role = !enabled ? CellRole::Disabled : focused ? CellRole::ButtonFocus : CellRole::Window;
    p.Fill(0, 0, p.Width(), 1, CellRole::Window);
    bool ticked = b.check == BST_CHECKED;
    p.Text(0, 0, "[ ]", role);
    if (ticked) p.Put(1, 0, U'X', enabled && !focused ? CellRole::CheckMark : role, focused ? CELL_BOLD : 0);
    p.TextWithMnemonic(4, 0, w.text, role);
    if (focused) p.Put(3, 0, U' ', role);  // the focus look runs from the box into the text
    if (focused) p.SetCursor(1, 0);
}

void PaintButton(HWND h, Painter& p) {
    Window* w = Get(h);
    ButtonData* b = ButtonOf(h);
    if (!w || !b) return;
    bool enabled = (w->style & WS_DISABLED) == 0;
    bool focused = Sys().focus == h;
    if (IsCheck(*w)) {
        PaintCheckBox(*w, *b, p, focused);
        return;
    }
    CellRole role = !enabled ? CellRole::Disabled : focused ? CellRole::ButtonFocus : CellRole::Button;
    p.Fill(0, 0, p.Width(), 1, role);
    bool arrows = enabled && PressedByEnter(*w, focused);
    p.Put(0, 0, arrows ? U'►' : U'[', role, CELL_BOLD);
    p.Put(p.Width() - 1, 0, arrows ? U'◄' : U']', role, CELL_BOLD);
    int cols = MnemonicTextColumns(w->text);
    int room = std::max(0, p.Width() - 2);
    int x = 1 + std::max(0, (room - cols) / 2);
    p.TextWithMnemonic(x, 0, w->text, role, std::min(cols, room));
    if (focused) p.SetCursor(x, 0);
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

}  // namespace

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
        if (ButtonOf(h)) ButtonOf(h)->pressed = true;
        return 0;
    case WM_LBUTTONUP:
        if (ButtonOf(h) && ButtonOf(h)->pressed) {
            ButtonOf(h)->pressed = false;
            Click(h);
        }
        return 0;
    case WM_LBUTTONDBLCLK: Click(h); return 0;
    case WMX_CLICK: Click(h); return 0;
    case WM_KILLFOCUS:
        if (ButtonOf(h)) ButtonOf(h)->pressed = false;
        Invalidate();
        return 0;
    case WM_PAINT: PaintButton(h, *reinterpret_cast<Painter*>(wParam)); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT StaticWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: {
        Painter& p = *reinterpret_cast<Painter*>(wParam);
        DWORD kind = w->style & SS_KINDMASK;
        if (kind == SS_BLACKFRAME) {
            if (p.Height() >= 3) {
                p.Box(0, 0, p.Width(), p.Height(), CellRole::Window);
            } else {
                p.Put(0, 0, U'│', CellRole::Window);
                p.Put(p.Width() - 1, 0, U'│', CellRole::Window);
            }
            return 0;
        }
        CellRole role = (w->style & WS_DISABLED) ? CellRole::Disabled : CellRole::Window;
        p.Fill(0, 0, p.Width(), p.Height(), CellRole::Window);
        bool prefix = !(w->style & SS_NOPREFIX);
        int cols = prefix ? MnemonicTextColumns(w->text) : TextColumns(w->text);
        int x = 0;
        if (kind == SS_CENTER) x = std::max(0, (p.Width() - cols) / 2);
        if (kind == SS_RIGHT) x = std::max(0, p.Width() - cols);
        if (prefix && cols <= p.Width()) {
            p.TextWithMnemonic(x, 0, w->text, role);
        } else {
            // Cut texts say so; a label that is cut loses its mnemonic mark.
            std::string shown = prefix ? PlainTextOf(w->text) : w->text;
            p.Text(x, 0, FitText(shown, p.Width() - x, (w->style & SS_PATHELLIPSIS) ? CutAt::Start : CutAt::End),
                   role);
        }
        return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace brivox::wnd
