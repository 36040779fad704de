// SPDX-License-Identifier: MIT
// The dialog manager: dialogs built from templates, modal loops, default
// dialog handling and the dialog keyboard (TAB, arrows, Enter, Esc and
// Alt+letter).
#include <algorithm>
#include <map>

#include "os/text.h"
#include "window/window_internal.h"

namespace brivox {

namespace {

// ---- Resources --------------------------------------------------------------------
struct Resources {
    // The maps hold pointers and views, not copies: a registered template, string or set of icon
    // rows must stay alive as long as it can be looked up.
    std::map<int, const DialogTemplate*> dialogs;
    std::map<UINT, std::string_view> strings;
    std::map<UINT, std::span<const std::string_view>> icons;
};
// The static inside the function is built on the first call, so static initialisers in other
// source files can register resources whatever order they run in.
Resources& Res() {
    static Resources r;
    return r;
}

// Rounds to the nearest whole for a >= 0: with b = 3, 4 gives 5 / 3 = 1 and 5 gives 6 / 3 = 2;
// with b = 8, 12 gives 16 / 8 = 2.
int RoundDiv(int a, int b) { return (a + b / 2) / b; }

}  // namespace

// Keeps the address of `dialog`; registering the same id again replaces the earlier template.
void RegisterDialogTemplate(const DialogTemplate& dialog) { Res().dialogs[dialog.id] = &dialog; }

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = Res().dialogs.find(id);
    return it == Res().dialogs.end() ? nullptr : it->second;
}

void RegisterString(UINT id, std::string_view text) { Res().strings[id] = text; }
void RegisterIcon(UINT id, std::span<const std::string_view> rows) { Res().icons[id] = rows; }

// `maxCount` counts a terminator as well, so at most maxCount - 1 bytes come back. The result is 0
// for an unknown id and for an empty text alike, and `out` is emptied in both cases.
int LoadString(HINSTANCE, UINT id, std::string& out, int maxCount) {
    out.clear();
    auto it = Res().strings.find(id);
    if (it == Res().strings.end() || maxCount <= 0) return 0;
    out = std::string(CutToBytes(it->second, static_cast<std::size_t>(maxCount - 1)));
    return static_cast<int>(out.size());
}

// An icon's handle is its resource id, which GetIconRows turns back into the map key; 0 stands for
// no icon.
HICON LoadIcon(HINSTANCE, UINT id) { return Res().icons.count(id) ? id : 0; }

std::span<const std::string_view> GetIconRows(HICON icon) {
    auto it = Res().icons.find(static_cast<UINT>(icon));
    return it == Res().icons.end() ? std::span<const std::string_view>() : it->second;
}

HCURSOR LoadCursor(HINSTANCE, UINT id) { return id; }

