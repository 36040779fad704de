// SPDX-License-Identifier: MIT
// List boxes (sorted or not, single or multiple selection) and drop-down
// list combo boxes, which share the item list.
#include <algorithm>
#include <optional>
#include <numeric>

#include "os/text.h"
#include "window/window_internal.h"

namespace brivox::wnd {

namespace {

using Item = ListEntry;

// The name inside a directory entry's brackets ("[apt]" gives "apt"), or
// the whole text.
std::string_view NameOf(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
    return text;
}

bool IsBracketed(std::string_view text) { return NameOf(text).size() != text.size(); }

// Sorted lists order entries without regard to ASCII case, ties in byte
// order. Two directory entries compare by the names inside their brackets,
// so a name sorts before the names that extend it: [apt] before
// [apt-transport-https], [fd] before [fdinfo].
bool SortsBefore(std::string_view a, std::string_view b) {
    const bool names = IsBracketed(a) && IsBracketed(b);
    std::string_view x = names ? NameOf(a) : a, y = names ? NameOf(b) : b;
    int c = lstrcmpi(x, y);
    return c != 0 ? c < 0 : x < y;
}

// The order of the raw texts, which a search by prefix can rely on.
bool TextBefore(std::string_view a, std::string_view b) { return lstrcmpi(a, b) < 0; }

struct ItemList {
    std::vector<Item> items;
    int cur = -1;    // single selection: the selected entry; multiple: the caret
    int top = 0;     // first entry shown
    bool sorted = false;
    // A sorted list whose texts are in the order of TextBefore too, so that
    // Find may search by halves.
    bool ordered = true;

    int Count() const { return static_cast<int>(items.size()); }
    // The entry drawn as current in a focused list, and the one that keys
    // move from: the current entry, or while there is none (after the list
    // was filled) the first entry shown; -1 for an empty list.
    int Caret() const {
        if (cur >= 0 && cur < Count()) return cur;
        return Count() > 0 ? std::clamp(top, 0, Count() - 1) : -1;
    }
    bool Valid(WPARAM i) const { return static_cast<std::intptr_t>(i) >= 0 && static_cast<std::intptr_t>(i) < Count(); }

