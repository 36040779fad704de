// SPDX-License-Identifier: MIT
// Cell grids, the painter, the in-memory screen, and the composition of all
// windows into one frame of which only the changed cells go to the screen.
#include <clocale>
#include <cwchar>
#include <locale.h>

#include <algorithm>

#include "window/window_internal.h"

namespace brivox {

namespace {

// Decodes one UTF-8 character at `pos`; a byte that starts no valid
// character stands for itself as U+FFFD.
char32_t DecodeAt(std::string_view s, std::size_t& pos) {
    auto b = static_cast<unsigned char>(s[pos]);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte (0x80 to 0xBF) matches no pattern and gets 0, and so does a byte from 0xF8
    // up. A sequence cut off by the end of the text takes the same way out. `pos` must be below
    // `s.size()` on entry.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || pos + static_cast<std::size_t>(len) > s.size()) {
        ++pos;
        return U'\uFFFD';
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
    // 4. E2 80 A6 starts as 0x2, becomes 0x80 after the second byte and 0x2026 after the third.
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    for (int i = 1; i < len; ++i) {
        auto cb = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((cb & 0xC0) != 0x80) {
            // Step over the lead byte alone, so that the byte that broke the sequence is decoded
            // afresh by the next call. Since `pos` moves on by at least one in each outcome, the
            // callers' loops end.
            ++pos;
            return U'\uFFFD';
        }
        c = (c << 6) | (cb & 0x3F);
    }
    pos += static_cast<std::size_t>(len);
    return c;
}

// The reverse of DecodeAt, with the length chosen by the size of the value. U+00B7 takes the
// two-byte branch: 0xC0 | 2 and 0x80 | 0x37 give C2 B7.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Where the terminal cursor goes in this frame.
struct CursorRequest {
    int x = 0, y = 0;
    bool visible = false;
};
// Shared by all painters of a frame: SetCursor overwrites it, so the last accepted request wins,
// and RepaintScreen hands it to the screen. PaintAll resets it first, so a cursor of the previous
// frame does not linger.
CursorRequest cursorRequest;

}  // namespace

// ---- CellGrid ---------------------------------------------------------------------
void CellGrid::Resize(int width, int height) {
    // A negative size becomes an empty grid; converted to std::size_t below, it would ask for an
    // enormous number of cells.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Every cell is replaced, so nothing drawn before a resize survives it.
    cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
}

void CellGrid::Fill(const Cell& c) { std::fill(cells_.begin(), cells_.end(), c); }

// Gives the characters of a row, not its columns: a wide character fills two cells but appears
// once in the string, and a combining mark follows the character it sits on. Byte offsets in the
// result are therefore not column numbers.
std::string CellGrid::RowText(int y) const {
    std::string out;
    for (const Cell& c : Row(y)) {
        if (c.ch == kWideTail) continue;
        AppendUtf8(out, c.ch);
        if (c.mark != 0) AppendUtf8(out, c.mark);
    }
    return out;
}

// glibc's wcwidth knows the widths only in a UTF-8 locale; the program's
// own locale may be any (tests run in "C"), so the question is asked in
// C.UTF-8 on this thread alone.
bool SteersText(char32_t c) {
    // These are Unicode's directional marks, embeddings, overrides and isolates, its line and
    // paragraph separators, and the byte order mark. Printed as they are, they could reorder or
    // break the text around them.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           c == 0x2028 || c == 0x2029 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string InertText(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = DecodeAt(utf8, pos);
        // The replacement is one sign for one character, so the rest of the text keeps its order.
        // PutText tests for the same characters but paints a middle dot in their place.
        AppendUtf8(out, c < 0x20 || (c >= 0x7F && c < 0xA0) || SteersText(c) ? U'?' : c);
    }
    return out;
}

// Returns 0 for a combining character, 1 or 2. PutText, the measuring functions and FitText all
// rely on this one answer, so a change here moves painted and measured text together.
int CharColumns(char32_t c) {
    if (c < 0xA0 || SteersText(c)) return 1;  // a control or a steering character is shown as one sign
    // Created once, at the first call, and kept for the life of the program. When the locale can't
    // be made, the thread's current locale answers instead.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    int columns;
    if (utf8 != locale_t{}) {
        // uselocale returns the locale that was in force, which is put back right after the
        // question so the caller's locale is unchanged.
        const locale_t old = ::uselocale(utf8);
        columns = ::wcwidth(static_cast<wchar_t>(c));
        ::uselocale(old);
    } else {
        columns = ::wcwidth(static_cast<wchar_t>(c));
    }
    // wcwidth gives -1 for a character it can't print; that still takes one column. The upper
    // bound of 2 matches the grid, which has room for a lead cell and one tail.
    return columns < 0 ? 1 : std::min(columns, 2);
}