namespace wnd {

// Null for a stale handle, for a window of another kind, and for a dialog whose data is not
// attached yet. Callers look it up again after sending messages, because a handler may have
// destroyed the dialog.
DialogData* DialogOf(HWND dlg) {
    Window* w = Get(dlg);
    if (!w || w->kind != Kind::Dialog) return nullptr;
    return dynamic_cast<DialogData*>(w->extra.get());
}

namespace {

bool IsFrame(const Window& w) { return w.kind == Kind::Static && (w.style & SS_KINDMASK) == SS_BLACKFRAME; }

// Cells of a control from its dialog units: three units a column, eight a
// row. One-line controls sit on the row of their vertical middle. Displays
// with finer units map the units through their dialog font.
Rect ItemCells(const DialogItemTemplate& it) {
    if (std::optional<DialogBase> base = Metrics().DialogUnits()) return base->Map(it.x, it.y, it.cx, it.cy);
    // Both edges are rounded and the width taken between them, so controls that touch in units
    // touch in cells. With x = 10 and cx = 10 the edges are 3 and 7, four columns; rounding cx
    // alone would give 3 and leave a gap.
    int x0 = RoundDiv(it.x, kDialogUnitsPerColumn);
    int x1 = RoundDiv(it.x + it.cx, kDialogUnitsPerColumn);
    Rect r{x0, 0, std::max(1, x1 - x0), 1};
    bool isStatic = lstrcmpi(it.className, WC_STATIC) == 0;
    if (isStatic && (it.style & SS_KINDMASK) == SS_BLACKFRAME) {
        int top = it.y / kDialogUnitsPerRow, bottom = (it.y + it.cy) / kDialogUnitsPerRow;
        // A box needs a row for each edge and one inside. With y = 4 and cy = 40 it runs from row
        // 0 to row 5, six rows; a flatter frame becomes a single row at its middle.
        if (bottom - top + 1 >= 3) {
            r.y = top;
            r.h = bottom - top + 1;
        } else {
            r.y = (it.y + it.cy / 2) / kDialogUnitsPerRow;
        }
    } else if (lstrcmpi(it.className, WC_LISTBOX) == 0) {
        r.y = RoundDiv(it.y, kDialogUnitsPerRow);
        r.h = std::max(1, RoundDiv(it.y + it.cy, kDialogUnitsPerRow) - r.y);
    } else if (lstrcmpi(it.className, WC_COMBOBOX) == 0) {
        r.y = (it.y + 6) / kDialogUnitsPerRow;  // the closed box is 12 units high
        // Here cy is the height with the list dropped down, while the row above comes from the
        // closed box alone.
        r.h = std::max(2, RoundDiv(it.cy, kDialogUnitsPerRow));
    } else {
        // With y = 14 and cy = 14 the middle is at 21 units, which is row 2.
        r.y = (it.y + it.cy / 2) / kDialogUnitsPerRow;
    }
    return r;
}

// Left-aligned texts wider than their cells run on into free cells to their
// right, up to the next control or the dialog's edge.
void WidenStatics(HWND dlg) {
    Window* d = Get(dlg);
    if (!d) return;
    int clientW = ClientRectOf(dlg).w;
    for (HWND h : d->children) {
        Window* w = Get(h);
        if (!w || w->kind != Kind::Static || (w->style & SS_KINDMASK) != SS_LEFT) continue;
        int need = Metrics().TextWidth(w->text, (w->style & SS_NOPREFIX) ? 0 : TEXT_MNEMONIC);
        if (need <= w->rect.w) continue;
        int limit = clientW;
        for (HWND o : d->children) {
            Window* ow = Get(o);
            // Frames are passed over because they may surround the text, and hidden controls leave
            // their cells free.
            if (!ow || o == h || IsFrame(*ow) || !(ow->style & WS_VISIBLE)) continue;
            Rect r = ow->rect;
            // Only a control that covers the text's row and starts at or beyond its right edge
            // limits it, less the width of a space. A text at column 2 that needs 12 columns, with
            // a neighbour at column 10 and a space of 1, gets 9 - 2 = 7.
            if (r.y <= w->rect.y && w->rect.y < r.Bottom() && r.x >= w->rect.Right())
                limit = std::min(limit, r.x - Metrics().TextWidth(" "));
        }
        // The outer max keeps a text from shrinking when its neighbour is closer than the limit
        // allows.
        w->rect.w = std::max(w->rect.w, std::min(need, limit - w->rect.x));
    }
}

}  // namespace

HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, DLGPROC proc, HINSTANCE instance) {
    Window* ow = Get(owner);
    // No owner at all is allowed; an owner handle that no longer names a window is a failure.
    if (owner && !ow) return HWND{};
    const std::optional<DialogBase> base = Metrics().DialogUnits();
    auto unitsX = [&](int du) { return base ? base->X(du) : RoundDiv(du, kDialogUnitsPerColumn); };
    auto unitsY = [&](int du) { return base ? base->Y(du) : RoundDiv(du, kDialogUnitsPerRow); };
    int cw = unitsX(t.cx), ch = unitsY(t.cy);
    bool framed = (t.style & (WS_CAPTION | DS_MODALFRAME | WS_BORDER)) != 0;
    const int frame = framed ? 2 * Metrics().FrameWidth() : 0;
    Rect r{0, 0, cw + frame, ch + frame};
    Screen* screen = GetScreen();
    int sw = screen ? screen->Width() : 80, sh = screen ? screen->Height() : 24;
    if (ow) {
        HWND ownerTop = TopLevelOf(owner);
        Rect oc = ClientRectOf(ownerTop);
        r.x = oc.x + unitsX(t.x);
        r.y = oc.y + unitsY(t.y);
        // Over an owner that has grown beyond its template, half the growth
        // keeps the dialog where it was relative to the owner's centre.
        if (DialogData* od = DialogOf(ownerTop); od && od->templateColumns > 0) {
            // A template 60 columns wide whose window now has 80 moves the dialog 10 columns
            // right; an owner smaller than its template moves nothing.
            r.x += std::max(0, oc.w - od->templateColumns) / 2;
            r.y += std::max(0, oc.h - od->templateRows) / 2;
        }
    } else {
        r.x = (sw - r.w) / 2;
        r.y = (sh - r.h) / 2;
    }
    // The max with 0 comes last, so a dialog larger than the screen starts at the left or top edge
    // and runs over the far one.
    r.x = std::max(0, std::min(r.x, sw - r.w));
    r.y = std::max(0, std::min(r.y, sh - r.h));
    std::string_view cls = t.className.empty() ? std::string_view("#Dialog") : t.className;
    // WS_VISIBLE is held back so that the dialog shows only after its controls exist and
    // WM_INITDIALOG has run.
    HWND dlg = CreateWindowOfClass(cls, t.caption, (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP, r,
                                   owner ? TopLevelOf(owner) : HWND{}, 0, instance, true);
    if (!dlg) return dlg;
    auto data = std::make_unique<DialogData>();
    data->dlgProc = proc;
    data->templateColumns = cw;
    data->templateRows = ch;
    // The data goes in before any control is made, so that messages the dialog gets from here on
    // reach its dialog procedure. The window owns it.
    Get(dlg)->extra = std::move(data);
    for (const DialogItemTemplate& it : t.items) {
        HWND c = CreateWindowOfClass(it.className, it.text, (it.style | WS_CHILD) & ~WS_POPUP,
                                     ItemCells(it), dlg, it.id, instance, false);
        if (!c) {
            DestroyWindow(dlg);
            return HWND{};
        }
    }
    // Has to wait until all the controls exist, since each text is measured against its
    // neighbours.
    WidenStatics(dlg);
    HWND first = GetNextDlgTabItem(dlg, HWND{}, 0);
    LRESULT r0 = SendMessage(dlg, WM_INITDIALOG, first.id, 0);
    // The dialog procedure may have destroyed the dialog while it handled WM_INITDIALOG.
    if (!Get(dlg)) return HWND{};
    // A nonzero answer asks for the focus on the first tab stop; with 0 the focus stays where the
    // dialog procedure left it.
    if (r0 && first) FocusControl(dlg, first);
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

void FocusControl(HWND dlg, HWND control) {
    if (!Get(control)) return;
    SetFocus(control);
    // A control that reports DLGC_HASSETSEL gets all its text selected, so that typing replaces
    // it.
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
    (void)dlg;
}

int RunModal(HWND dlg, HWND owner) {
    HWND top = TopLevelOf(owner);
    // Only an owner that was enabled is disabled here and enabled again at the end, so a nested
    // modal loop does not enable a window that an outer one disabled.
    bool disableOwner = top && IsWindowEnabled(top);
    if (disableOwner) EnableWindow(top, 0);
    // A dialog ended during WM_INITDIALOG is never shown, and the loop below does not run for it.
    if (DialogData* d = DialogOf(dlg); d && !d->ended) ShowWindow(dlg, SW_SHOW);
    MSG msg;
    while (DialogOf(dlg) && !DialogOf(dlg)->ended) {
        if (!GetMessage(&msg, HWND{}, 0, 0)) {
            // The quit message has been taken from the queue by this inner loop; it is posted
            // again so that the loops outside end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            if (DialogData* d = DialogOf(dlg)) d->result = IDCANCEL;
            break;
        }
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    int result = DialogOf(dlg) ? DialogOf(dlg)->result : -1;
    // The owner is enabled before the dialog is destroyed, so there is no moment when the dialog
    // is gone and its owner still refuses input.
    if (disableOwner && Get(top)) EnableWindow(top, 1);
    DestroyWindow(dlg);
    return result;
}

LRESULT DialogWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProc(h, msg, wParam, lParam);
}

namespace {

std::vector<HWND> Children(HWND dlg) {
    Window* w = Get(dlg);
    // Returns a copy, so callers can send messages while they walk the list even if a handler adds
    // or destroys controls.
    return w ? w->children : std::vector<HWND>{};
}

// The next control after `from` (circularly) for which `ok` holds.
template <class Pred>
HWND NextWhere(const std::vector<HWND>& cs, HWND from, bool previous, Pred ok) {
    int n = static_cast<int>(cs.size());
    if (n == 0) return HWND{};
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (cs[static_cast<std::size_t>(i)] == from) start = i;
    // The last step comes back to `from` itself, so it is returned when nothing else qualifies.
    for (int step = 1; step <= n; ++step) {
        // When `from` is null or not in the list, the search starts at the first control, or at
        // the last when going back. Adding n keeps the index from going negative: from 0 of 4, one
        // step back gives -1 + 4 = 3.
        int i = start < 0 ? (previous ? n - step : step - 1)
                          : ((start + (previous ? -step : step)) % n + n) % n;
        if (ok(cs[static_cast<std::size_t>(i)])) return cs[static_cast<std::size_t>(i)];
    }
    return HWND{};
}

bool HasStyle(HWND h, DWORD bits) {
    Window* w = Get(h);
    return w && (w->style & bits);
}

HWND ControlWithFocusIn(HWND dlg) {
    HWND f = GetFocus();
    if (!f) return HWND{};
    // The focus may lie deeper, inside a control made of several windows; the tab and group
    // searches compare direct children, so the child that holds it is returned.
    for (HWND c : Children(dlg))
        if (IsDescendant(c, f)) return c;
    return HWND{};
}

bool MoveInGroup(HWND dlg, HWND from, bool previous) {
    std::vector<HWND> cs = Children(dlg);
    auto pos = std::find(cs.begin(), cs.end(), from);
    if (pos == cs.end()) return false;
    std::size_t i = static_cast<std::size_t>(pos - cs.begin());
    // A group starts at the nearest WS_GROUP control at or before `from` and ends before the next
    // one. With WS_GROUP on controls 2 and 5, moving from 3 stays within 2 to 4 and wraps round
    // there.
    std::size_t begin = i;
    while (begin > 0 && !HasStyle(cs[begin], WS_GROUP)) --begin;
    std::size_t end = i + 1;
    while (end < cs.size() && !HasStyle(cs[end], WS_GROUP)) ++end;
    std::vector<HWND> group(cs.begin() + static_cast<long>(begin), cs.begin() + static_cast<long>(end));
    HWND next = NextWhere(group, from, previous, TakesFocus);
    if (next && next != from) FocusControl(dlg, next);
    return true;
}

HWND FocusTargetOf(HWND dlg, HWND control) {
    Window* w = Get(control);
    if (!w) return HWND{};
    if (w->kind != Kind::Static) return control;
    // A label hands its mnemonic on to the next control that can take the focus.
    return NextWhere(Children(dlg), control, false, TakesFocus);
}

bool Mnemonic(HWND dlg, char32_t ch) {
    if (ch >= 0x80) return false;
    char up = AsciiUpper(static_cast<char>(ch));
    if (!((up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9'))) return false;
    std::vector<HWND> cs = Children(dlg);
    std::vector<HWND> matches;
    HWND from = ControlWithFocusIn(dlg);
    HWND cur = from;
    for (std::size_t k = 0; k < cs.size(); ++k) {
        // The walk starts after the focused control and reaches that one last, so pressing a
        // letter shared by several controls steps through them in turn.
        cur = NextWhere(cs, cur, false, [](HWND) { return true; });
        Window* w = Get(cur);
        if (!w || !IsWindowVisible(cur) || !IsWindowEnabled(cur)) continue;
        if (w->kind != Kind::Button && !(w->kind == Kind::Static && !(w->style & SS_NOPREFIX) && !IsFrame(*w)))
            continue;
        if (MnemonicOf(w->text) != up) continue;
        if (!FocusTargetOf(dlg, cur)) continue;
        matches.push_back(cur);
    }
    if (matches.empty()) return false;
    HWND m = matches.front();
    HWND target = FocusTargetOf(dlg, m);
    Window* w = Get(m);
    // A shared letter only moves the focus, since a click would pick one of the buttons
    // arbitrarily; a label has nothing to click.
    if (matches.size() > 1 || w->kind == Kind::Static) {
        FocusControl(dlg, target);
        return true;
    }
    DWORD kind = w->style & BS_KINDMASK;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) FocusControl(dlg, m);
    SendMessage(m, WMX_CLICK, 0, 0);
    return true;
}

void SendCommand(HWND dlg, int id, HWND control) {
    // The cast to 16 bits keeps a negative id from spreading into the high bits: -1 arrives as
    // 65535.
    SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(static_cast<std::uint16_t>(id)),
                MAKELPARAM(LOWORD(control.id), BN_CLICKED));
}

void PressEnter(HWND dlg) {
    HWND btn;
    if (HWND f = ControlWithFocusIn(dlg)) {
        // A focused push button takes Enter ahead of the default button.
        if (SendMessage(f, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) btn = f;
    }
    if (!btn) {
        for (HWND c : Children(dlg)) {
            Window* w = Get(c);
            if (w && w->kind == Kind::Button && (w->style & BS_KINDMASK) == BS_DEFPUSHBUTTON) {
                btn = c;
                break;
            }
        }
    }
    int id = IDOK;
    if (btn) {
        id = Get(btn)->id;
    } else {
        btn = GetDlgItem(dlg, IDOK);
    }
    // Without any button the command still goes out as IDOK; only a button that exists but is
    // disabled or hidden refuses.
    if (btn && (!IsWindowEnabled(btn) || !IsWindowVisible(btn))) {
        Beep();
        return;
    }
    SendCommand(dlg, id, btn);
}

}  // namespace
}  // namespace wnd

using namespace wnd;

HWND CreateDialog(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc) {
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!t) return HWND{};
    return CreateDialogWindow(*t, owner, proc, instance);
}

int DialogBox(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc) {
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!t) return -1;
    DialogTemplate hidden = *t;
    // Kept hidden in a copy of the template, so that RunModal shows the dialog after it has
    // disabled the owner.
    hidden.style &= ~WS_VISIBLE;
    HWND dlg = CreateDialogWindow(hidden, owner, proc, instance);
    if (!dlg) return -1;
    DialogOf(dlg)->modal = true;
    return RunModal(dlg, owner);
}

BOOL EndDialog(HWND dlg, int result) {
    DialogData* d = DialogOf(dlg);
    if (!d) return 0;
    // Only marks the end: RunModal sees the flag after the current message and destroys the
    // window. A modeless dialog is just hidden, and destroying it is left to its user.
    d->ended = true;
    d->result = result;
    if (!d->modal) ShowWindow(dlg, SW_HIDE);
    return 1;
}

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (DialogData* d = DialogOf(dlg); d && d->dlgProc) {
        BOOL handled = d->dlgProc(dlg, msg, wParam, lParam);
        // The dialog procedure sees each message first, and a nonzero answer becomes the result.
        // The handle is checked because the procedure may have destroyed the dialog.
        if (handled || !Get(dlg)) return handled;
    }
    switch (msg) {
    case WM_INITDIALOG: return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessage(dlg, WM_CLOSE, 0, 0);
            return 0;
        }
        return DefWindowProc(dlg, msg, wParam, lParam);
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // Closing acts as Cancel, so a disabled Cancel button blocks it. The command is posted,
        // not sent, and so runs after the current message is done.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(LOWORD(cancel.id), BN_CLICKED));
        return 0;
    }
    case WM_SETFOCUS: {
        Window* w = Get(dlg);
        HWND target = w ? w->lastFocus : HWND{};
        // The control that last had the focus gets it back if it still belongs to the dialog and
        // can take it; otherwise the first tab stop does.
        if (!target || target == dlg || !IsDescendant(dlg, target) || !TakesFocus(target))
            target = GetNextDlgTabItem(dlg, HWND{}, 0);
        if (target) FocusControl(dlg, target);
        return 0;
    }
    default: return DefWindowProc(dlg, msg, wParam, lParam);
    }
}