    int Add(std::string_view text) {
        int at = Count();
        if (sorted) {
            auto it = std::upper_bound(items.begin(), items.end(), text,
                                       [](std::string_view t, const Item& e) { return SortsBefore(t, e.text); });
            at = static_cast<int>(it - items.begin());
        }
        return Insert(at, text);
    }
    // An insertion at a given place keeps a sorted list in order only when
    // the new entry fits between its neighbours; otherwise Find falls back
    // to a scan until the list is emptied or filled again.
    int Insert(int at, std::string_view text) {
        const auto place = items.begin() + at;
        if (sorted && ordered)
            ordered = (place == items.begin() || !TextBefore(text, std::prev(place)->text)) &&
                      (place == items.end() || !TextBefore(place->text, text));
        items.insert(place, Item{std::string(text)});
        if (cur >= at) ++cur;
        return at;
    }
    // The first entry after startParam (from the top when it names no entry,
    // wrapping round) that begins with `prefix`, without regard to case.
    int Find(WPARAM startParam, std::string_view prefix) const {
        int n = Count();
        if (n == 0) return -1;
        auto start = static_cast<std::intptr_t>(startParam);
        int first = (start < 0 || start >= n) ? 0 : static_cast<int>(start) + 1;
        if (sorted && ordered) return FindInOrder(first, prefix);
        for (int k = 0; k < n; ++k) {
            int i = (first + k) % n;
            if (StartsWithNoCase(items[static_cast<std::size_t>(i)].text, prefix)) return i;
        }
        return -1;
    }
    // In a list sorted without regard to case, the entries that begin with
    // `prefix` are one run: each entry's first prefix-length bytes compare
    // below, equal to or above the prefix in the order of the list. Two binary
    // searches find the run; the answer is `first` when it lies inside the
    // run, else the run's first entry (directly or after wrapping round).
    int FindInOrder(int first, std::string_view prefix) const {
        auto head = [&](const Item& e) { return std::string_view(e.text).substr(0, prefix.size()); };
        auto low = std::partition_point(items.begin(), items.end(),
                                        [&](const Item& e) { return lstrcmpi(head(e), prefix) < 0; });
        auto high = std::partition_point(low, items.end(),
                                         [&](const Item& e) { return lstrcmpi(head(e), prefix) == 0; });
        if (low == high) return -1;
        const int lo = static_cast<int>(low - items.begin());
        const int hi = static_cast<int>(high - items.begin());
        return first >= lo && first < hi ? first : lo;
    }
    // Type-ahead: the first entry after the caret (wrapping round) whose
    // name (inside the brackets of a directory entry) begins with `c`, case
    // ignored; failing that, whose text does ("[" finds a directory).
    int FindTyped(char c) const {
        const int n = Count();
        const std::string_view prefix(&c, 1);
        for (bool byName : {true, false}) {
            for (int k = 1; k <= n; ++k) {
                const int i = ((cur < 0 ? -1 : cur) + k) % n;
                std::string_view text = items[static_cast<std::size_t>(i)].text;
                if (StartsWithNoCase(byName ? NameOf(text) : text, prefix)) return i;
            }
        }
        return -1;
    }
    void Reset() {
        items.clear();
        cur = -1;
        top = 0;
        ordered = true;
    }
    void ShowEntry(int i, int rows) {
        if (i < 0) return;
        if (i < top) top = i;
        if (rows > 0 && i >= top + rows) top = i - rows + 1;
        ClampTop(rows);
    }
    void ClampTop(int rows) { top = std::max(0, std::min(top, Count() - std::max(1, rows))); }
};

struct ListData : Extra {
    ItemList list;
    int dragAt = -1;  // dragging the scroll thumb: the pointer's distance below its top
};

struct ComboData : Extra {
    ItemList list;
    int dropRows = 1;
    int dropCaret = -1;
    int dropTop = 0;
};

ListData* ListOf(HWND h) {
    Window* w = Get(h);
    return w ? dynamic_cast<ListData*>(w->extra.get()) : nullptr;
}
ComboData* ComboOf(HWND h) {
    Window* w = Get(h);
    return w ? dynamic_cast<ComboData*>(w->extra.get()) : nullptr;
}

bool IsMulti(const Window& w) { return (w.style & LBS_MULTIPLESEL) != 0; }
// Entries take the width left of the scroll bar, a line each.
// The part of a list inside its border: all of it in cells, which show a
// list by its colour; inside a thin frame where units are finer.
Rect ListArea(const Window& w) {
    const Rect all{0, 0, w.rect.w, w.rect.h};
    return Metrics().DialogUnits() ? Metrics().Interior(all, EdgeKind::Flat) : all;
}
int ItemWidth(const Window& w) {
    const Rect area = ListArea(w);
    return (w.style & WS_VSCROLL) ? std::max(1, area.w - Metrics().ScrollBarWidth()) : area.w;
}
int RowsOf(const Window& w) { return ListArea(w).h / Metrics().LineHeight(); }

void NotifyIf(HWND h, WORD code) {
    Window* w = Get(h);
    if (w && (w->style & LBS_NOTIFY)) Notify(h, code);
}

// An entry as it fits the list's width; a directory entry keeps its
// closing bracket ("[apt-transport-h…]").
std::string FitEntry(const Device& d, std::string_view text, int width) {
    if (d.TextWidth(text) <= width || !IsBracketed(text)) return d.Fit(text, width);
    const int brackets = d.TextWidth("[]");
    if (width < brackets + d.TextWidth("x")) return d.Fit(text, width);
    std::string fitted = "[";
    fitted += d.Fit(NameOf(text), width - brackets);
    fitted += ']';
    return fitted;
}

// The entries from the top one shown, a line each. The caret entry of a
// focused list has a look of its own, selected or not (the terminal
// underlines it where there are no colours).
void PaintItems(Device& d, const ItemList& l, int rows, int width, bool focused, bool multi, bool enabled,
                int caret) {
    if (focused && caret < 0 && l.Count() > 0) caret = l.top;  // no entry is current yet: the first shown is
    const int line = d.LineHeight();
    std::optional<Rect> ring;
    for (int r = 0; r < rows; ++r) {
        int i = l.top + r;
        CellRole role = enabled ? CellRole::Field : CellRole::Disabled;
        const Rect row{0, r * line, width, line};
        if (i < l.Count()) {
            const Item& it = l.items[static_cast<std::size_t>(i)];
            bool sel = multi ? it.selected : i == l.cur;
            if (sel && enabled) role = CellRole::FieldSelected;
            if (focused && i == caret) role = sel ? CellRole::FieldFocusSelected : CellRole::FieldFocus;
            d.FillRect(row, role);
            d.DrawText(row.x, row.y, FitEntry(d, it.text, width), role, width);
            if (focused && i == caret) ring = row;
        } else {
            d.FillRect(row, role);
        }
    }
    if (focused && l.Count() == 0) ring = Rect{0, 0, width, line};
    // The focus ring last and inside its row: drawn round the row, the row
    // below and the list's own edge covered it, and no focus showed.
    if (ring) d.DrawFocus(line > 1 ? d.Interior(*ring, EdgeKind::Flat) : *ring);
}

// ---- List box -------------------------------------------------------------------
void ListSelect(HWND h, int i, bool notify) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d || i < 0 || i >= d->list.Count()) return;
    int rows = RowsOf(*w);
    if (IsMulti(*w)) {
        d->list.cur = i;
    } else {
        bool changed = d->list.cur != i;
        d->list.cur = i;
        if (changed && notify) NotifyIf(h, LBN_SELCHANGE);
    }
    if (Get(h)) d->list.ShowEntry(i, rows);
    Invalidate();
}