// ---- Painter ----------------------------------------------------------------------
Painter::Painter(CellGrid& grid, Rect clip, int originX, int originY)
    : grid_(&grid), ox_(originX), oy_(originY) {
    // Drawing is limited to the part of `clip` inside the grid, but the reported size comes from
    // the uncut `clip`. With a grid 80 wide, a clip from 70 that is 20 wide and an origin of 70,
    // ten columns can be drawn while the width is 20. A clip wholly outside gives an empty
    // rectangle, not a negative one.
    Rect g{0, 0, grid.Width(), grid.Height()};
    int x0 = std::max(clip.x, g.x), y0 = std::max(clip.y, g.y);
    int x1 = std::min(clip.Right(), g.Right()), y1 = std::min(clip.Bottom(), g.Bottom());
    clip_ = Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    width_ = clip.Right() - originX;
    height_ = clip.Bottom() - originY;
}

Painter Painter::Sub(int x, int y, int w, int h) const {
    // `x` and `y` count from this painter's origin. The new clip is the overlap with the present
    // one, so a nested painter can't draw beyond its parent.
    Rect r{ox_ + x, oy_ + y, w, h};
    int x0 = std::max(r.x, clip_.x), y0 = std::max(r.y, clip_.y);
    int x1 = std::min(r.Right(), clip_.Right()), y1 = std::min(r.Bottom(), clip_.Bottom());
    Painter p(*grid_, Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)}, r.x, r.y);
    // The constructor measured the clipped rectangle, so the asked size is put back. Sub(8, 0, 5,
    // 1) in a painter 10 wide would otherwise report a width of 2 instead of 5, and layout would
    // shift with the clipping.
    p.width_ = w;
    p.height_ = h;
    return p;
}

// Keeps the rule that a tail cell has its wide lead directly to its left. When one half is about
// to be overwritten, the other half becomes a blank. The position must lie inside the grid; the
// callers make sure of it by testing `clip_`, which never exceeds the grid.
void Painter::BreakWide(int gx, int gy) {
    const Cell& at = grid_->At(gx, gy);
    if (at.ch == kWideTail) {
        if (gx > 0) {
            Cell& lead = grid_->At(gx - 1, gy);
            lead.ch = U' ';
            lead.mark = 0;
        }
    } else if (gx + 1 < grid_->Width() && grid_->At(gx + 1, gy).ch == kWideTail) {
        grid_->At(gx + 1, gy).ch = U' ';
    }
}

// Put and PutText write their character cells through here, so the halves of wide characters stay
// paired. A direct write to the grid would skip that repair.
void Painter::Place(int gx, int gy, const Cell& cell) {
    BreakWide(gx, gy);
    grid_->At(gx, gy) = cell;
}

void Painter::Put(int x, int y, char32_t ch, CellRole role, std::uint8_t flags) {
    int gx = ox_ + x, gy = oy_ + y;
    if (!clip_.Contains(gx, gy)) return;
    Place(gx, gy, Cell{ch, role, flags});
}

// A width or height of zero or less draws nothing. Going through Put clips each cell and mends
// wide characters cut by the edge of the area.
void Painter::Fill(int x, int y, int w, int h, CellRole role, char32_t ch) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) Put(x + i, y + j, ch, role);
}

