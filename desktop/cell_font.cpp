// SPDX-License-Identifier: MIT
// Cells drawn with a real font: fontconfig finds the face, SDL2_ttf renders
// glyphs (cached, white, tinted per cell), and line characters are drawn as
// rectangles on the pixel grid.
#include "desktop/cell_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <optional>

namespace brivox::desktop {
namespace {

// Relies on CheckMark having the highest value of the roles: a role numbered above it would fall
// outside kRoles, and ColoursOf would give it the colours of Window.
constexpr int kRoleCount = static_cast<int>(CellRole::CheckMark) + 1;

// The terminal's colours as a text console shows them.
constexpr Rgb kBlack{0x00, 0x00, 0x00}, kBlue{0x00, 0x00, 0xAA}, kGreen{0x00, 0xAA, 0x00},
    kCyan{0x00, 0xAA, 0xAA}, kWhite{0xC0, 0xC0, 0xC0}, kBrightWhite{0xFF, 0xFF, 0xFF},
    kBrightYellow{0xFF, 0xFF, 0x55}, kGrey{0x80, 0x80, 0x80}, kYellow{0xCD, 0xCD, 0x00},
    kBrightBlue{0x55, 0x55, 0xFF};

struct RoleColours {
    Rgb fg, bg;
};

// Indexed by CellRole; the same roles and colours as the terminal display
// (its bold foregrounds are the bright ones).
constexpr std::array<RoleColours, kRoleCount> kRoles = {{
    {kBrightWhite, kBlue},   // Desktop
    {kBlack, kWhite},        // Window
    {kBrightWhite, kCyan},   // Caption
    {kBlack, kCyan},         // CaptionInactive
    {kGrey, kWhite},         // Disabled
    {kBrightWhite, kBlue},   // Field
    {kBlack, kCyan},         // FieldSelected
    {kBrightYellow, kBlue},  // FieldFocus
    {kBlack, kGreen},        // Button
    {kBlack, kYellow},       // ButtonFocus
    {kBlack, kWhite},        // Menu
    {kBrightWhite, kBlack},  // MenuSelected
    {kGrey, kBlack},         // Shadow
    {kBlack, kYellow},       // FieldFocusSelected
    {kBrightBlue, kWhite},   // CheckMark
}};

// A role outside the table gets the colours of Window rather than a read past the end. The cast to
// an unsigned type turns a negative value into a huge one, so the single comparison covers both
// ends.
const RoleColours& ColoursOf(CellRole role) {
    auto i = static_cast<std::size_t>(role);
    return kRoles[i < kRoles.size() ? i : static_cast<std::size_t>(CellRole::Window)];
}

// The result fits only surfaces with the pixel format of s, which is why drawing code maps colours
// again for each target.
Uint32 Map(SDL_Surface* s, Rgb c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

void FillRect(SDL_Surface* s, int x, int y, int w, int h, Uint32 colour) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, colour);
}

// The arms of a light box-drawing character: up, down, left, right.
struct Arms {
    bool up, down, left, right;
};
// An empty result sends the character on to the block characters and then to the font, so a box
// character not listed here is drawn as a glyph.
std::optional<Arms> BoxArms(char32_t ch) {
    switch (ch) {
    case U'─': return Arms{false, false, true, true};
    case U'│': return Arms{true, true, false, false};
    case U'┌': return Arms{false, true, false, true};
    case U'┐': return Arms{false, true, true, false};
    case U'└': return Arms{true, false, false, true};
    case U'┘': return Arms{true, false, true, false};
    case U'├': return Arms{true, true, false, true};
    case U'┤': return Arms{true, true, true, false};
    case U'┬': return Arms{false, true, true, true};
    case U'┴': return Arms{true, false, true, true};
    case U'┼': return Arms{true, true, true, true};
    default: return std::nullopt;
    }
}

// The frame characters of the icon resource's ASCII art, as box drawing.
char32_t IconCharacter(char c, int x, int y, int w, int h) {
    if (c == '-') return U'─';
    if (c == '|') return U'│';
    if (c != '+') return static_cast<unsigned char>(c);
    bool top = y == 0, left = x == 0;
    // The rows are tested first, then the columns, so only the four corners reach the last line.
    // In a picture 10 wide and 5 high, a '+' at column 0, row 2 becomes ├, at column 4, row 0 ┬,
    // and at column 9, row 4 ┘.
    if (y != 0 && y != h - 1) return left ? U'├' : U'┤';
    if (x != 0 && x != w - 1) return top ? U'┬' : U'┴';
    return top ? (left ? U'┌' : U'┐') : (left ? U'└' : U'┘');
}

std::string FontPattern(bool bold) { return bold ? "DejaVu Sans Mono:bold" : "DejaVu Sans Mono:style=Book"; }

}  // namespace

