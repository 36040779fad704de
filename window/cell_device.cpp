// SPDX-License-Identifier: MIT
// The cell device: the drawing calls of device.h as characters and colour
// roles in the cell grid. Edges are brackets, arrows or box-drawing lines,
// a check box is "[X]", a scroll bar a column of blocks, and the focus and
// the caret place the terminal's cursor.
#include <algorithm>

#include "window/device.h"

namespace brivox {

int CellDevice::TextWidth(std::string_view utf8, unsigned flags) const {
    return (flags & TEXT_MNEMONIC) ? MnemonicTextColumns(utf8) : TextColumns(utf8);
}

std::string CellDevice::Fit(std::string_view utf8, int width, CutAt where) const {
    return FitText(utf8, width, where);
}

// A button's brackets take a column at each end; a frame line one cell on
// every side (on both ends only, round a single row).
Rect CellDevice::Interior(Rect r, EdgeKind kind) const {
    switch (kind) {
    case EdgeKind::Raised: return Rect{r.x + 1, r.y, std::max(0, r.w - 2), r.h};
    case EdgeKind::Flat:
        if (r.h >= 3) return Rect{r.x + 1, r.y + 1, std::max(0, r.w - 2), r.h - 2};
        return Rect{r.x + 1, r.y, std::max(0, r.w - 2), r.h};
    case EdgeKind::Sunken: return r;  // fields show by their colour
    }
    return r;
}

void CellDevice::FillRect(Rect r, CellRole role) { p_.Fill(r.x, r.y, r.w, r.h, role); }

void CellDevice::DrawEdge(Rect r, EdgeKind kind, unsigned look, CellRole role) {
    if (r.w <= 0 || r.h <= 0) return;
    switch (kind) {
    case EdgeKind::Raised: {
        const bool marked = (look & EDGE_DEFAULT) != 0;
        p_.Put(r.x, r.y, marked ? U'►' : U'[', role, CELL_BOLD);
        p_.Put(r.Right() - 1, r.y, marked ? U'◄' : U']', role, CELL_BOLD);
        return;
    }
    case EdgeKind::Flat:
        if (r.h >= 3) {
            p_.Box(r.x, r.y, r.w, r.h, role);
        } else {
            p_.Put(r.x, r.y, U'│', role);
            p_.Put(r.Right() - 1, r.y, U'│', role);
        }
        return;
    case EdgeKind::Sunken: return;
    }
}

int CellDevice::DrawText(int x, int y, std::string_view utf8, CellRole role, int maxWidth, unsigned flags) {
    if (flags & TEXT_MNEMONIC) return p_.TextWithMnemonic(x, y, utf8, role, maxWidth);
    return p_.Text(x, y, utf8, role, maxWidth, (flags & TEXT_BOLD) ? CELL_BOLD : 0);
}

void CellDevice::DrawCheck(Rect box, bool checked, CellRole boxRole, CellRole markRole, bool focused) {
    p_.Text(box.x, box.y, "[ ]", boxRole);
    if (checked) p_.Put(box.x + 1, box.y, U'X', markRole, focused ? CELL_BOLD : 0);
    if (focused) p_.SetCursor(box.x + 1, box.y);
}

// Arrows at both ends of a shaded track, the thumb where the shown entries
// lie; blank while everything fits.
void CellDevice::DrawScrollBar(Rect r, ScrollInfo info, CellRole role) {
    const int x = r.x, rows = r.h;
    if (rows <= 0) return;
    if (info.count <= info.page) {
        p_.Fill(x, r.y, 1, rows, role, U' ');
        return;
    }
    p_.Fill(x, r.y, 1, rows, role, U'░');
    p_.Put(x, r.y, U'▲', role);
    p_.Put(x, r.y + rows - 1, U'▼', role);
    if (rows > 2) {
        const int track = rows - 2;
        const int maxTop = info.count - info.page;
        const int thumb = 1 + (maxTop > 0 ? (info.top * (track - 1) + maxTop / 2) / maxTop : 0);
        p_.Put(x, r.y + thumb, U'█', role);
    }
}

void CellDevice::DrawArrow(Rect r, ArrowKind kind, CellRole role) {
    p_.Put(r.x, r.y, kind == ArrowKind::Down ? U'▼' : U'▲', role);
}

void CellDevice::DrawIcon(Rect r, IconKind kind) {
    char32_t sign = U'?';
    switch (kind) {
    case IconKind::Question: sign = U'?'; break;
    case IconKind::Warning: sign = U'!'; break;
    case IconKind::Error: sign = U'X'; break;
    case IconKind::Information: sign = U'i'; break;
    }
    p_.Fill(r.x, r.y, r.w, r.h, CellRole::Window);
    p_.Put(r.x + std::max(0, (r.w - 1) / 2), r.y, sign, CellRole::Window);
}

void CellDevice::DrawSeparator(Rect r, CellRole role) {
    for (int x = r.x; x < r.Right(); ++x) p_.Put(x, r.y, U'─', role);
}

// A box round the window, its top row the caption: the system menu's box
// at the left, the minimise box at the right, the title in the middle.
void CellDevice::DrawFrame(Rect r, std::string_view title, FrameLook look) {
    const CellRole frameRole = look.active ? CellRole::Caption : CellRole::CaptionInactive;
    p_.Fill(r.x, r.y, r.w, r.h, CellRole::Window);
    p_.Box(r.x, r.y, r.w, r.h, CellRole::Window);
    p_.Fill(r.x, r.y, r.w, 1, frameRole);
    p_.Put(r.x, r.y, U'┌', frameRole);
    p_.Put(r.Right() - 1, r.y, U'┐', frameRole);
    int left = r.x + 1;
    if (look.sysMenu) {
        p_.Text(left, r.y, "[■]", frameRole);
        left += 3;
    }
    int right = r.Right() - 1;
    if (look.minBox) {
        p_.Text(right - 3, r.y, "[_]", frameRole);
        right -= 3;
    }
    const int room = right - left - 2;
    if (room > 2 && !title.empty()) {
        // A title too long for the caption row ends in a cut mark.
        std::string shown = " ";
        shown += FitText(title, room - 2);
        shown += ' ';
        const int cols = std::min(TextColumns(shown), room);
        const int x = left + 1 + std::max(0, (room - cols) / 2);
        p_.Text(x, r.y, shown, frameRole, cols, CELL_BOLD);
    }
}

std::unique_ptr<Device> CellDevice::Sub(Rect r) const {
    return std::make_unique<CellDevice>(p_.Sub(r.x, r.y, r.w, r.h));
}

// Cells: the done part in the selection's colours, the text over both.
void CellDevice::DrawProgress(Rect r, int percent, std::string_view text) {
    const int done = r.w * std::clamp(percent, 0, 100) / 100;
    p_.Fill(r.x, r.y, done, r.h, CellRole::FieldSelected);
    p_.Fill(r.x + done, r.y, r.w - done, r.h, CellRole::Field);
    const int cols = TextColumns(text);
    const int x = r.x + std::max(0, (r.w - cols) / 2);
    for (int i = 0; i < cols && x + i < r.Right(); ++i) {
        std::string_view one = text.substr(static_cast<std::size_t>(i), 1);
        p_.Text(x + i, r.y, one, x + i < r.x + done ? CellRole::FieldSelected : CellRole::Field);
    }
}

// The track lies between the two arrow buttons; the thumb keeps at least
// the bar's width, and its top moves evenly from the track's top (first
// entry shown) to its bottom (last page shown).
Rect ScrollThumb(Rect bar, ScrollInfo info) {
    const int trackY = bar.y + bar.w, trackH = std::max(0, bar.h - 2 * bar.w);
    const int thumbH = std::clamp(trackH * info.page / std::max(1, info.count), std::min(trackH, bar.w), trackH);
    const int maxTop = std::max(1, info.count - info.page);
    const int y = trackY + (trackH - thumbH) * std::clamp(info.top, 0, maxTop) / maxTop;
    return Rect{bar.x, y, bar.w, thumbH};
}

int ScrollTopAt(Rect bar, ScrollInfo info, int thumbY) {
    const Rect thumb = ScrollThumb(bar, info);
    const int travel = std::max(1, bar.h - 2 * bar.w - thumb.h);
    const int maxTop = std::max(0, info.count - info.page);
    const int along = std::clamp(thumbY - (bar.y + bar.w), 0, travel);
    return (along * maxTop + travel / 2) / travel;
}

}  // namespace brivox