// Returns the columns the text took, including those that fell outside the clip, so a caller can
// place the next piece after it. A negative `maxWidth` means up to the right edge of the painter.
int Painter::PutText(int x, int y, std::string_view utf8, CellRole role, int maxWidth, std::uint8_t flags,
                     bool mnemonic) {
    const int limit = maxWidth < 0 ? width_ - x : maxWidth;
    const int gy = oy_ + y;
    int col = 0;
    int lastX = -1;  // grid column of the last character placed, for a mark after it
    bool hotkey = false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // In "&Save" the '&' is dropped and the S gets the hotkey flag. In "A&&B" the first '&' is
        // dropped and the second is decoded below as an ordinary character, giving "A&B". A lone
        // '&' at the end shows nothing.
        if (mnemonic && utf8[pos] == '&' && !hotkey) {
            ++pos;
            if (pos < utf8.size() && utf8[pos] != '&') {
                hotkey = true;
                continue;
            }
            if (pos >= utf8.size()) break;
        }
        char32_t c = DecodeAt(utf8, pos);
        // Control characters (C0, DEL, C1) and those that steer text are
        // shown, not obeyed.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || SteersText(c)) c = U'\u00B7';
        const int columns = CharColumns(c);
        // Handled before the limit is tested, so a mark on the last character that fits is still
        // taken. A cell holds one mark: further ones are dropped, as are those whose character was
        // clipped or that open the text.
        if (columns == 0) {
            if (lastX >= 0 && grid_->At(lastX, gy).mark == 0) grid_->At(lastX, gy).mark = c;
            continue;
        }
        // A character that doesn't fit ends the text, even if a narrower one follows. With a limit
        // of 5 and 4 columns used, a wide character would need 6, so the result is 4.
        if (col + columns > limit) break;
        const std::uint8_t cellFlags = mnemonic ? (hotkey ? CELL_HOTKEY : 0) : flags;
        hotkey = false;
        const int gx = ox_ + x + col;
        lastX = -1;
        if (columns == 2 && clip_.Contains(gx, gy) && clip_.Contains(gx + 1, gy)) {
            // The lead must be placed before its tail. In the other order, BreakWide would find
            // the new tail beside the lead's cell and blank it.
            Place(gx, gy, Cell{c, role, cellFlags});
            Place(gx + 1, gy, Cell{kWideTail, role, cellFlags});
            lastX = gx;
        } else if (columns == 2) {
            // Half of it would lie outside: a blank for the half inside.
            Put(x + col, y, U' ', role);
            Put(x + col + 1, y, U' ', role);
        } else if (clip_.Contains(gx, gy)) {
            Place(gx, gy, Cell{c, role, cellFlags});
            lastX = gx;
        }
        // Advances for clipped characters too, so text that starts left of the clip shows its
        // later part in the right columns.
        col += columns;
    }
    return col;
}

int Painter::Text(int x, int y, std::string_view utf8, CellRole role, int maxWidth, std::uint8_t flags) {
    return PutText(x, y, utf8, role, maxWidth, flags, false);
}

int Painter::TextWithMnemonic(int x, int y, std::string_view utf8, CellRole role, int maxWidth) {
    return PutText(x, y, utf8, role, maxWidth, 0, true);
}

void Painter::Box(int x, int y, int w, int h, CellRole role) {
    // The four corners need at least two cells each way; at exactly 2 by 2 both loops are empty
    // and the corners alone are drawn. The inside is left untouched.
    if (w < 2 || h < 2) return;
    for (int i = 1; i < w - 1; ++i) {
        Put(x + i, y, U'─', role);
        Put(x + i, y + h - 1, U'─', role);
    }
    for (int j = 1; j < h - 1; ++j) {
        Put(x, y + j, U'│', role);
        Put(x + w - 1, y + j, U'│', role);
    }
    Put(x, y, U'┌', role);
    Put(x + w - 1, y, U'┐', role);
    Put(x, y + h - 1, U'└', role);
    Put(x + w - 1, y + h - 1, U'┘', role);
}

void Painter::SetCursor(int x, int y) {
    int gx = ox_ + x, gy = oy_ + y;
    // A position outside the clip leaves the earlier request standing; it does not hide the
    // cursor.
    if (!clip_.Contains(gx, gy)) return;
    cursorRequest = CursorRequest{gx, gy, true};
}

namespace {
// The columns of one decoded character as the painter shows it.
int ShownColumns(char32_t c) { return c < 0x20 ? 1 : CharColumns(c); }
}  // namespace

// Counts a control character as one column, since PutText shows it as a dot. The two must agree,
// or text measured to fit would be cut when painted.
int TextColumns(std::string_view utf8) {
    int n = 0;
    for (std::size_t pos = 0; pos < utf8.size();) n += ShownColumns(DecodeAt(utf8, pos));
    return n;
}