void ListToggle(HWND h, int i) {
    ListData* d = ListOf(h);
    if (!d || i < 0 || i >= d->list.Count()) return;
    d->list.items[static_cast<std::size_t>(i)].selected = !d->list.items[static_cast<std::size_t>(i)].selected;
    d->list.cur = i;
    Invalidate();
    NotifyIf(h, LBN_SELCHANGE);
}

// Keys move from the entry drawn as current, also while no entry is current
// yet: Down goes to the entry below the one that shows the focus.
void ListKey(HWND h, int vk) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d || d->list.Count() == 0) return;
    int rows = std::max(1, RowsOf(*w));
    int from = d->list.Caret(), last = d->list.Count() - 1;
    int to = from;
    switch (vk) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = from + 1; break;
    case VK_PRIOR: to = from - (rows - 1); break;
    case VK_NEXT: to = from + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    case VK_SPACE:
        if (IsMulti(*w)) ListToggle(h, from);
        return;
    default: return;
    }
    ListSelect(h, std::clamp(to, 0, last), true);
}

void ListChar(HWND h, char32_t c) {
    ListData* d = ListOf(h);
    if (!d || c <= 0x20 || c >= 0x80) return;
    int i = d->list.FindTyped(static_cast<char>(c));
    if (i >= 0) ListSelect(h, i, true);
}

void ListScroll(HWND h, int delta) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d) return;
    d->list.top += delta;
    d->list.ClampTop(RowsOf(*w));
    Invalidate();
}

// The list's scroll bar, in the list's units.
Rect ScrollBarOf(const Window& w) {
    const Rect area = ListArea(w);
    return Rect{ItemWidth(w), 0, area.w - ItemWidth(w), area.h};
}
ScrollInfo ScrollInfoOf(const Window& w, const ItemList& l) { return ScrollInfo{l.top, l.Count(), RowsOf(w)}; }

// A press on the scroll bar: an arrow scrolls a line, the track a page
// towards the press; where the display has units finer than cells, a press
// on the thumb starts dragging it.
void ScrollBarPress(HWND h, int y) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d) return;
    const int rows = RowsOf(*w);
    const int height = ListArea(*w).h;
    const int arrow = Metrics().ScrollBarWidth();  // the arrow buttons are square
    if (y < arrow) {
        ListScroll(h, -1);
    } else if (y >= height - arrow) {
        ListScroll(h, 1);
    } else if (!Metrics().DialogUnits()) {
        ListScroll(h, y < height / 2 ? -(rows - 1) : rows - 1);
    } else if (const Rect thumb = ScrollThumb(ScrollBarOf(*w), ScrollInfoOf(*w, d->list)); y < thumb.y) {
        ListScroll(h, -(rows - 1));
    } else if (y >= thumb.Bottom()) {
        ListScroll(h, rows - 1);
    } else {
        d->dragAt = y - thumb.y;
    }
}

// The thumb dragged: the entries follow it.
void ScrollBarDrag(HWND h, int y) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d || d->dragAt < 0) return;
    const int top = ScrollTopAt(ScrollBarOf(*w), ScrollInfoOf(*w, d->list), y - d->dragAt);
    if (top != d->list.top) {
        d->list.top = top;
        d->list.ClampTop(RowsOf(*w));
        Invalidate();
    }
}

