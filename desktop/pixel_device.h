// SPDX-License-Identifier: MIT
// The pixel device: the drawing calls of window/device.h on an SDL surface,
// one unit a pixel. Text in the dialog font (proportional, antialiased),
// edges as lit and shaded lines, drawn check marks, scroll bars with arrow
// buttons and a thumb, focus rings, icons and the caret, all in the colours
// of a theme and with lines as thick as the scale.
//
// Dialog units become pixels through the dialog font: four horizontal
// units make its average character width, eight vertical units its height
// (DialogBase), so every dialog keeps its template's proportions.
#pragma once

#include <SDL2/SDL.h>

#include "desktop/look.h"
#include "desktop/ui_font.h"
#include "window/device.h"

namespace brivox::desktop {

// The dialog font's base: its average character width and its height.
DialogBase BaseOf(const UiFont& font);

class PixelDevice : public Device {
public:
    // Draws on the whole of `target`; `lineWidth` is the thickness of lines
    // (the scale, rounded).
    PixelDevice(SDL_Surface* target, const UiFont& font, const Theme& theme, int lineWidth);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int LineHeight() const override { return font_->Height(); }
    int ScrollBarWidth() const override;
    int TextWidth(std::string_view utf8, unsigned flags = 0) const override;
    std::string Fit(std::string_view utf8, int width, CutAt where = CutAt::End) const override;
    Rect Interior(Rect r, EdgeKind kind) const override;
    Rect CheckBox(Rect area) const override;
    int FrameWidth() const override { return 0; }  // the window manager decorates
    std::optional<DialogBase> DialogUnits() const override { return BaseOf(*font_); }

    void FillRect(Rect r, CellRole role) override;
    void DrawEdge(Rect r, EdgeKind kind, unsigned look, CellRole role) override;
    int DrawText(int x, int y, std::string_view utf8, CellRole role, int maxWidth = -1,
                 unsigned flags = 0) override;
    void DrawFocus(Rect r) override;
    void DrawCheck(Rect box, bool checked, CellRole boxRole, CellRole markRole, bool focused) override;
    void DrawScrollBar(Rect r, ScrollInfo info, CellRole role) override;
    void DrawArrow(Rect r, ArrowKind kind, CellRole role) override;
    void DrawIcon(Rect r, IconKind kind) override;
    void DrawProgress(Rect r, int percent, std::string_view text) override;
    void DrawCaret(int x, int y) override;
    void DrawSeparator(Rect r, CellRole role) override;
    void DrawFrame(Rect, std::string_view, FrameLook) override {}  // the window manager decorates
    std::unique_ptr<Device> Sub(Rect r) const override;

private:
    // Fills `r` (device units) in a colour, within the clip.
    void Fill(Rect r, Rgb colour);
    void Frame(Rect r, Rgb colour, int thickness);
    void Triangle(Rect r, ArrowKind kind, Rgb colour);
    void Disc(Rect r, Rgb colour);
    void Tick(Rect box, Rgb colour);
    // Text clipped to `r` as well as to the device.
    void Text(int x, int y, std::string_view utf8, Rgb colour, Rect r, bool bold);
    SDL_Rect Clipped(Rect r) const;

    SDL_Surface* target_;
    const UiFont* font_;
    const Theme* theme_;
    int line_;
    int ox_ = 0, oy_ = 0;  // this device's corner on the surface
    int width_ = 0, height_ = 0;
    Rect clip_;  // surface coordinates
};

}  // namespace brivox::desktop
