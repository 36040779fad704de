// SPDX-License-Identifier: MIT
// The drawing interface that windows paint through.
//
// Every control, window frame, menu and message box draws itself with the
// few calls of a Device: fill a rectangle, draw an edge, draw text, mark the
// focus, draw a check mark, a scroll bar, an arrow, an icon, a caret, a
// separator and a window's frame. Geometry is in the device's own units and
// relative to the area the device paints (its origin is that area's corner,
// and it clips to it); colours are named by CellRole, which each device maps
// to its own look.
//
// Two devices exist. CellDevice (here) draws into the window layer's cell
// grid, for the terminal and the headless display: one unit is one cell,
// text is one column a character. The desktop display has a pixel device of
// its own (desktop/pixel_device.h): one unit is one pixel, text in a
// proportional font.
//
//     void Paint(Device& d) {
//         Rect all{0, 0, d.Width(), d.Height()};
//         d.FillRect(all, CellRole::Button);
//         d.DrawEdge(all, EdgeKind::Raised, EDGE_DEFAULT, CellRole::Button);
//         d.DrawText(x, y, "&Apply", CellRole::Button, -1, TEXT_MNEMONIC);
//     }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window/screen.h"

namespace brivox {

enum class EdgeKind : std::uint8_t {
    Flat,    // a single frame line round the rectangle
    Raised,  // a push button
    Sunken,  // an edit field, a list, a drop-down box
};
// How a raised edge looks (EDGE_* bits).
inline constexpr unsigned EDGE_DEFAULT = 0x01;  // the button that Enter presses
inline constexpr unsigned EDGE_PRESSED = 0x02;  // held down by the mouse
inline constexpr unsigned EDGE_HOT = 0x04;      // under the mouse pointer

// How text is drawn (TEXT_* bits).
inline constexpr unsigned TEXT_MNEMONIC = 0x01;  // a single '&' marks the next letter, "&&" is one '&'
inline constexpr unsigned TEXT_BOLD = 0x02;      // stronger letters

enum class ArrowKind : std::uint8_t { Up, Down };
enum class IconKind : std::uint8_t { Question, Warning, Error, Information };

// What a vertical scroll bar shows: `count` entries of which `page` fit,
// from entry `top`.
struct ScrollInfo {
    int top = 0, count = 0, page = 0;
};

// Where a scroll bar of finer units than cells (arrow buttons as square as
// the bar is wide, a thumb as long as the part of the entries that shows)
// has its thumb: the span of the track it covers, the bar's full width.
Rect ScrollThumb(Rect bar, ScrollInfo info);
// The first entry to show when the thumb's top is dragged to `thumbY`
// (units of the bar's device).
int ScrollTopAt(Rect bar, ScrollInfo info, int thumbY);

// The frame and caption of a top-level window.
struct FrameLook {
    bool active = false;   // the caption of the active window
    bool sysMenu = false;  // the system menu's box at the left
    bool minBox = false;   // the minimise box at the right
};

// Dialog units in a display's units, from the dialog font: four horizontal
// units make its average character width, eight vertical units its height,
// so every dialog keeps its template's proportions.
struct DialogBase {
    int charWidth = 4, charHeight = 8;
    int X(int du) const { return (du * charWidth + 2) / 4; }
    int Y(int du) const { return (du * charHeight + 4) / 8; }
    // A rectangle of dialog units: its corners mapped, so that neighbouring
    // controls meet where their units meet.
    Rect Map(int x, int y, int cx, int cy) const { return Rect{X(x), Y(y), X(x + cx) - X(x), Y(y + cy) - Y(y)}; }
};

class Device {
public:
    virtual ~Device() = default;

    // The area painted, in device units.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // ---- Measuring ----------------------------------------------------------------
    // The height of one line of text.
    virtual int LineHeight() const = 0;
    // The width of text as DrawText draws it with `flags`.
    virtual int TextWidth(std::string_view utf8, unsigned flags = 0) const = 0;
    // The text as it fits `width`: unchanged when it fits, else cut with a
    // mark where it was cut (see FitText).
    virtual std::string Fit(std::string_view utf8, int width, CutAt where = CutAt::End) const = 0;
    // The width of a vertical scroll bar and of a drop-down box's button.
    virtual int ScrollBarWidth() const = 0;
    // The part of `r` inside an edge of that kind.
    virtual Rect Interior(Rect r, EdgeKind kind) const = 0;
    // Where the box of a check box laid out in `area` goes; its text follows
    // a space after it.
    virtual Rect CheckBox(Rect area) const = 0;
    // The width of the frame drawn round a top-level window (0 where the
    // desktop decorates windows).
    virtual int FrameWidth() const { return 1; }
    // How dialog templates map to this device's units; nothing for cells,
    // which keep rules of their own (a one-line control on the row of its
    // vertical middle, three units a column).
    virtual std::optional<DialogBase> DialogUnits() const { return std::nullopt; }