void ListMouse(HWND h, UINT msg, LPARAM lParam) {
    Window* w = Get(h);
    ListData* d = ListOf(h);
    if (!w || !d) return;
    const Rect area = ListArea(*w);
    int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))) - area.x;
    int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))) - area.y;
    int rows = RowsOf(*w);
    if (msg == WM_LBUTTONDOWN) SetFocus(h);
    if (!Get(h)) return;
    if ((w->style & WS_VSCROLL) && x >= ItemWidth(*w) && d->list.Count() > rows) {
        if (msg == WM_LBUTTONDOWN) ScrollBarPress(h, y);
        return;
    }
    int i = d->list.top + y / Metrics().LineHeight();
    if (i < 0 || i >= d->list.Count()) return;
    if (msg == WM_LBUTTONDOWN) {
        if (IsMulti(*w)) {
            ListToggle(h, i);
        } else {
            ListSelect(h, i, true);
        }
    } else if (msg == WM_LBUTTONDBLCLK) {
        if (!IsMulti(*w)) ListSelect(h, i, true);
        NotifyIf(h, LBN_DBLCLK);
    }
}

// ---- Combo box ------------------------------------------------------------------
void ComboSelect(HWND h, int i) {
    ComboData* d = ComboOf(h);
    if (!d || i < 0 || i >= d->list.Count() || d->list.cur == i) return;
    d->list.cur = i;
    Invalidate();
    Notify(h, CBN_SELCHANGE);
}

void OpenDropDown(HWND h) {
    ComboData* d = ComboOf(h);
    if (!d || Sys().droppedCombo == h) return;
    if (Sys().droppedCombo) CloseDropDown(Sys().droppedCombo);
    Sys().droppedCombo = h;
    d->dropCaret = d->list.cur;
    d->dropTop = d->list.top;
    ItemList tmp = d->list;
    tmp.top = d->dropTop;
    tmp.ShowEntry(std::max(0, d->dropCaret), d->dropRows);
    d->dropTop = tmp.top;
    Invalidate();
}

void ComboKey(HWND h, int vk, bool alt) {
    ComboData* d = ComboOf(h);
    if (!d) return;
    bool dropped = Sys().droppedCombo == h;
    int last = d->list.Count() - 1;
    if ((vk == VK_DOWN && alt) || vk == VK_F4) {
        if (dropped) {
            CloseDropDown(h);
        } else {
            OpenDropDown(h);
        }
        return;
    }
    if (dropped) {
        switch (vk) {
        case VK_UP: d->dropCaret = std::max(0, d->dropCaret - 1); break;
        case VK_DOWN: d->dropCaret = std::min(last, d->dropCaret + 1); break;
        case VK_HOME: d->dropCaret = 0; break;
        case VK_END: d->dropCaret = last; break;
        case VK_PRIOR: d->dropCaret = std::max(0, d->dropCaret - d->dropRows); break;
        case VK_NEXT: d->dropCaret = std::min(last, d->dropCaret + d->dropRows); break;
        case VK_RETURN: {
            int pick = d->dropCaret;
            CloseDropDown(h);
            ComboSelect(h, pick);
            return;
        }
        case VK_ESCAPE:
        case VK_TAB: CloseDropDown(h); return;
        default: return;
        }
        ItemList tmp = d->list;
        tmp.top = d->dropTop;
        tmp.ShowEntry(d->dropCaret, d->dropRows);
        d->dropTop = tmp.top;
        Invalidate();
        return;
    }
    if (last < 0) return;
    int cur = d->list.cur;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: ComboSelect(h, std::max(0, cur - 1)); break;
    case VK_DOWN:
    case VK_RIGHT: ComboSelect(h, std::min(last, cur + 1)); break;
    case VK_HOME: ComboSelect(h, 0); break;
    case VK_END: ComboSelect(h, last); break;
    default: break;
    }
}