Rgb BackgroundOf(CellRole role) { return ColoursOf(role).bg; }
Rgb ForegroundOf(CellRole role) { return ColoursOf(role).fg; }

Result<std::string> FindMonospaceFont(bool bold) {
    if (!FcInit()) return Error{"fontconfig cannot be initialised"};
    // The temporary string lives until the end of this statement, long enough for the parse.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FontPattern(bold).c_str()));
    if (!pattern) return Error{"fontconfig cannot parse the font name"};
    // Added after the family in the pattern, so it is the second choice where DejaVu Sans Mono is
    // missing.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    // Both substitutions have to come before FcFontMatch, which expects a pattern already
    // completed by the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return Error{"fontconfig finds no font"};
    FcChar8* file = nullptr;
    // Stays proportional when the match states no spacing, so such a font is refused below. The
    // check is needed because fontconfig answers with the nearest font it has, monospace or not.
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
    std::string path;
    // The string belongs to match, so it is copied before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
    if (path.empty() || spacing < FC_MONO)
        return Error{"no monospace font is installed (DejaVu Sans Mono: Debian package fonts-dejavu-core)"};
    return path;
}

// SDL_ttf must be initialised before this call. On an early return the unique_ptr destroys the
// half-built object, and the destructor closes whichever face was already open.
Result<std::unique_ptr<CellFont>> CellFont::Open(int pixelSize, int lineWidth) {
    auto regularPath = FindMonospaceFont(false);
    if (!regularPath) return Error{regularPath.error()};
    auto boldPath = FindMonospaceFont(true);
    std::unique_ptr<CellFont> font(new CellFont());
    font->regular_ = TTF_OpenFont(regularPath->c_str(), pixelSize);
    if (!font->regular_) return Error{"cannot open the font " + *regularPath + ": " + TTF_GetError()};
    // Without a bold file the regular one is opened a second time: a separate handle can be given
    // the bold style without changing regular_.
    font->bold_ = TTF_OpenFont(boldPath ? boldPath->c_str() : regularPath->c_str(), pixelSize);
    if (!font->bold_) return Error{std::string("cannot open the bold font: ").append(TTF_GetError())};
    // Fontconfig may answer both requests with the same file; SDL_ttf then thickens the glyphs
    // itself.
    if (!boldPath || *boldPath == *regularPath) TTF_SetFontStyle(font->bold_, TTF_STYLE_BOLD);
    for (TTF_Font* f : {font->regular_, font->bold_}) TTF_SetFontHinting(f, TTF_HINTING_LIGHT_SUBPIXEL);
    int advance = 0;
    // In a monospace font one advance serves for all, so that of M becomes the width of the cell
    // grid.
    if (TTF_GlyphMetrics32(font->regular_, U'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0 || advance <= 0)
        return Error{"the font has no glyph for M"};
    font->cellW_ = advance;
    font->cellH_ = TTF_FontHeight(font->regular_);
    font->ascent_ = TTF_FontAscent(font->regular_);
    // At least 1, because the shading loops in DrawBlockCharacter advance by line_ and would not
    // end with 0.
    font->line_ = std::max(1, lineWidth);
    return font;
}

// The faces may be null after a failed Open, and a cached surface may be null after a failed
// rendering, which SDL_FreeSurface accepts.
CellFont::~CellFont() {
    for (auto& [key, surface] : glyphs_) SDL_FreeSurface(surface);
    if (bold_) TTF_CloseFont(bold_);
    if (regular_) TTF_CloseFont(regular_);
}

// A white rendering of one character, kept for the next time; characters the
// font lacks show as '?', as in the terminal.
SDL_Surface* CellFont::Glyph(char32_t ch, bool bold) {
    // Unicode ends at 0x10FFFF, so the top bit is free to mark bold: 'A' is 0x41 and bold 'A'
    // 0x80000041.
    const std::uint32_t key = static_cast<std::uint32_t>(ch) | (bold ? 0x80000000u : 0u);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // Clearing frees surfaces handed out earlier, so a returned glyph may be used only until the
    // next call.
    if (glyphs_.size() >= 4096) {  // names in many scripts: start over rather than grow
        for (auto& [k, s] : glyphs_) SDL_FreeSurface(s);
        glyphs_.clear();
    }
    TTF_Font* font = bold ? bold_ : regular_;
    // The key was made from the character asked for, so a missing one gets its own entry holding
    // the '?' and is found directly next time.
    if (!TTF_GlyphIsProvided32(font, ch)) ch = U'?';
    SDL_Surface* glyph = TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
    if (glyph) SDL_SetSurfaceBlendMode(glyph, SDL_BLENDMODE_BLEND);
    // A failed rendering is stored as null too and is not tried again until the cache is cleared.
    glyphs_[key] = glyph;
    return glyph;
}

// Light lines through the middle of the cell, each arm reaching the cell's
// edge, so that neighbouring frame characters meet.
bool CellFont::DrawBoxCharacter(SDL_Surface* target, SDL_Rect cell, char32_t ch, Uint32 fg) {
    auto arms = BoxArms(ch);
    if (!arms) return false;
    const int t = line_;
    // For an 8 by 16 cell at 0,0 and t = 2, mx is 3 and my is 7. The left arm covers columns 0 to
    // 4 and the right one 3 to 7: each arm includes the square where they cross, so corners have
    // no notch.
    const int mx = cell.x + (cell.w - t) / 2, my = cell.y + (cell.h - t) / 2;
    if (arms->left) FillRect(target, cell.x, my, mx + t - cell.x, t, fg);
    if (arms->right) FillRect(target, mx, my, cell.x + cell.w - mx, t, fg);
    if (arms->up) FillRect(target, mx, cell.y, t, my + t - cell.y, fg);
    if (arms->down) FillRect(target, mx, my, t, cell.y + cell.h - my, fg);
    return true;
}

// Full, half and shaded blocks, filling the cell exactly.
bool CellFont::DrawBlockCharacter(SDL_Surface* target, SDL_Rect cell, char32_t ch, Uint32 fg) {
    int every = 0;  // shades: one pixel block in `every` is foreground
    switch (ch) {
    case U'█': FillRect(target, cell.x, cell.y, cell.w, cell.h, fg); return true;
    case U'▀': FillRect(target, cell.x, cell.y, cell.w, cell.h / 2, fg); return true;
    // Takes the odd row left by the upper half: a cell 17 high splits into 8 and 9, with no gap
    // between them.
    case U'▄': FillRect(target, cell.x, cell.y + cell.h / 2, cell.w, cell.h - cell.h / 2, fg); return true;
    case U'░': every = 4; break;
    case U'▒': every = 2; break;
    case U'▓': every = -4; break;  // the inverse of light shade
    default: return false;
    }
    const int t = line_;
    for (int y = 0; y < cell.h; y += t) {
        for (int x = 0; x < cell.w; x += t) {
            int i = (x / t) + (y / t);
            int phase = (y / t) % 2;
            // On blocks of t by t pixels, medium shade is a checkerboard, light shade sets blocks
            // in even columns of even rows (one in four), and dark shade sets the other three.
            bool on = every == 2 ? i % 2 == 0 : every == 4 ? ((x / t) % 2 == 0 && phase == 0) : !((x / t) % 2 == 0 && phase == 0);
            // The last block of a row or column is trimmed so that it does not spill into the next
            // cell.
            if (on) FillRect(target, cell.x + x, cell.y + y, std::min(t, cell.w - x), std::min(t, cell.h - y), fg);
        }
    }
    return true;
}

// The background goes first and erases what the cell held. Lines and blocks are tried before the
// font, and the underline comes last, so it also shows under a space.
void CellFont::DrawCell(SDL_Surface* target, int x, int y, const Cell& cell) {
    const SDL_Rect r{x * cellW_, y * cellH_, cellW_, cellH_};
    const RoleColours& colours = ColoursOf(cell.role);
    SDL_FillRect(target, &r, Map(target, colours.bg));
    const Uint32 fg = Map(target, colours.fg);
    // The second half of a wide character is covered by its first.
    if (cell.ch != U' ' && cell.ch != kWideTail && !DrawBoxCharacter(target, r, cell.ch, fg) && !DrawBlockCharacter(target, r, cell.ch, fg)) {
        if (SDL_Surface* glyph = Glyph(cell.ch, (cell.flags & CELL_BOLD) != 0)) {
            // Set before every blit, since the cached surface is shared by all roles; multiplying
            // white by the colour gives the colour itself.
            SDL_SetSurfaceColorMod(glyph, colours.fg.r, colours.fg.g, colours.fg.b);
            SDL_Rect src{0, 0, std::min(glyph->w, cellW_), std::min(glyph->h, cellH_)};
            // A copy, because SDL_BlitSurface writes the clipped rectangle back into it and r is
            // still needed for the underline.
            SDL_Rect dst = r;
            SDL_BlitSurface(glyph, &src, target, &dst);
        }
    }
    // One line thickness below the baseline, but kept inside the cell: with a line of 1 and a
    // height of 16, an ascent of 13 gives row 14 and an ascent of 15 gives row 15.
    if (cell.flags & CELL_HOTKEY) FillRect(target, r.x, r.y + std::min(ascent_ + line_, cellH_ - line_), cellW_, line_, fg);
}

// Painted over the cell without clearing it, so drawing the cell again removes the caret.
void CellFont::DrawCaret(SDL_Surface* target, int x, int y, const Cell& cell) {
    const Rgb c = ColoursOf(cell.role).fg;
    FillRect(target, x * cellW_, y * cellH_, std::max(2, 2 * line_), cellH_, Map(target, c));
}

// The widest row sets the width. The caller owns the returned surface and frees it; null also
// means that SDL could not create it.
SDL_Surface* CellFont::DrawIcon(std::span<const std::string_view> rows) {
    int w = 0;
    for (std::string_view row : rows) w = std::max(w, TextColumns(row));
    const int h = static_cast<int>(rows.size());
    if (w == 0 || h == 0) return nullptr;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, w * cellW_, h * cellH_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    for (int y = 0; y < h; ++y) {
        std::string_view row = rows[static_cast<std::size_t>(y)];
        // Whole UTF-8 sequences take one cell each.
        int x = 0;
        for (std::size_t i = 0; i < row.size() && x < w; ++x) {
            auto b = static_cast<unsigned char>(row[i]);
            char32_t ch = b;
            std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (len > 1 && i + len <= row.size()) {
                // The mask keeps the payload bits of the lead byte, 0x0F for three bytes. For E2
                // 94 80 this gives 0x2, then 0x94, then 0x2500, which is ─.
                ch = b & (0x3F >> (len - 1));
                for (std::size_t k = 1; k < len; ++k) ch = (ch << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
            } else if (len == 1) {
                ch = IconCharacter(row[i], x, y, w, h);
            }
            i += len;
            DrawCell(icon, x, y, Cell{ch, CellRole::Caption, CELL_BOLD});
        }
        // Shorter rows are filled up with the Caption background; the untouched pixels of the new
        // surface would be transparent.
        for (; x < w; ++x) DrawCell(icon, x, y, Cell{U' ', CellRole::Caption, 0});
    }
    return icon;
}

}  // namespace brivox::desktop