BOOL IsDialogMessage(HWND dlg, MSG* msg) {
    // A result of 1 means the message is dealt with, dispatching included, so the caller must not
    // dispatch it again; 0 leaves it to the caller.
    if (!msg || !Get(dlg) || !msg->hwnd || !IsDescendant(dlg, msg->hwnd)) return 0;
    auto dispatch = [&] {
        TranslateMessage(msg);
        DispatchMessage(msg);
        return 1;
    };
    if (msg->message == WM_KEYDOWN) {
        if (DialogData* d = DialogOf(dlg)) d->cursorAt = HWND{};  // the cursor follows the focus again
        LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // Tested before the switch, so such a control receives Enter and Esc as well as Tab and
        // the arrows.
        if (code & DLGC_WANTALLKEYS) return dispatch();
        bool shift = (msg->lParam & KF_SHIFT) != 0;
        switch (static_cast<int>(msg->wParam)) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) return dispatch();
            HWND next = GetNextDlgTabItem(dlg, ControlWithFocusIn(dlg), shift ? 1 : 0);
            if (next) FocusControl(dlg, next);
            return 1;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return dispatch();
            bool prev = msg->wParam == static_cast<WPARAM>(VK_LEFT) || msg->wParam == static_cast<WPARAM>(VK_UP);
            if (HWND f = ControlWithFocusIn(dlg)) MoveInGroup(dlg, f, prev);
            return 1;
        }
        case VK_RETURN: PressEnter(dlg); return 1;
        case VK_F1:
        case VK_F1 + 1:
        case VK_F1 + 2:
        case VK_F4:
        case VK_F5:
        case VK_F1 + 5:
        case VK_F1 + 6:
        case VK_F1 + 7:
        case VK_F1 + 8:
        case VK_F10:
        case VK_F1 + 10:
        case VK_F1 + 11:
            // Commands of the dialog as a whole (help, list again, ...).
            SendMessage(dlg, WM_KEYDOWN, msg->wParam, msg->lParam);
            return 1;
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dlg, IDCANCEL);
            // A disabled Cancel button swallows Esc; a dialog without one still gets the IDCANCEL
            // command.
            if (cancel && !IsWindowEnabled(cancel)) return 1;
            SendCommand(dlg, IDCANCEL, cancel);
            return 1;
        }
        default: return dispatch();
        }
    }
    if (msg->message == WM_SYSCHAR) {
        if (Mnemonic(dlg, static_cast<char32_t>(msg->wParam))) return 1;
        return dispatch();
    }
    if (msg->message == WM_CHAR) {
        LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // A plain letter works as a mnemonic only where the focused control does not want
        // characters, so it can press a button but is typed into an edit.
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && Mnemonic(dlg, static_cast<char32_t>(msg->wParam)))
            return 1;
        return dispatch();
    }
    return dispatch();
}