void ComboMouse(HWND h, UINT msg, LPARAM lParam) {
    ComboData* d = ComboOf(h);
    if (!d || (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)) return;
    Rect box = ScreenRectOf(h);
    int sx = box.x + static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    int sy = box.y + static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    Rect list = DroppedListRect(h);
    if (Sys().droppedCombo == h && list.Contains(sx, sy)) {
        int i = d->dropTop + (sy - list.y) / Metrics().LineHeight();
        CloseDropDown(h);
        if (i >= 0 && i < d->list.Count()) ComboSelect(h, i);
        return;
    }
    SetFocus(h);
    if (Sys().droppedCombo == h) {
        CloseDropDown(h);
    } else {
        OpenDropDown(h);
    }
}

}  // namespace

LRESULT ListBoxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto d = std::make_unique<ListData>();
        d->list.sorted = (w->style & LBS_SORT) != 0;
        w->extra = std::move(d);
        // A list box is of whole entries: its height rounds down to whole
        // lines inside its border, so that it ends above the template's
        // next control rather than under it.
        if (!(w->style & LBS_NOINTEGRALHEIGHT)) {
            const int line = Metrics().LineHeight(), inside = ListArea(*w).h;
            w->rect.h -= inside - std::max(1, inside / line) * line;
        }
        return 0;
    }
    ListData* d = ListOf(h);
    if (!d) return DefWindowProc(h, msg, wParam, lParam);
    ItemList& l = d->list;
    bool multi = IsMulti(*w);
    auto index = static_cast<std::intptr_t>(wParam);
    switch (msg) {
    case LB_ADDSTRING: Invalidate(); return l.Add(ParamText(lParam));
    case LB_INSERTSTRING:
        if (index > l.Count()) return LB_ERR;
        Invalidate();
        return l.Insert(index < 0 ? l.Count() : static_cast<int>(index), ParamText(lParam));
    case LB_DELETESTRING:
        if (!l.Valid(wParam)) return LB_ERR;
        l.items.erase(l.items.begin() + index);
        if (l.cur == index) {
            l.cur = -1;
        } else if (l.cur > index) {
            --l.cur;
        }
        l.ClampTop(RowsOf(*w));
        Invalidate();
        return l.Count();
    case LB_RESETCONTENT: l.Reset(); Invalidate(); return 0;
    case LB_GETCOUNT: return l.Count();
    case LB_GETTEXT:
        if (!l.Valid(wParam)) return LB_ERR;
        if (std::string* out = ParamOut(lParam)) *out = l.items[static_cast<std::size_t>(index)].text;
        return static_cast<LRESULT>(l.items[static_cast<std::size_t>(index)].text.size());
    case LB_GETTEXTLEN:
        return l.Valid(wParam) ? static_cast<LRESULT>(l.items[static_cast<std::size_t>(index)].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return l.Valid(wParam) ? l.items[static_cast<std::size_t>(index)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!l.Valid(wParam)) return LB_ERR;
        l.items[static_cast<std::size_t>(index)].data = lParam;
        return 0;
    case LB_FINDSTRING: return l.Find(wParam, ParamText(lParam));
    case LB_SETSEL: {
        if (!multi) return LB_ERR;
        auto i = static_cast<std::intptr_t>(lParam);
        if (i == -1) {
            for (Item& it : l.items) it.selected = wParam != 0;
        } else if (i >= 0 && i < l.Count()) {
            l.items[static_cast<std::size_t>(i)].selected = wParam != 0;
            l.cur = static_cast<int>(i);
        } else {
            return LB_ERR;
        }
        Invalidate();
        return 0;
    }
    case LB_GETSEL:
        if (!l.Valid(wParam)) return LB_ERR;
        return multi ? (l.items[static_cast<std::size_t>(index)].selected ? 1 : 0) : (index == l.cur ? 1 : 0);
    case LB_SETCURSEL:
        if (multi) return LB_ERR;
        Invalidate();
        if (index == -1 || !l.Valid(wParam)) {
            l.cur = -1;
            return LB_ERR;
        }
        l.cur = static_cast<int>(index);
        l.ShowEntry(l.cur, RowsOf(*w));
        return l.cur;
    case LB_GETCURSEL: return l.cur >= 0 && l.cur < l.Count() ? l.cur : LB_ERR;
    case LB_GETCARETINDEX: return l.Count() > 0 ? l.Caret() : LB_ERR;
    case LB_GETSELCOUNT:
        if (!multi) return LB_ERR;
        return std::count_if(l.items.begin(), l.items.end(), [](const Item& it) { return it.selected; });
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
        if (!l.Valid(wParam)) return LB_ERR;
        l.top = static_cast<int>(index);
        l.ClampTop(RowsOf(*w));
        Invalidate();
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: ListKey(h, static_cast<int>(wParam)); return 0;
    case WM_CHAR: ListChar(h, static_cast<char32_t>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: ListMouse(h, msg, lParam); return 0;
    case WM_MOUSEMOVE:
        ScrollBarDrag(h, static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))) - ListArea(*w).y);
        return 0;
    case WM_LBUTTONUP:
        if (ListData* data = ListOf(h)) data->dragAt = -1;
        return 0;
    case WM_MOUSEWHEEL:
        ListScroll(h, static_cast<std::intptr_t>(wParam) > 0 ? -3 : 3);
        return 0;
    case WM_PAINT: {
        Device& outer = *reinterpret_cast<Device*>(wParam);
        bool enabled = (w->style & WS_DISABLED) == 0;
        const Rect area = ListArea(*w);
        if (area.w != w->rect.w) {
            outer.FillRect(Rect{0, 0, outer.Width(), outer.Height()}, CellRole::Field);
            outer.DrawEdge(Rect{0, 0, outer.Width(), outer.Height()}, EdgeKind::Flat, 0, CellRole::Field);
        }
        std::unique_ptr<Device> inner = outer.Sub(area);
        Device& d = *inner;
        int width = ItemWidth(*w);
        const int rows = d.Height() / d.LineHeight();
        PaintItems(d, l, rows, width, Sys().focus == h, multi, enabled, l.Caret());
        if (w->style & WS_VSCROLL)
            d.DrawScrollBar(Rect{width, 0, d.Width() - width, d.Height()}, ScrollInfo{l.top, l.Count(), rows},
                            CellRole::Field);
        return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT ComboBoxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto d = std::make_unique<ComboData>();
        d->list.sorted = (w->style & CBS_SORT) != 0;
        // The template's height holds the closed box and its dropped list;
        // closed, the box is one line of cells, or 12 dialog units high
        // (as an edit field) where the display maps dialog units itself.
        const int line = Metrics().LineHeight();
        const std::optional<DialogBase> base = Metrics().DialogUnits();
        const int closed = base ? base->Y(12) : line;
        d->dropRows = std::max(1, (w->rect.h - closed) / line);
        w->rect.h = closed;
        w->extra = std::move(d);
        return 0;
    }
    ComboData* d = ComboOf(h);
    if (!d) return DefWindowProc(h, msg, wParam, lParam);
    ItemList& l = d->list;
    auto index = static_cast<std::intptr_t>(wParam);
    switch (msg) {
    case CB_ADDSTRING: Invalidate(); return l.Add(ParamText(lParam));
    case CB_RESETCONTENT: l.Reset(); Invalidate(); return 0;
    case CB_GETCOUNT: return l.Count();
    case CB_GETCURSEL: return l.cur >= 0 && l.cur < l.Count() ? l.cur : CB_ERR;
    case CB_SETCURSEL:
        Invalidate();
        if (index == -1 || !l.Valid(wParam)) {
            l.cur = -1;
            return CB_ERR;
        }
        l.cur = static_cast<int>(index);
        return l.cur;
    case CB_FINDSTRING: return l.Find(wParam, ParamText(lParam));
    case CB_GETLBTEXT:
        if (!l.Valid(wParam)) return CB_ERR;
        if (std::string* out = ParamOut(lParam)) *out = l.items[static_cast<std::size_t>(index)].text;
        return static_cast<LRESULT>(l.items[static_cast<std::size_t>(index)].text.size());
    case CB_GETLBTEXTLEN:
        return l.Valid(wParam) ? static_cast<LRESULT>(l.items[static_cast<std::size_t>(index)].text.size()) : CB_ERR;
    case CB_SHOWDROPDOWN:
        if (wParam) {
            OpenDropDown(h);
        } else {
            CloseDropDown(h);
        }
        return 1;
    case CB_GETDROPPEDSTATE: return Sys().droppedCombo == h ? 1 : 0;
    case WM_GETTEXT: {
        std::string_view text = l.cur >= 0 ? std::string_view(l.items[static_cast<std::size_t>(l.cur)].text) : "";
        return CopyTextOut(text, lParam, wParam);
    }
    case WM_GETTEXTLENGTH:
        return l.cur >= 0 ? static_cast<LRESULT>(l.items[static_cast<std::size_t>(l.cur)].text.size()) : 0;
    case WM_GETDLGCODE: {
        // F4 opens and closes the list; an open list takes every key (Esc
        // closes it, Enter picks).
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        bool f4 = m && m->message == WM_KEYDOWN && m->wParam == static_cast<WPARAM>(VK_F4);
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (Sys().droppedCombo == h || f4 ? DLGC_WANTALLKEYS : 0);
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (msg == WM_SYSKEYDOWN && wParam != static_cast<WPARAM>(VK_DOWN) && wParam != static_cast<WPARAM>(VK_UP))
            return DefWindowProc(h, msg, wParam, lParam);
        ComboKey(h, static_cast<int>(wParam), msg == WM_SYSKEYDOWN);
        return 0;
    case WM_CHAR: {
        auto c = static_cast<char32_t>(wParam);
        if (c > 0x20 && c < 0x80) {
            int i = l.Find(static_cast<WPARAM>(l.cur), std::string(1, static_cast<char>(c)));
            if (i >= 0) ComboSelect(h, i);
        }
        return 0;
    }
    case WM_KILLFOCUS:
        if (Sys().droppedCombo == h) CloseDropDown(h);
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL: ComboMouse(h, msg, lParam); return 0;
    case WM_PAINT: {
        Device& d = *reinterpret_cast<Device*>(wParam);
        bool enabled = (w->style & WS_DISABLED) == 0;
        bool focused = Sys().focus == h;
        CellRole role = !enabled ? CellRole::Disabled : focused ? CellRole::FieldFocus : CellRole::Field;
        const Rect box{0, 0, d.Width(), std::max(d.LineHeight(), d.Height())};
        const Rect inner = d.Interior(box, EdgeKind::Sunken);
        const int arrowW = d.ScrollBarWidth();
        const int textY = inner.y + (inner.h - d.LineHeight()) / 2;
        d.FillRect(box, role);
        d.DrawEdge(box, EdgeKind::Sunken, 0, role);
        if (l.cur >= 0)
            d.DrawText(inner.x, textY, d.Fit(l.items[static_cast<std::size_t>(l.cur)].text, inner.w - arrowW), role);
        const Rect arrow{inner.Right() - arrowW, inner.y, arrowW, inner.h};
        d.DrawArrow(arrow, ArrowKind::Down, enabled ? CellRole::Button : CellRole::Disabled);
        if (focused) d.DrawFocus(Rect{inner.x, inner.y, arrow.x - inner.x, inner.h});
        return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

Rect DroppedListRect(HWND combo) {
    ComboData* d = ComboOf(combo);
    if (!d) return {};
    Rect r = ScreenRectOf(combo);
    const int height = std::min(d->dropRows, std::max(1, d->list.Count())) * Metrics().LineHeight();
    const Rect bounds = PopupBounds(combo);
    int y = r.Bottom();
    if (y + height > bounds.Bottom()) y = std::max(bounds.y, r.y - height);
    return Rect{r.x, y, r.w, height};
}

void PaintDroppedList(HWND combo, Device& screen) {
    ComboData* d = ComboOf(combo);
    if (!d) return;
    Rect r = DroppedListRect(combo);
    if (screen.DialogUnits()) {  // a shadow below and right of the popup
        const int off = std::max(2, screen.LineHeight() / 4);
        screen.FillRect(Rect{r.x + off, r.y + off, r.w, r.h}, CellRole::Shadow);
    }
    std::unique_ptr<Device> q = screen.Sub(r);
    ItemList view = d->list;
    view.top = d->dropTop;
    view.cur = -1;
    const int line = q->LineHeight();
    const int rows = r.h / line;
    int width = d->list.Count() > rows ? r.w - q->ScrollBarWidth() : r.w;
    PaintItems(*q, view, rows, width, true, false, true, d->dropCaret);
    for (int row = 0; row < rows; ++row) {
        const int i = d->dropTop + row;
        const CellRole role = i == d->dropCaret ? CellRole::FieldSelected : CellRole::Field;
        if (i == d->dropCaret) q->FillRect(Rect{0, row * line, width, line}, CellRole::FieldSelected);
        if (i < d->list.Count())
            q->DrawText(0, row * line, q->Fit(d->list.items[static_cast<std::size_t>(i)].text, width), role, width);
    }
    if (width < r.w)
        q->DrawScrollBar(Rect{width, 0, r.w - width, r.h}, ScrollInfo{d->dropTop, d->list.Count(), rows},
                         CellRole::Field);
    // Where popups are drawn in finer units they have a border, as menus do.
    if (q->DialogUnits()) q->DrawEdge(Rect{0, 0, r.w, r.h}, EdgeKind::Flat, 0, CellRole::Menu);
}

void CloseDropDown(HWND combo) {
    if (Sys().droppedCombo == combo) {
        Sys().droppedCombo = HWND{};
        Invalidate();
    }
}

// Puts `entries` in the order of a sorted list, equal texts in the order
// given, without a second copy of the entries: a directory of a hundred
// thousand names is sorted by their numbers, four bytes each, and the
// entries then moved round the cycles of that order.
void SortEntries(std::vector<ListEntry>& entries) {
    std::vector<std::uint32_t> order(entries.size());  // a list holds fewer than 2^31 entries
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return SortsBefore(entries[a].text, entries[b].text); });
    // Place i gets the entry order[i] names; each place is marked done by
    // pointing at itself once filled.
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        ListEntry first = std::move(entries[start]);
        std::uint32_t place = start;
        while (order[place] != start) {
            const std::uint32_t from = order[place];
            entries[place] = std::move(entries[from]);
            order[place] = place;
            place = from;
        }
        entries[place] = std::move(first);
        order[place] = place;
    }
}

