// SPDX-License-Identifier: MIT
// The single-line edit control: caret, selection, horizontal scrolling and a
// length limit in bytes. The caret and the selection ends are byte offsets at
// character boundaries.
#include <algorithm>

#include "os/text.h"
#include "window/window_internal.h"

namespace brivox::wnd {

namespace {

constexpr std::size_t kDefaultLimit = 32767;

struct EditData : Extra {
    std::size_t caret = 0;   // byte offset
    std::size_t anchor = 0;  // the other end of the selection
    int scroll = 0;          // first column shown
    std::size_t limit = kDefaultLimit;
    bool dragging = false;   // the button went down in the text and is held
};

EditData* EditOf(HWND h) {
    Window* w = Get(h);
    return w ? dynamic_cast<EditData*>(w->extra.get()) : nullptr;
}

// Places in the text are measured in the display's units from its start:
// columns in cells, pixels in a window.
int XOf(std::string_view text, std::size_t offset) {
    return Metrics().TextWidth(text.substr(0, std::min(offset, text.size())));
}

// The character boundary at or before `x` (`nearest`: the one nearest to it).
std::size_t OffsetAt(std::string_view text, int x, bool nearest) {
    std::size_t pos = 0;
    int at = 0;
    while (pos < text.size()) {
        const std::size_t next = AnsiNext(text, pos);
        const int after = at + Metrics().TextWidth(text.substr(pos, next - pos));
        if (nearest ? 2 * x < at + after : after > x) break;
        pos = next;
        at = after;
    }
    return pos;
}

// The offset nearest the pointer at `lParam` (the window's own units).
std::size_t OffsetAtPointer(const Window& w, const EditData& e, LPARAM lParam) {
    const int left = Metrics().Interior(Rect{0, 0, w.rect.w, w.rect.h}, EdgeKind::Sunken).x;
    const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))) - left + e.scroll;
    return OffsetAt(w.text, x, true);
}

// The room for text inside the field's edge.
int TextRoom(const Window& w) {
    return Metrics().Interior(Rect{0, 0, w.rect.w, w.rect.h}, EdgeKind::Sunken).w;
}

void KeepCaretVisible(Window& w, EditData& e) {
    int width = std::max(1, TextRoom(w));
    int col = XOf(w.text, e.caret);
    if (col < e.scroll) e.scroll = col;
    if (col >= e.scroll + width) e.scroll = col - width + 1;
    e.scroll = std::max(0, e.scroll);
    Invalidate();
}

std::pair<std::size_t, std::size_t> Selection(const EditData& e) {
    return {std::min(e.caret, e.anchor), std::max(e.caret, e.anchor)};
}

void SetSelection(Window& w, EditData& e, long start, long end) {
    std::size_t n = w.text.size();
    if (start < 0) {  // no selection: the caret stays where it is
        e.anchor = e.caret;
    } else {
        std::size_t s = std::min(static_cast<std::size_t>(start), n);
        std::size_t t = (end < 0 || static_cast<std::size_t>(end) > n) ? n : static_cast<std::size_t>(end);
        // Never inside a character.
        while (s > 0 && s < n && (static_cast<unsigned char>(w.text[s]) & 0xC0) == 0x80) --s;
        while (t > 0 && t < n && (static_cast<unsigned char>(w.text[t]) & 0xC0) == 0x80) --t;
        e.anchor = s;
        e.caret = t;
    }
    KeepCaretVisible(w, e);
}

// Replaces the selection by `text`; refused (with a beep) past the limit.
bool ReplaceSelection(HWND h, std::string_view text) {
    Window* w = Get(h);
    EditData* e = EditOf(h);
    if (!w || !e) return false;
    auto [s, t] = Selection(*e);
    if (w->text.size() - (t - s) + text.size() > e->limit) {
        Beep();
        return false;
    }
    w->text.replace(s, t - s, text);
    e->caret = e->anchor = s + text.size();
    KeepCaretVisible(*w, *e);
    Notify(h, EN_CHANGE);
    return true;
}

void MoveCaret(Window& w, EditData& e, std::size_t to, bool extend) {
    e.caret = to;
    if (!extend) e.anchor = to;
    KeepCaretVisible(w, e);
}

// The first line of pasted text, without control characters: an edit holds
// one line.
std::string PastedLine(std::string_view text) {
    text = text.substr(0, text.find_first_of("\r\n"));
    std::string line;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
    return line;
}

// Ctrl+C, Ctrl+X and Ctrl+V with the display's clipboard; false for other
// keys and where the display has no clipboard.
bool ClipboardKey(HWND h, int vk) {
    Screen* screen = GetScreen();
    Clipboard* clipboard = screen ? screen->GetClipboard() : nullptr;
    Window* w = Get(h);
    EditData* e = EditOf(h);
    if (!clipboard || !w || !e || (vk != 'C' && vk != 'X' && vk != 'V')) return false;
    auto [s, t] = Selection(*e);
    if (vk == 'V') {
        ReplaceSelection(h, PastedLine(clipboard->Text()));
        return true;
    }
    if (s == t) return true;
    clipboard->SetText(std::string_view(w->text).substr(s, t - s));
    if (vk == 'X') ReplaceSelection(h, "");
    return true;
}