    // ---- Drawing ------------------------------------------------------------------
    virtual void FillRect(Rect r, CellRole role) = 0;
    // An edge round `r` (EDGE_* look bits for raised edges).
    virtual void DrawEdge(Rect r, EdgeKind kind, unsigned look, CellRole role) = 0;
    // Text with its top left corner at (x, y), at most maxWidth wide (-1:
    // to the right edge of the area); the width used.
    virtual int DrawText(int x, int y, std::string_view utf8, CellRole role, int maxWidth = -1,
                         unsigned flags = 0) = 0;
    // The focus shown on the part `r` of a control. A cell display rests its
    // cursor at the last focus mark or caret drawn.
    virtual void DrawFocus(Rect r) = 0;
    // A check box's box at `box`, ticked or not, its tick in `markRole`. In
    // a focused check box a cell display draws the tick bold and rests its
    // cursor on it.
    virtual void DrawCheck(Rect box, bool checked, CellRole boxRole, CellRole markRole, bool focused) = 0;
    // A vertical scroll bar filling `r`: arrows, track and thumb.
    virtual void DrawScrollBar(Rect r, ScrollInfo info, CellRole role) = 0;
    // An arrow button (a drop-down box's button).
    virtual void DrawArrow(Rect r, ArrowKind kind, CellRole role) = 0;
    virtual void DrawIcon(Rect r, IconKind kind) = 0;
    // A progress bar filling `r`, `percent` of it done, the text centred
    // over it.
    virtual void DrawProgress(Rect r, int percent, std::string_view text) = 0;
    // The text caret of an edit field, before the character at (x, y).
    virtual void DrawCaret(int x, int y) = 0;
    // A separator line across `r` (menus).
    virtual void DrawSeparator(Rect r, CellRole role) = 0;
    // The frame and caption of a top-level window occupying `r`. Displays
    // whose windows the desktop decorates draw nothing.
    virtual void DrawFrame(Rect r, std::string_view title, FrameLook look) = 0;

    // A device for the part `r` of this one: its origin at r's corner,
    // clipped to r and to this device's clip.
    virtual std::unique_ptr<Device> Sub(Rect r) const = 0;
};

// The cell device: draws into the window layer's cell grid through a Painter.
class CellDevice : public Device {
public:
    explicit CellDevice(Painter painter) : p_(painter) {}

    int Width() const override { return p_.Width(); }
    int Height() const override { return p_.Height(); }
    int LineHeight() const override { return 1; }
    int ScrollBarWidth() const override { return 1; }
    int TextWidth(std::string_view utf8, unsigned flags = 0) const override;
    std::string Fit(std::string_view utf8, int width, CutAt where = CutAt::End) const override;
    Rect Interior(Rect r, EdgeKind kind) const override;
    Rect CheckBox(Rect area) const override { return Rect{area.x, area.y, 3, 1}; }  // "[ ]"

    void FillRect(Rect r, CellRole role) override;
    void DrawEdge(Rect r, EdgeKind kind, unsigned look, CellRole role) override;
    int DrawText(int x, int y, std::string_view utf8, CellRole role, int maxWidth = -1,
                 unsigned flags = 0) override;
    void DrawFocus(Rect r) override { p_.SetCursor(r.x, r.y); }
    void DrawCheck(Rect box, bool checked, CellRole boxRole, CellRole markRole, bool focused) override;
    void DrawScrollBar(Rect r, ScrollInfo info, CellRole role) override;
    void DrawArrow(Rect r, ArrowKind kind, CellRole role) override;
    void DrawIcon(Rect r, IconKind kind) override;
    void DrawProgress(Rect r, int percent, std::string_view text) override;
    void DrawCaret(int x, int y) override { p_.SetCursor(x, y); }
    void DrawSeparator(Rect r, CellRole role) override;
    void DrawFrame(Rect r, std::string_view title, FrameLook look) override;
    std::unique_ptr<Device> Sub(Rect r) const override;

private:
    Painter p_;
};

}  // namespace brivox