void ListBoxFill(HWND list, std::vector<ListEntry> entries) {
    ListData* d = ListOf(list);
    if (!d) return;
    for (ListEntry& e : entries) e.selected = false;
    if (d->list.sorted) SortEntries(entries);
    d->list.Reset();
    d->list.items = std::move(entries);
    d->list.ordered = std::is_sorted(d->list.items.begin(), d->list.items.end(),
                                     [](const Item& a, const Item& b) { return TextBefore(a.text, b.text); });
    Invalidate();
}

namespace {

// A combo box's current entry, where it is cut in the closed box.
std::optional<CutText> ComboCutText(const Window& w, const ComboData& c, Rect screen) {
    if (c.list.cur < 0 || c.list.cur >= c.list.Count()) return std::nullopt;
    const Device& m = Metrics();
    const Rect box{0, 0, w.rect.w, std::max(m.LineHeight(), w.rect.h)};
    const Rect inner = m.Interior(box, EdgeKind::Sunken);
    const int width = inner.w - m.ScrollBarWidth();
    const std::string& text = c.list.items[static_cast<std::size_t>(c.list.cur)].text;
    if (m.Fit(text, width) == text) return std::nullopt;
    const int textY = inner.y + (inner.h - m.LineHeight()) / 2;
    return CutText{text, Rect{screen.x + inner.x, screen.y + textY, width, m.LineHeight()}};
}

}  // namespace