void KeyDown(HWND h, int vk, bool shift, bool ctrl) {
    Window* w = Get(h);
    EditData* e = EditOf(h);
    if (!w || !e) return;
    auto [s, t] = Selection(*e);
    switch (vk) {
    case VK_LEFT:
        MoveCaret(*w, *e, (!shift && s != t) ? s : AnsiPrev(w->text, e->caret), shift);
        break;
    case VK_RIGHT:
        MoveCaret(*w, *e, (!shift && s != t) ? t : AnsiNext(w->text, e->caret), shift);
        break;
    case VK_HOME: MoveCaret(*w, *e, 0, shift); break;
    case VK_END: MoveCaret(*w, *e, w->text.size(), shift); break;
    case VK_BACK:
        if (s == t) {
            if (s == 0) return;
            e->anchor = AnsiPrev(w->text, s);
            e->caret = s;
        }
        ReplaceSelection(h, "");
        break;
    case VK_DELETE:
        if (s == t) {
            if (s >= w->text.size()) return;
            e->anchor = s;
            e->caret = AnsiNext(w->text, s);
        }
        ReplaceSelection(h, "");
        break;
    default:
        if (ctrl && vk == 'A') SetSelection(*w, *e, 0, -1);
        if (ctrl) ClipboardKey(h, vk);
        break;
    }
}

// The field sunken, the text from the first column shown, the selection in
// its own look while the field has the focus, and the caret.
void Paint(HWND h, Device& d) {
    Window* w = Get(h);
    EditData* e = EditOf(h);
    if (!w || !e) return;
    bool focused = Sys().focus == h;
    bool enabled = (w->style & WS_DISABLED) == 0;
    CellRole role = enabled ? CellRole::Field : CellRole::Disabled;
    const Rect all{0, 0, d.Width(), d.Height()};
    d.FillRect(all, role);
    d.DrawEdge(all, EdgeKind::Sunken, 0, role);
    // Text, selection and caret stay inside the border.
    const Rect inner = d.Interior(all, EdgeKind::Sunken);
    // A focus ring as every other control has one: the caret alone is a
    // line a pixel wide.
    if (focused) d.DrawFocus(inner);
    const std::unique_ptr<Device> in = d.Sub(inner);
    const int y = (inner.h - d.LineHeight()) / 2;
    auto [s, t] = Selection(*e);
    std::size_t pos = OffsetAt(w->text, e->scroll, false);
    for (int x = XOf(w->text, pos) - e->scroll; x < inner.w && pos < w->text.size();) {
        std::size_t next = AnsiNext(w->text, pos);
        std::string_view piece = std::string_view(w->text).substr(pos, next - pos);
        bool selected = focused && pos >= s && pos < t;
        const int width = d.TextWidth(piece);
        // Selected text on the selection's colour, the field's height.
        if (selected) in->FillRect(Rect{x, 0, width, inner.h}, CellRole::FieldSelected);
        in->DrawText(x, y, piece, selected ? CellRole::FieldSelected : role, width);
        x += width;
        pos = next;
    }
    if (focused) in->DrawCaret(XOf(w->text, e->caret) - e->scroll, y);
}

}  // namespace

LRESULT EditWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    EditData* e = EditOf(h);
    switch (msg) {
    case WM_CREATE:
        w->extra = std::make_unique<EditData>();
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT:
        w->text = std::string(ParamText(lParam));
        if (e) {
            e->caret = e->anchor = 0;
            e->scroll = 0;
        }
        Invalidate();
        return 1;
    case EM_LIMITTEXT:
        if (e) e->limit = wParam == 0 ? kDefaultLimit : static_cast<std::size_t>(wParam);
        return 0;
    case EM_SETSEL:
        if (e) SetSelection(*w, *e, static_cast<long>(static_cast<std::intptr_t>(wParam)), static_cast<long>(lParam));
        return 0;
    case EM_GETSEL: {
        if (!e) return 0;
        auto [s, t] = Selection(*e);
        return MAKELPARAM(static_cast<unsigned>(s), static_cast<unsigned>(t));
    }
    case EM_REPLACESEL: ReplaceSelection(h, ParamText(lParam)); return 0;
    case WM_CHAR: {
        auto c = static_cast<char32_t>(wParam);
        if (c < 0x20 || c == 0x7F) return 0;
        std::string utf8;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        ReplaceSelection(h, utf8);
        return 0;
    }
    case WM_KEYDOWN:
        KeyDown(h, static_cast<int>(wParam), (lParam & KF_SHIFT) != 0, (lParam & KF_CTRL) != 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        w = Get(h);
        e = EditOf(h);
        if (!w || !e) return 0;
        e->dragging = msg == WM_LBUTTONDOWN;
        if (msg == WM_LBUTTONDBLCLK) {
            SetSelection(*w, *e, 0, -1);
            return 0;
        }
        MoveCaret(*w, *e, OffsetAtPointer(*w, *e, lParam), GetKeyState(VK_SHIFT) < 0);
        return 0;
    }
    case WM_MOUSEMOVE:  // a drag from a press in the text: the selection follows the pointer
        if (e && e->dragging) MoveCaret(*w, *e, OffsetAtPointer(*w, *e, lParam), true);
        return 0;
    case WM_LBUTTONUP:
        if (e) e->dragging = false;
        return 0;
    case WM_PAINT: Paint(h, *reinterpret_cast<Device*>(wParam)); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace brivox::wnd
