// SPDX-License-Identifier: MIT
// The system menu, message boxes, the beep and the help window.
#include <algorithm>
#include <functional>
#include <optional>
#include <fstream>

#include "os/text.h"
#include "window/window_internal.h"

namespace brivox {

namespace wnd {

namespace {

// Runs the system menu, builds message boxes out of ordinary child controls, and shows help files
// in a scrolling window. The menu's state is menuWindow and menuIndex in Sys(): opening sets both,
// input moves the index or posts a WM_SYSCOMMAND, and painting reads them. A message box is logged
// and offered to the driver's handler first; without an answer it is laid out in cells or finer
// units, its controls are created from that layout, and RunModal yields the result. Help text is
// read into a HelpData that hangs on its window, where HelpWndProc scrolls and paints it. Message
// box and help data are attached only after their window has been created.
bool Selectable(const MenuItem& m) { return !m.text.empty() && m.enabled; }

// Separators have an empty text, so only real items set the width; a longest item of 12 columns
// gives 16.
int MenuWidth(const Window& w) {
    int width = 0;
    for (const MenuItem& m : w.sysMenu) width = std::max(width, MnemonicTextColumns(m.text));
    return width + 4;
}

// Painting and the mouse hit test both take the menu's place from here, so the two agree only as
// long as neither works out its own rectangle.
Rect MenuRect(const Window& w) {
    Rect r = ScreenRectOf(w.handle);
    return Rect{r.x + 1, r.y + 1, MenuWidth(w), static_cast<int>(w.sysMenu.size()) + 2};
}

// Rechecks window, range and item, because the index may come from a click or be -1 when nothing
// could be selected. A separator or disabled item returns early, which leaves the menu open.
void Choose(HWND top, int index) {
    Window* w = Get(top);
    if (!w || index < 0 || index >= static_cast<int>(w->sysMenu.size())) return;
    const MenuItem& m = w->sysMenu[static_cast<std::size_t>(index)];
    if (!Selectable(m)) return;
    WPARAM cmd = m.command;
    CloseSystemMenu();
    // Posted rather than called, so the command runs from the message queue, after the menu has
    // closed and its input has been dealt with.
    PostMessage(top, WM_SYSCOMMAND, cmd, 0);
}

// Tries the items in direction `step` from the current one, wrapping round, and stops at the first
// selectable one. With n items it makes at most n tries, the last being the current item itself,
// so a menu with nothing to select ends the loop and keeps its index.
void MoveSelection(Window& w, int step) {
    int n = static_cast<int>(w.sysMenu.size());
    System& s = Sys();
    for (int k = 1; k <= n; ++k) {
        // The second modulo makes a negative remainder positive: in a menu of 5, going up from
        // index 0 gives -1 % 5 = -1, then (-1 + 5) % 5 = 4, the last item.
        int i = ((s.menuIndex + step * k) % n + n) % n;
        if (Selectable(w.sysMenu[static_cast<std::size_t>(i)])) {
            s.menuIndex = i;
            Invalidate();
            return;
        }
    }
}

}  // namespace

void OpenSystemMenu(HWND top) {
    Window* w = Get(top);
    if (!w || w->sysMenu.empty() || !IsWindowEnabled(top)) return;
    System& s = Sys();
    s.menuWindow = top;
    // One before the first item, so that the step of 1 below tries index 0 first. It stays -1 if
    // no item is selectable, and no row is then drawn as selected.
    s.menuIndex = -1;
    MoveSelection(*w, 1);
    // MoveSelection asks for a repaint only when it finds an item; the menu has to appear either
    // way.
    Invalidate();
}

void CloseSystemMenu() {
    Sys().menuWindow = HWND{};
    Invalidate();
}

// While the menu is open it takes each key, even one that means nothing to it, so that typing does
// not reach the window behind. Events other than keys, presses and releases are left to the
// caller.
bool MenuHandleInput(const InputEvent& ev) {
    System& s = Sys();
    Window* w = Get(s.menuWindow);
    if (!w) return false;
    if (ev.kind == InputKind::Key) {
        switch (ev.vk) {
        case VK_ESCAPE: CloseSystemMenu(); break;
        case VK_UP: MoveSelection(*w, -1); break;
        case VK_DOWN: MoveSelection(*w, 1); break;
        case VK_RETURN: Choose(s.menuWindow, s.menuIndex); break;
        default:
            // Only printable ASCII above the blank is tried as a mnemonic, so narrowing to char
            // loses nothing. If two items share a letter, the first selectable one wins.
            if (ev.ch > 0x20 && ev.ch < 0x80) {
                char up = AsciiUpper(static_cast<char>(ev.ch));
                for (std::size_t i = 0; i < w->sysMenu.size(); ++i) {
                    if (Selectable(w->sysMenu[i]) && MnemonicOf(w->sysMenu[i].text) == up) {
                        Choose(s.menuWindow, static_cast<int>(i));
                        break;
                    }
                }
            }
            break;
        }
        return true;
    }
    if (ev.kind == InputKind::MouseDown || ev.kind == InputKind::MouseDoubleClick) {
        Rect r = MenuRect(*w);
        // The first and last rows of the rectangle are its edge; a press there counts as outside
        // and closes the menu.
        if (r.Contains(ev.x, ev.y) && ev.y > r.y && ev.y < r.Bottom() - 1) {
            // Undoes the one-row edge: with r.y = 1, a press at y = 3 gives index 1. Separators
            // count as rows in painting too, so the index fits sysMenu directly.
            Choose(s.menuWindow, ev.y - r.y - 1);
        } else {
            CloseSystemMenu();
        }
        return true;
    }
    // A release is swallowed while the menu is open, so the window below does not get one whose
    // press it may never have seen.
    return ev.kind == InputKind::MouseUp;
}

void PaintSystemMenu(Device& screen) {
    System& s = Sys();
    Window* w = Get(s.menuWindow);
    if (!w) return;
    Rect r = MenuRect(*w);
    screen.FillRect(r, CellRole::Menu);
    screen.DrawEdge(r, EdgeKind::Flat, 0, CellRole::Menu);
    const Rect inner = screen.Interior(r, EdgeKind::Flat);
    const int line = screen.LineHeight();
    for (std::size_t i = 0; i < w->sysMenu.size(); ++i) {
        const MenuItem& m = w->sysMenu[i];
        const Rect row{inner.x, inner.y + static_cast<int>(i) * line, inner.w, line};
        if (m.text.empty()) {
            // A separator uses up a full row, which keeps row number and item index the same.
            screen.DrawSeparator(row, CellRole::Menu);
            continue;
        }
        CellRole role = static_cast<int>(i) == s.menuIndex ? CellRole::MenuSelected
                        : m.enabled                          ? CellRole::Menu
                                                             : CellRole::Disabled;
        screen.FillRect(row, role);
        screen.DrawText(row.x + 1, row.y, m.text, role, row.w - 1, TEXT_MNEMONIC);
    }
}

// ---- Message boxes ----------------------------------------------------------------
namespace {

BOOL MessageBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return 1;
    if (msg != WM_COMMAND) return 0;
    int id = LOWORD(wParam);
    // A cancel is answered by a button the box has: No where there is a Yes button, otherwise OK.
    if (id == IDCANCEL) id = GetDlgItem(dlg, IDYES) ? IDNO : IDOK;
    EndDialog(dlg, id);
    return 1;
}

// The text broken into lines at most `width` wide (as `measure` measures),
// at the last blank that lets a line fit, else where it must.
std::vector<std::string> WrapLines(std::string_view text, int width, const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `<=` lets an empty text give one empty line, and a text ending in a newline give an empty
    // last line.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        while (measure(para) > width) {
            std::size_t cut = AnsiNext(para, 0);  // at least one character a line
            // Grows the piece by whole characters, so a character of several bytes is not split
            // between lines.
            for (std::size_t next = AnsiNext(para, cut); next <= para.size() && measure(para.substr(0, next)) <= width;
                 next = AnsiNext(para, next)) {
                cut = next;
                if (next == para.size()) break;
            }
            std::size_t space = para.substr(0, cut).rfind(' ');
            // Width 10, "hello brave world": the piece is "hello brav", its last blank is at 5, so
            // the line is "hello" and "brave world" goes round again. A blank at 0 is not used, as
            // it would give an empty line; a word with no blank before the limit is cut at the
            // limit.
            std::size_t at = (space != std::string_view::npos && space > 0) ? space : cut;
            lines.emplace_back(para.substr(0, at));
            para = para.substr(at);
            // Drops the one blank at which the line was broken; further blanks stay at the start
            // of the next line.
            if (!para.empty() && para.front() == ' ') para.remove_prefix(1);
        }
        lines.emplace_back(para);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Where the parts of a message box go, in the display's units: its client
// area, the icon, the lines of text and the buttons' row.
struct MessageLayout {
    Rect client;                  // size only
    // Empty when the box shows no icon; MessageBox then creates no icon static.
    std::optional<Rect> icon;
    std::vector<std::pair<std::string, Rect>> lines;
    // buttonsX is the left edge of the first button; a second one starts at buttonsX + buttonW +
    // buttonGap.
    int buttonsX = 0, buttonsY = 0, buttonW = 0, buttonH = 0, buttonGap = 0;
};

// Cells: the text two columns in, a blank row above and below it, buttons
// one row high; only questions show their icon.
MessageLayout LayoutInCells(std::string_view text, std::string_view caption, bool yesNo, bool question, int sw) {
    MessageLayout m;
    const int iconCols = question ? 4 : 0;
    // A question on a screen of 80 columns leaves 80 - 8 - 4 = 68 for the text; the floor of 10
    // keeps a very narrow screen from giving a zero or negative width.
    const int maxText = std::max(10, sw - 8 - iconCols);
    std::vector<std::string> lines = WrapLines(text, maxText, TextColumns);
    int textW = 0;
    for (const std::string& l : lines) textW = std::max(textW, TextColumns(l));
    // The whole row of buttons: 9 + 1 + 9 = 19 for Yes and No, 8 for OK. It must follow buttonW
    // and buttonGap below, or the row is no longer centred.
    const int buttonsW = yesNo ? 19 : 8;
    // The widest of text, buttons and caption decides. A 30-column question under a short caption
    // gives 30 + 4 + 4 = 38.
    int clientW = std::max({textW + iconCols + 4, buttonsW + 4, TextColumns(caption) + 8});
    clientW = std::min(clientW, sw - 2);
    const int clientH = static_cast<int>(lines.size()) + 4;
    m.client = Rect{0, 0, clientW, clientH};
    if (question) m.icon = Rect{1, 1, 3, 1};
    for (std::size_t i = 0; i < lines.size(); ++i)
        m.lines.emplace_back(lines[i], Rect{2 + iconCols, 1 + static_cast<int>(i), textW, 1});
    m.buttonW = yesNo ? 9 : 8;
    m.buttonH = 1;
    m.buttonGap = 1;
    m.buttonsX = (clientW - buttonsW) / 2;
    // Three lines of text give a height of 7: a blank row 0, text in 1 to 3, a blank row 4, the
    // buttons in 5 and a blank row 6.
    m.buttonsY = clientH - 2;
    return m;
}

// Finer units: margins, icon and buttons in dialog units of the display's
// dialog font, the text measured in its own width, every kind's icon.
MessageLayout LayoutInUnits(const Device& d, DialogBase base, std::string_view text, bool yesNo, bool hasIcon,
                            int sw) {
    MessageLayout m;
    const int margin = base.X(8), top = base.Y(8), iconSize = base.Y(20), gap = base.X(8);
    const int iconW = hasIcon ? iconSize + gap : 0;
    // Long messages wrap at 240 dialog units even on a wide screen, and the width never falls
    // under 60 on a narrow one.
    const int maxText = std::clamp(sw - 2 * margin - iconW - base.X(16), base.X(60), base.X(240));
    std::vector<std::string> lines = WrapLines(text, maxText, [&](std::string_view t) { return d.TextWidth(t); });
    int textW = 0;
    for (const std::string& l : lines) textW = std::max(textW, d.TextWidth(l));
    const int line = d.LineHeight();
    const int textH = static_cast<int>(lines.size()) * line;
    m.buttonW = base.X(50);
    m.buttonH = base.Y(14);
    m.buttonGap = base.X(6);
    const int buttonsW = yesNo ? 2 * m.buttonW + m.buttonGap : m.buttonW;
    const int bodyH = std::max(textH, hasIcon ? iconSize : 0);
    const int clientW = std::max(2 * margin + iconW + textW, 2 * margin + buttonsW);
    const int clientH = top + bodyH + base.Y(10) + m.buttonH + base.Y(7);
    m.client = Rect{0, 0, clientW, clientH};
    if (hasIcon) m.icon = Rect{margin, top, iconSize, iconSize};
    // Text lower than the icon is centred beside it: a 40-unit icon and one line of 16 move the
    // text down by 12. Text that is higher starts at the top margin.
    const int textY = top + std::max(0, (bodyH - textH) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        m.lines.emplace_back(lines[i], Rect{margin + iconW, textY + static_cast<int>(i) * line, textW, line});
    m.buttonsX = (clientW - buttonsW) / 2;
    m.buttonsY = clientH - base.Y(7) - m.buttonH;
    return m;
}

// The icon static's text of a message box's icon kind (see PaintStatic).
std::string_view IconTextOf(UINT type) {
    // Only the icon bits of the type count. The default serves questions; a type without icon bits
    // does not get here, since its layout has no icon.
    switch (type & 0xF0) {
    case MB_ICONSTOP: return "X";
    case MB_ICONEXCLAMATION: return "!";
    case MB_ICONINFORMATION: return "i";
    default: return "?";
    }
}

}  // namespace
}  // namespace wnd

using namespace wnd;

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    System& s = Sys();
    // Logged before the handler is asked, so the log also holds boxes that never reach the screen.
    s.messageBoxLog.push_back(std::string(caption) + ": " + std::string(text));
    if (s.messageBoxHandler) {
        // A handler that returns nothing lets the box show as usual; a value is returned as it is,
        // with no window created.
        if (std::optional<int> answer = s.messageBoxHandler(text, caption, type)) return *answer;
    }
    bool yesNo = (type & 0x0F) == MB_YESNO;
    bool question = (type & 0xF0) == MB_ICONQUESTION;
    Screen* screen = GetScreen();
    int sw = screen ? screen->Width() : 80, sh = screen ? screen->Height() : 24;
    // A display that has dialog units gets the finer layout, one without them the cell layout.
    // Both fill the same MessageLayout, so the code below does not depend on which was used.
    const std::optional<DialogBase> base = Metrics().DialogUnits();
    const MessageLayout m = base ? LayoutInUnits(Metrics(), *base, text, yesNo, (type & 0xF0) != 0, sw)
                                 : LayoutInCells(text, caption, yesNo, question, sw);
    const int frame = Metrics().FrameWidth();
    Rect r{0, 0, m.client.w + 2 * frame, m.client.h + 2 * frame};
    // The owner may be a control; the box is centred over, and owned by, the top-level window that
    // holds it.
    HWND top = TopLevelOf(owner);
    Rect anchor = top ? ScreenRectOf(top) : Rect{0, 0, sw, sh};
    // Centred on the anchor, then pushed back onto the screen: on 80 columns, a box 40 wide over a
    // window at 60 that is 30 wide would start at 55 and is moved to 40. The inner max keeps the
    // upper limit from falling below 0, which std::clamp does not allow.
    r.x = std::clamp(anchor.x + (anchor.w - r.w) / 2, 0, std::max(0, sw - r.w));
    r.y = std::clamp(anchor.y + (anchor.h - r.h) / 2, 0, std::max(0, sh - r.h));
    HWND dlg = CreateWindowOfClass("#Dialog", caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, r,
                                   top, 0, 0, true);
    if (!dlg) return 0;
    auto data = std::make_unique<DialogData>();
    data->dlgProc = MessageBoxProc;
    data->modal = true;
    data->messageBox = true;
    // Set before the controls, the focus and the modal loop, so that MessageBoxProc is in place
    // when a button reports its command.
    Get(dlg)->extra = std::move(data);
    if (m.icon)
        CreateWindowOfClass(WC_STATIC, IconTextOf(type), WS_CHILD | WS_VISIBLE | SS_ICON, *m.icon, dlg, -1, 0, false);
    for (const auto& [line, at] : m.lines)
        CreateWindowOfClass(WC_STATIC, line, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, at, dlg, -1, 0, false);
    const int by = m.buttonsY, bx = m.buttonsX, bw = m.buttonW, bh = m.buttonH;
    HWND first;
    if (yesNo) {
        // The default button starts with the focus, so that Enter answers it.
        const bool noIsDefault = (type & MB_DEFBUTTON2) != 0;
        // Yes is created first whichever button is the default, because creation order is tab
        // order. Only Yes carries WS_GROUP, which puts No in the same group.
        HWND yes = CreateWindowOfClass(WC_BUTTON, "&Yes",
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP |
                                           (noIsDefault ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON),
                                       Rect{bx, by, bw, bh}, dlg, IDYES, 0, false);
        HWND no = CreateWindowOfClass(WC_BUTTON, "&No",
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                          (noIsDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                      Rect{bx + bw + m.buttonGap, by, bw, bh}, dlg, IDNO, 0, false);
        first = noIsDefault ? no : yes;
    } else {
        first = CreateWindowOfClass(WC_BUTTON, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON,
                                    Rect{bx, by, bw, bh}, dlg, IDOK, 0, false);
    }
    FocusControl(dlg, first);
    // The cursor on the message first, where a screen reader reads it; a
    // key gives it to the focused button.
    for (HWND c : Get(dlg)->children)
        if (const Window* cw = Get(c); cw && cw->kind == Kind::Static && (cw->style & SS_KINDMASK) == SS_LEFT) {
            // The icon static comes earlier among the children but has the style SS_ICON, so the
            // first SS_LEFT static is the first line of the message.
            SetDialogCursor(dlg, c);
            break;
        }
    return RunModal(dlg, top);
}

BOOL MessageBeep(UINT) {
    Beep();
    return 1;
}

// The handle is the window's own id, not a separate object: changes made through it act on the
// live menu, and it is of use only while the window exists. The BOOL is ignored.
HMENU GetSystemMenu(HWND hwnd, BOOL) {
    Window* w = Get(hwnd);
    if (!w || w->sysMenu.empty()) return HMENU{};
    return HMENU{hwnd.id};
}

// Removes one item, by position with MF_BYPOSITION, otherwise the first whose command matches.
// Later items move down by one, so a caller removing several by position should start from the
// highest. Returns 0 when nothing was removed.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    Window* w = Get(HWND{menu.id});
    if (!w) return 0;
    auto& items = w->sysMenu;
    if (flags & MF_BYPOSITION) {
        if (position >= items.size()) return 0;
        items.erase(items.begin() + position);
        return 1;
    }
    auto it = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.command == position; });
    if (it == items.end()) return 0;
    items.erase(it);
    return 1;
}