HWND GetDlgItem(HWND dlg, int id) {
    Window* w = Get(dlg);
    if (!w) return HWND{};
    for (HWND c : w->children) {
        // Looks at direct children only; of several with the same id, the first in child order
        // wins.
        if (Window* cw = Get(c); cw && cw->id == id) return c;
    }
    return HWND{};
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? w->id : 0;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    // 0 also stands for a missing control, so IsDlgButtonChecked reports such a button as
    // unchecked.
    return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, std::string_view text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : 0;
}

int GetDlgItemText(HWND dlg, int id, std::string& out, int maxCount) {
    out.clear();
    HWND c = GetDlgItem(dlg, id);
    return c ? GetWindowText(c, out, maxCount) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return 0;
    SendMessage(c, BM_SETCHECK, check, 0);
    return 1;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    // A null `ctl` gives the first tab stop, or the last when going back; a lone tab stop is its
    // own successor.
    return NextWhere(Children(dlg), ctl, previous != 0,
                     [](HWND h) { return HasStyle(h, WS_TABSTOP) && TakesFocus(h); });
}

BOOL SetDialogCursor(HWND dlg, HWND control) {
    DialogData* d = DialogOf(dlg);
    if (!d || (control && !IsChild(dlg, control))) return 0;
    // A null control clears the setting, and so does the next key press that IsDialogMessage
    // handles for this dialog.
    d->cursorAt = control;
    Invalidate();
    return 1;
}

}  // namespace brivox