// Follows PutText's treatment of '&': "&Save" measures 4 and "A&&B" measures 3.
int MnemonicTextColumns(std::string_view utf8) {
    int n = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (utf8[pos] == '&') {
            ++pos;
            if (pos >= utf8.size()) break;
        }
        n += ShownColumns(DecodeAt(utf8, pos));
    }
    return n;
}

// Skips "&&" pairs, so "A&&B &Copy" gives 'C'. ASCII small letters are raised to capitals, so the
// caller compares with the capital. The result is 0 when no '&' has a character after it.
char MnemonicOf(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        char c = text[i + 1];
        if (c == '&') {
            ++i;
            continue;
        }
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return 0;
}

// Both views refer to string literals and stay valid after the call. The mark's width differs
// between the two, so FitText measures it and does not assume one column.
std::string_view CutMark() {
    Screen* s = GetScreen();
    return (s == nullptr || s->ShowsUtf8()) ? std::string_view("\xE2\x80\xA6") : std::string_view("...");
}

namespace {

// One character of a text: where it starts in bytes and its columns.
struct TextCharacter {
    std::size_t start;
    int columns;
};
std::vector<TextCharacter> CharactersOf(std::string_view utf8) {
    std::vector<TextCharacter> chars;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        chars.push_back({start, ShownColumns(DecodeAt(utf8, pos))});
    }
    return chars;
}

}  // namespace

// With a one-column mark, "abcdefgh" at width 5 keeps four characters: "abcd" and the mark for
// CutAt::End, otherwise the mark and "efgh". The result may be narrower than `width`, as a wide
// character is never split.
std::string FitText(std::string_view utf8, int width, CutAt where) {
    if (TextColumns(utf8) <= width) return std::string(utf8);
    if (width <= 0) return {};
    std::string_view mark = CutMark();
    const int markColumns = TextColumns(mark);
    if (width < markColumns) return std::string(static_cast<std::size_t>(width), '.');  // "..." cut short
    if (width == markColumns) return std::string(mark);
    const int keep = width - markColumns;
    const std::vector<TextCharacter> chars = CharactersOf(utf8);
    if (where == CutAt::End) {
        // The characters that fit, with the marks that ride on the last.
        int used = 0;
        std::size_t cut = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (used + chars[i].columns > keep) break;
            used += chars[i].columns;
            // The cut lies where the next character starts, in bytes. A combining mark has 0
            // columns and so always passes the test above, which moves the cut past it.
            cut = i + 1 < chars.size() ? chars[i + 1].start : utf8.size();
        }
        return std::string(utf8.substr(0, cut)) + std::string(mark);
    }
    // From the end, the characters that fit; a mark whose character is cut
    // goes with it.
    int used = 0;
    std::size_t first = chars.size();
    while (first > 0 && used + chars[first - 1].columns <= keep) used += chars[--first].columns;
    while (first < chars.size() && chars[first].columns == 0) ++first;
    std::string_view tail = first < chars.size() ? utf8.substr(chars[first].start) : std::string_view();
    // Start at a '/' where the tail holds one before its last character, so
    // whole names show.
    std::size_t slash = tail.find('/');
    // "/usr/lib/foo.c" at width 10 with a one-column mark leaves the tail "lib/foo.c", which
    // becomes "/foo.c". A slash in first place needs no trimming, and one in last place is passed
    // over because it would leave nothing but itself.
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < tail.size()) tail.remove_prefix(slash);
    return std::string(mark) + std::string(tail);
}

// ---- MemoryScreen -----------------------------------------------------------------
void MemoryScreen::Write(int x, int y, std::span<const Cell> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        int cx = x + static_cast<int>(i);
        if (cx >= 0 && cx < cells_.Width() && y >= 0 && y < cells_.Height()) cells_.At(cx, y) = cells[i];
    }
    // Counts the cells handed over, including those that fell outside the grid.
    cellsWritten_ += static_cast<long>(cells.size());
}

void MemoryScreen::SetCursor(int x, int y, bool visible) {
    cursorX_ = x;
    cursorY_ = y;
    cursorVisible_ = visible;
}

std::vector<std::string> MemoryScreen::Lines() const {
    std::vector<std::string> lines;
    for (int y = 0; y < cells_.Height(); ++y) {
        std::string row = cells_.RowText(y);
        // For a row of blanks find_last_not_of returns npos, and adding 1 wraps it to 0, so the
        // whole row is erased. The empty line is still kept, so an index into the result is the
        // row number.
        row.erase(row.find_last_not_of(' ') + 1);
        lines.push_back(std::move(row));
    }
    return lines;
}

