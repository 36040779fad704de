// SPDX-License-Identifier: MIT
// Draws the window layer's cells into an SDL surface: glyphs of a monospace
// font found through fontconfig, box-drawing and block characters as exact
// rectangles (so frames join and stay sharp at any scale), the colour of
// each cell role, the hotkey underline, the caret, and the program's icon.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/look.h"
#include "os/result.h"
#include "window/screen.h"

namespace brivox::desktop {

// The colours a cell of `role` is drawn in (foreground with `flags`).
Rgb BackgroundOf(CellRole role);
Rgb ForegroundOf(CellRole role);

// The path of the monospace font to use (DejaVu Sans Mono where installed),
// or why there is none.
Result<std::string> FindMonospaceFont(bool bold);

class CellFont {
public:
    // Opens the regular and bold faces at `pixelSize` pixels; `lineWidth`
    // is the thickness of drawn lines (the scale: 1, 2, ...).
    static Result<std::unique_ptr<CellFont>> Open(int pixelSize, int lineWidth);
    ~CellFont();
    CellFont(const CellFont&) = delete;
    CellFont& operator=(const CellFont&) = delete;

    int CellWidth() const { return cellW_; }
    int CellHeight() const { return cellH_; }

    // Draws `cell` at column x, row y of `target`.
    void DrawCell(SDL_Surface* target, int x, int y, const Cell& cell);
    // The caret of an edit at column x, row y: a bar at the cell's left edge.
    void DrawCaret(SDL_Surface* target, int x, int y, const Cell& cell);
    // A picture of `rows` (text, one cell per character, ASCII frames drawn as
    // lines), for the window's icon; null when there are no rows.
    SDL_Surface* DrawIcon(std::span<const std::string_view> rows);

private:
    CellFont() = default;
    SDL_Surface* Glyph(char32_t ch, bool bold);
    bool DrawBoxCharacter(SDL_Surface* target, SDL_Rect cell, char32_t ch, Uint32 fg);
    bool DrawBlockCharacter(SDL_Surface* target, SDL_Rect cell, char32_t ch, Uint32 fg);

    TTF_Font* regular_ = nullptr;
    TTF_Font* bold_ = nullptr;
    int cellW_ = 0, cellH_ = 0, ascent_ = 0;
    int line_ = 1;
    std::unordered_map<std::uint32_t, SDL_Surface*> glyphs_;
};

}  // namespace brivox::desktop
