// SPDX-License-Identifier: MIT
// The dialog font of the desktop display: the desktop's proportional sans
// serif face (found through fontconfig; DejaVu Sans on Debian), regular and
// bold, measured and drawn antialiased by SDL2_ttf.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <memory>
#include <string>
#include <string_view>

#include "desktop/look.h"
#include "os/result.h"

namespace brivox::desktop {

// The path of the sans serif face, regular or bold, or why there is none.
Result<std::string> FindSansFont(bool bold);

// The size of the dialog font, in pixels, at a scale.
int DialogFontPixels(double scale);

class UiFont {
public:
    static Result<std::unique_ptr<UiFont>> Open(int pixelSize);
    ~UiFont();
    UiFont(const UiFont&) = delete;
    UiFont& operator=(const UiFont&) = delete;

    // A line of text: from the ascent down to the deepest descender of the
    // letters and marks (the underscore's stroke included).
    int Height() const { return height_; }
    // The face's own height: the vertical base of dialog units (eight to
    // it), so that the templates keep their sizes.
    int BaseHeight() const { return baseHeight_; }
    int Ascent() const { return ascent_; }
    // The average width of the Latin letters of the bold face: the
    // horizontal base of dialog units, four units to it (the templates'
    // System font is bold).
    int AverageCharWidth() const { return average_; }
    int Width(std::string_view utf8, bool bold = false) const;
    // Text with its top left corner at (x, y), blended onto `target` within
    // its clip rectangle.
    void Draw(SDL_Surface* target, int x, int y, std::string_view utf8, Rgb colour, bool bold = false) const;

private:
    UiFont() = default;
    TTF_Font* Face(bool bold) const { return bold ? bold_ : regular_; }

    TTF_Font* regular_ = nullptr;
    TTF_Font* bold_ = nullptr;
    int height_ = 0, baseHeight_ = 0, ascent_ = 0, average_ = 0;
};

}  // namespace brivox::desktop