std::string MemoryScreen::Text() const {
    std::string out;
    for (const std::string& l : Lines()) {
        out += l;
        out += '\n';
    }
    return out;
}

// ---- Composition ------------------------------------------------------------------
namespace wnd {

namespace {

// Paints a window before its children, so they lie over it; an invisible window hides its whole
// subtree. `rect` is in the parent device's units. The device is owned here, and the window
// procedure borrows it through the message's WPARAM.
void PaintWindowTree(HWND h, const Device& parent, Rect rect) {
    Window* w = Get(h);
    if (!w || !(w->style & WS_VISIBLE)) return;
    std::unique_ptr<Device> d = parent.Sub(rect);
    System& s = Sys();
    bool focused = s.focus == h;
    CursorRequest saved = cursorRequest;
    CallProc(h, WM_PAINT, reinterpret_cast<WPARAM>(d.get()), 0);
    if (!focused) cursorRequest = saved;  // only the focused window places the cursor
    // The paint handler may have destroyed the window, so the pointer from before the call can't
    // be used again.
    w = Get(h);
    if (!w) return;
    // A copy, because a child's handler may change the list during the loop. Each handle is looked
    // up again before use.
    std::vector<HWND> children = w->children;
    for (HWND c : children) {
        if (Window* cw = Get(c)) PaintWindowTree(c, *d, cw->rect);
    }
}

void PaintTopLevel(HWND top, Device& screen) {
    Window* w = Get(top);
    if (!w || !(w->style & WS_VISIBLE)) return;
    if (HasFrame(*w))
        screen.DrawFrame(w->rect, GetShownTitle(top),
                         FrameLook{.active = Sys().active == top,
                                   .sysMenu = (w->style & WS_SYSMENU) != 0,
                                   .minBox = (w->style & WS_MINIMIZEBOX) != 0});
    std::unique_ptr<Device> client = screen.Sub(ClientRectOf(top));
    CursorRequest saved = cursorRequest;
    CallProc(top, WM_PAINT, reinterpret_cast<WPARAM>(client.get()), 0);
    if (Sys().focus != top) cursorRequest = saved;
    w = Get(top);
    if (!w) return;
    std::vector<HWND> children = w->children;
    for (HWND ch : children) {
        if (Window* cw = Get(ch)) PaintWindowTree(ch, *client, cw->rect);
    }
    // The line the dialog points a reader at, while it is the active one.
    if (const DialogData* d = DialogOf(top); d && d->cursorAt && Sys().active == top && IsWindowVisible(d->cursorAt)) {
        const Rect r = ScreenRectOf(d->cursorAt);
        // Set after all controls have painted, so it overrides the cursor the focused control
        // asked for.
        cursorRequest = CursorRequest{r.x, r.y, true};
    }
}

}  // namespace

const Device& Metrics() {
    if (Screen* screen = GetScreen())
        if (const Device* d = screen->Metrics()) return *d;
    // Must be declared before `cells`, whose painter keeps a pointer to it. Being empty, it gives
    // that painter an empty clip: the device serves for measuring, and drawing on it has no
    // effect.
    static CellGrid none;
    static const CellDevice cells(Painter(none, Rect{}, 0, 0));
    return cells;
}

void PaintAll() {
    System& s = Sys();
    if (!s.screen) return;
    int W = s.screen->Width(), H = s.screen->Height();
    // After a resize `front` no longer tells what the screen shows, so comparing with it would
    // leave stale cells. The full redraw sends each row whole.
    if (s.back.Width() != W || s.back.Height() != H) {
        s.back.Resize(W, H);
        s.front.Resize(W, H);
        s.fullRedraw = true;
    }
    s.back.Fill(Cell{U' ', CellRole::Desktop, 0});
    cursorRequest = CursorRequest{};
    CellDevice screen(Painter(s.back, Rect{0, 0, W, H}, 0, 0));
    // A copy, since paint handlers may reorder or close windows. Later entries paint over earlier
    // ones, and the popups below come after all of them.
    std::vector<HWND> order = s.zOrder;
    for (HWND t : order) PaintTopLevel(t, screen);
    if (s.droppedCombo && Get(s.droppedCombo)) PaintDroppedList(s.droppedCombo, screen);
    if (s.menuWindow && Get(s.menuWindow)) PaintSystemMenu(screen);
    if (Get(s.tip.control)) PaintTip(TopLevelOf(s.tip.control), screen);
}

// The windows a desktop host shows: every visible top-level window, bottom
// first, its client area where the window layer placed it.
std::vector<TopLevelView> HostedViews() {
    System& s = Sys();
    std::vector<TopLevelView> views;
    for (HWND t : s.zOrder) {
        Window* w = Get(t);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        Window* owner = Get(w->owner);
        DialogData* dialog = DialogOf(t);
        views.push_back(TopLevelView{.id = t.id,
                                     .owner = owner ? w->owner.id : 0,
                                     .rect = ClientRectOf(t),
                                     .title = GetShownTitle(t),
                                     .active = s.active == t,
                                     .modal = dialog && dialog->modal,
                                     .resizable = (w->style & WS_THICKFRAME) != 0});
    }
    return views;
}

// Paints each window on its own device: its client area with its
// controls, and the dropped list, system menu or tip that belongs to it,
// which stay inside it.
void PaintHosted(WindowHost& host) {
    System& s = Sys();
    const std::vector<TopLevelView> views = HostedViews();
    // The host learns of the present set of windows before it is asked for a device for one of
    // them.
    host.Arrange(views);
    for (const TopLevelView& view : views) {
        Device* d = host.BeginPaint(view.id);
        // A window without a device is passed over for this round, with no matching EndPaint.
        if (!d) continue;
        const HWND top{view.id};
        CallProc(top, WM_PAINT, reinterpret_cast<WPARAM>(d), 0);
        Window* w = Get(top);
        std::vector<HWND> children = w ? w->children : std::vector<HWND>{};
        for (HWND ch : children)
            if (Window* cw = Get(ch)) PaintWindowTree(ch, *d, cw->rect);
        // Popups are placed in screen units: seen through a device whose
        // origin is the screen's.
        std::unique_ptr<Device> screen = d->Sub(Rect{-view.rect.x, -view.rect.y, view.rect.Right(), view.rect.Bottom()});
        if (s.droppedCombo && Get(s.droppedCombo) && TopLevelOf(s.droppedCombo) == top)
            PaintDroppedList(s.droppedCombo, *screen);
        if (s.menuWindow && Get(s.menuWindow) && TopLevelOf(s.menuWindow) == top) PaintSystemMenu(*screen);
        // Needs no test here: PaintTip returns at once unless a tip shows and its control belongs
        // to `top`.
        PaintTip(top, *screen);
        host.EndPaint(view.id);
    }
}

}  // namespace wnd