// -1 means the window is gone, 0 that its menu has no items.
int GetMenuItemCount(HMENU menu) {
    Window* w = Get(HWND{menu.id});
    return w ? static_cast<int>(w->sysMenu.size()) : -1;
}

// An empty string stands for a separator as well as for a bad position or a lost window;
// GetMenuItemCount tells them apart.
std::string GetMenuItemText(HMENU menu, int position) {
    Window* w = Get(HWND{menu.id});
    if (!w || position < 0 || position >= static_cast<int>(w->sysMenu.size())) return {};
    return w->sysMenu[static_cast<std::size_t>(position)].text;
}

// ---- Help window ------------------------------------------------------------------
namespace wnd {
namespace {

struct HelpData : Extra {
    std::vector<std::string> lines;
    int top = 0;
};

// nullptr when the window is gone, when it holds another kind of Extra, and also while it is being
// created, before WinHelp attaches the data. Callers have to allow for that.
HelpData* HelpOf(HWND h) {
    Window* w = Get(h);
    return w ? dynamic_cast<HelpData*>(w->extra.get()) : nullptr;
}

// The lines of text the window's client area holds whole (at least one).
int HelpRows(HWND h) { return std::max(1, ClientRectOf(h).h / std::max(1, Metrics().LineHeight())); }

// The first line shown for `top`: never past the one that shows the last
// line at the bottom.
int HelpTop(const HelpData& d, int rows, int top) {
    // 100 lines in 20 rows allow a top of 0 to 80; a text shorter than the window stays at 0.
    return std::clamp(top, 0, std::max(0, static_cast<int>(d.lines.size()) - rows));
}

void HelpScroll(HWND h, int delta) {
    HelpData* d = HelpOf(h);
    if (!d) return;
    d->top = HelpTop(*d, HelpRows(h), d->top + delta);
    Invalidate();
}

}  // namespace

LRESULT HelpWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    HelpData* d = HelpOf(h);
    // One line less than fits, so that a line of the old page stays in view after paging.
    const int page = std::max(1, HelpRows(h) - 1);
    switch (msg) {
    case WM_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        case VK_UP: HelpScroll(h, -1); break;
        case VK_DOWN: HelpScroll(h, 1); break;
        case VK_PRIOR: HelpScroll(h, -page); break;
        case VK_NEXT:
        case VK_SPACE: HelpScroll(h, page); break;
        // Home and End just step further than a text is expected to reach and let HelpTop stop
        // them at either end.
        case VK_HOME: HelpScroll(h, -1'000'000); break;
        case VK_END: HelpScroll(h, 1'000'000); break;
        case VK_ESCAPE: DestroyWindow(h); break;
        default: break;
        }
        return 0;
    case WM_CHAR:
        if (wParam == 'q' || wParam == 'Q') DestroyWindow(h);
        return 0;
    // Three lines a notch; the cast brings back the sign, a positive value showing earlier lines.
    case WM_MOUSEWHEEL: HelpScroll(h, static_cast<std::intptr_t>(wParam) > 0 ? -3 : 3); return 0;
    case WM_PAINT: {
        Device& dev = *reinterpret_cast<Device*>(wParam);
        // Filled before the data is checked, so a window without its text yet is painted blank.
        dev.FillRect(Rect{0, 0, dev.Width(), dev.Height()}, CellRole::Window);
        if (!d) return 0;
        // A window made larger shows more of the end.
        const int line = dev.LineHeight(), margin = dev.TextWidth(" ");
        // Stored back, so the next scroll starts from what is on display: at top 80 of 100 lines,
        // growing from 20 to 30 rows gives 70.
        d->top = HelpTop(*d, std::max(1, dev.Height() / line), d->top);
        // Goes on while a line starts inside the window, so one that is cut at the bottom edge is
        // drawn too, though HelpTop counts only whole lines.
        for (int r = 0; r * line < dev.Height(); ++r) {
            std::size_t i = static_cast<std::size_t>(d->top + r);
            if (i < d->lines.size())
                dev.DrawText(margin, r * line, d->lines[i], CellRole::Window, dev.Width() - 2 * margin);
        }
        return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

// The help window's size on a screen of sw by sh: in a terminal 78 by 22
// cells; drawn in pixels, 80 average characters of the dialog font (and
// its margins) by 30 lines. Never larger than the screen.
std::pair<int, int> HelpSize(int sw, int sh) {
    const Device& dev = Metrics();
    const std::optional<DialogBase> base = dev.DialogUnits();
    if (!base) return {std::min(sw, 78), std::min(sh, 22)};
    // The two blanks are the left and right margins that WM_PAINT leaves around the text.
    const int w = 80 * base->charWidth + 2 * dev.TextWidth(" ");
    const int h = 30 * dev.LineHeight();
    return {std::min(sw, w), std::min(sh, h)};
}

}  // namespace wnd

BOOL WinHelp(HWND hwnd, std::string_view helpFile, UINT command, std::uintptr_t) {
    System& s = Sys();
    if (command == HELP_QUIT) {
        // The user may have closed the window with Esc or q, which leaves the old handle in
        // helpWindow; hence the check through Get.
        if (Get(s.helpWindow)) DestroyWindow(s.helpWindow);
        s.helpWindow = HWND{};
        return 1;
    }
    if (command != HELP_INDEX) return 0;
    // Only a bare file name is accepted; it is looked up in each of helpDirs in order, and the
    // first that opens is used.
    if (helpFile.empty() || helpFile.find('/') != std::string_view::npos) return 0;
    std::ifstream in;
    for (const std::string& dir : s.helpDirs) {
        if (dir.empty()) continue;
        in.open(dir + (dir.back() == '/' ? "" : "/") + std::string(helpFile), std::ios::binary);
        if (in) break;
        in.clear();
    }
    // Asks is_open and not the stream's state, which is still good when there was no directory to
    // try.
    if (!in.is_open()) return 0;
    auto data = std::make_unique<HelpData>();
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed; this takes off the carriage return of files with CR
        // LF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string expanded;
        for (char c : line) {
            if (c == '\t') {
                // Fills up to the next multiple of 8: after "ab" a tab adds 6 blanks, after 8
                // characters it adds 8.
                expanded.append(8 - expanded.size() % 8, ' ');
            } else {
                expanded += c;
            }
        }
        data->lines.push_back(std::move(expanded));
    }
    // The previous help window goes only once the new file has been read, so a request for a file
    // that is not found leaves it open.
    if (Get(s.helpWindow)) DestroyWindow(s.helpWindow);
    Screen* screen = GetScreen();
    int sw = screen ? screen->Width() : 80, sh = screen ? screen->Height() : 24;
    const auto [w, h] = HelpSize(sw, sh);
    // Where each window is one of the desktop's, the user may resize it.
    const DWORD resizable = screen && screen->Host() ? WS_THICKFRAME : 0;
    HWND help = CreateWindowOfClass("#Help", "Brivox Help  (Esc: close)", WS_POPUP | WS_CAPTION | WS_SYSMENU | resizable,
                                    Rect{(sw - w) / 2, (sh - h) / 2, w, h}, TopLevelOf(hwnd), 0, 0, false);
    if (!help) return 0;
    // Attached before ShowWindow, so the text is there when the window is first shown.
    Get(help)->extra = std::move(data);
    s.helpWindow = help;
    ShowWindow(help, SW_SHOW);
    return 1;
}

}  // namespace brivox