std::optional<CutText> ListCutText(HWND h, std::optional<POINT> at) {
    Window* w = Get(h);
    if (!w) return std::nullopt;
    const Rect screen = ScreenRectOf(h);
    if (const ComboData* c = ComboOf(h)) return ComboCutText(*w, *c, screen);
    const ListData* d = ListOf(h);
    if (!d) return std::nullopt;
    const ItemList& l = d->list;
    const Rect area = ListArea(*w);
    const int line = Metrics().LineHeight(), rows = RowsOf(*w), width = ItemWidth(*w);
    int index = l.Caret();
    if (at) {
        const int x = at->x - screen.x - area.x, y = at->y - screen.y - area.y;
        if (x < 0 || x >= width || y < 0 || y >= rows * line) return std::nullopt;
        index = l.top + y / line;
    }
    const int row = index - l.top;
    if (index < 0 || index >= l.Count() || row < 0 || row >= rows) return std::nullopt;
    const std::string& text = l.items[static_cast<std::size_t>(index)].text;
    if (FitEntry(Metrics(), text, width) == text) return std::nullopt;
    return CutText{text, Rect{screen.x + area.x, screen.y + area.y + row * line, width, line}};
}

}  // namespace brivox::wnd

namespace brivox {

std::string_view ListBoxTextView(HWND list, int index) {
    const wnd::ListData* d = wnd::ListOf(list);
    if (!d || !d->list.Valid(static_cast<WPARAM>(index))) return {};
    return d->list.items[static_cast<std::size_t>(index)].text;
}

}  // namespace brivox