void RepaintScreen() {
    using namespace wnd;
    System& s = Sys();
    if (!s.screen) return;
    // A screen with a host paints by window, so the cell grids, the comparison and the cursor
    // request below are not used for it.
    if (WindowHost* host = s.screen->Host()) {
        PaintHosted(*host);
        s.dirty = false;
        s.lastPaintMs = NowMs();
        TellWatcher();
        return;
    }
    PaintAll();
    int W = s.back.Width(), H = s.back.Height();
    for (int y = 0; y < H; ++y) {
        auto back = s.back.Row(y);
        auto front = s.front.Row(y);
        int x = 0;
        while (x < W) {
            if (!s.fullRedraw && back[static_cast<std::size_t>(x)] == front[static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            // Neighbouring changed cells go out in one Write. If columns 3, 4, 5 and 9 differ,
            // there are two calls: three cells at 3 and one cell at 9.
            int start = x;
            while (x < W && (s.fullRedraw || !(back[static_cast<std::size_t>(x)] == front[static_cast<std::size_t>(x)]))) ++x;
            s.screen->Write(start, y, back.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(x - start)));
            // `front` must record just what was sent, because the next frame is compared with it.
            for (int i = start; i < x; ++i) s.front.At(i, y) = s.back.At(i, y);
        }
    }
    s.screen->SetCursor(cursorRequest.x, cursorRequest.y, cursorRequest.visible);
    s.screen->Flush();
    // Cleared after all rows have gone out, as the loop above reads it for each cell.
    s.fullRedraw = false;
    s.dirty = false;
    s.lastPaintMs = NowMs();
    TellWatcher();
}

}  // namespace brivox
