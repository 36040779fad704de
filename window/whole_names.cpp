// SPDX-License-Identifier: MIT
// Whole names on demand. A list entry, a combo box's entry or a static's
// text that its control shows cut ("distro-12.5.0-a…") is shown whole in two
// places: in the title of its window while it is the focused entry, on
// every display; and, where the display reports a pointer at rest, in a tip
// laid over the cut text, wrapped when it is wider than the window.
#include <algorithm>

#include "window/window_internal.h"

namespace brivox::wnd {

namespace {

// A tip's text lines and its box (screen units), inside `bounds`.
struct TipLayout {
    Rect box;
    int pad = 0;
    std::vector<std::string> lines;
};

// The tip's text starts where the cut text starts, so the name seems to
// grow in place; it moves left, then up, to stay inside the window. Cells
// show it as a plain run of text; finer units give it a frame and a margin.
TipLayout LayOutTip(const CutText& cut, Rect bounds) {
    const Device& m = Metrics();
    TipLayout t;
    if (m.DialogUnits()) {
        const Rect probe{0, 0, 100, 100};
        t.pad = m.Interior(probe, EdgeKind::Flat).x + std::max(1, m.LineHeight() / 8);
    }
    const int room = std::max(1, bounds.w - 2 * t.pad);
    if (m.TextWidth(cut.whole) <= room) {
        t.lines.push_back(cut.whole);
    } else {
        t.lines = WrapText(m, cut.whole, room);
    }
    int width = 0;
    for (const std::string& line : t.lines) width = std::max(width, m.TextWidth(line));
    const int w = width + 2 * t.pad, h = static_cast<int>(t.lines.size()) * m.LineHeight() + 2 * t.pad;
    const int x = std::max(bounds.x, std::min(cut.at.x - t.pad, bounds.Right() - w));
    const int y = std::max(bounds.y, std::min(cut.at.y - t.pad, bounds.Bottom() - h));
    t.box = Rect{x, y, w, h};
    return t;
}

// The tip that shows now: its text asked of the control at each look, so
// it follows an entry that changes under a resting pointer.
std::optional<CutText> ShownTip() {
    const System& s = Sys();
    if (!Get(s.tip.control)) return std::nullopt;
    return CutTextOf(s.tip.control, POINT{s.tip.x, s.tip.y});
}

}  // namespace

std::optional<CutText> CutTextOf(HWND control, std::optional<POINT> at) {
    const Window* w = Get(control);
    if (!w || !IsWindowVisible(control)) return std::nullopt;
    switch (w->kind) {
    case Kind::ListBox:
    case Kind::ComboBox: return ListCutText(control, at);
    case Kind::Static: return StaticCutText(control);
    default: return std::nullopt;
    }
}

void RestPointer(HWND control, int x, int y) {
    System& s = Sys();
    const bool shown = ShownTip().has_value();
    s.tip = System::Tip{control, x, y};
    if (shown || ShownTip()) Invalidate();
}

void MovePointer(int x, int y) {
    const std::optional<CutText> tip = ShownTip();
    if (tip && tip->at.Contains(x, y)) return;  // still over the text it shows
    HideTip();
}

void HideTip() {
    System& s = Sys();
    if (!s.tip.control) return;
    const bool shown = ShownTip().has_value();
    s.tip = System::Tip{};
    if (shown) Invalidate();
}

void PaintTip(HWND top, Device& screen) {
    const std::optional<CutText> tip = ShownTip();
    if (!tip || TopLevelOf(Sys().tip.control) != top) return;
    const TipLayout t = LayOutTip(*tip, PopupBounds(Sys().tip.control));
    screen.FillRect(t.box, CellRole::Menu);
    if (t.pad > 0) screen.DrawEdge(t.box, EdgeKind::Flat, 0, CellRole::Menu);
    const int line = screen.LineHeight();
    for (std::size_t i = 0; i < t.lines.size(); ++i)
        screen.DrawText(t.box.x + t.pad, t.box.y + t.pad + static_cast<int>(i) * line, t.lines[i], CellRole::Menu,
                        t.box.w - 2 * t.pad);
}

}  // namespace brivox::wnd

namespace brivox {

std::string GetShownTitle(HWND top) {
    using namespace wnd;
    const Window* w = Get(top);
    if (!w) return {};
    const HWND focus = Sys().focus;
    if (focus == top || !IsDescendant(top, focus)) return w->text;
    const std::optional<CutText> cut = CutTextOf(focus, std::nullopt);
    if (!cut) return w->text;
    if (w->text.empty()) return InertText(cut->whole);
    const Screen* screen = GetScreen();
    return InertText(cut->whole) + (!screen || screen->ShowsUtf8() ? " \u2014 " : " - ") + w->text;
}

BOOL GetShownTip(HWND top, RECT* place, std::string* text) {
    using namespace wnd;
    const std::optional<CutText> tip = ShownTip();
    if (!tip || TopLevelOf(Sys().tip.control) != top) return 0;
    const Rect box = LayOutTip(*tip, PopupBounds(Sys().tip.control)).box;
    if (place) *place = RECT{box.x, box.y, box.Right(), box.Bottom()};
    if (text) *text = tip->whole;
    return 1;
}

}  // namespace brivox
