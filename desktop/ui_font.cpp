// SPDX-License-Identifier: MIT
// The dialog font: fontconfig's choice for "sans-serif", opened with
// SDL2_ttf at a pixel size.
#include "desktop/ui_font.h"

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace brivox::desktop {

// Finds the desktop's sans serif faces, opens them at one pixel size, then measures and draws text
// with them. Opening asks fontconfig for a regular and a bold file, keeps both faces open, and
// works out the height, ascent and average letter width once. Measuring and drawing pick one of
// the two faces by the bold flag and change nothing in the object.
Result<std::string> FindSansFont(bool bold) {
    if (!FcInit()) return Error{"fontconfig cannot be initialised"};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "sans-serif:bold" : "sans-serif"));
    if (!pattern) return Error{"fontconfig cannot parse the font name"};
    // The match needs both substitutions first: the configuration's rules, then defaults for what
    // the pattern leaves unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return Error{"fontconfig finds no sans serif font (Debian package fonts-dejavu-core)"};
    FcChar8* file = nullptr;
    std::string path;
    // `file` points into `match`, so the path is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
    if (path.empty()) return Error{"fontconfig finds no sans serif font (Debian package fonts-dejavu-core)"};
    return path;
}

namespace {

// A line of text from the font's ascent down to its deepest descender: the
// face's own height can end a row above the underscore's stroke (DejaVu
// Sans at 12 pixels: height 14, the underscore's ink in the 15th row),
// which a line as high as that height cut off.
int LineHeightOf(TTF_Font* face, int fontHeight, int ascent) {
    int deepest = -TTF_FontDescent(face);
    for (Uint16 c : {u'_', u'g', u'j', u'p', u'q', u'y', u',', u'(', u'[', u'|'}) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics(face, c, &minx, &maxx, &miny, &maxy, &advance) == 0) deepest = std::max(deepest, -miny);
    }
    return std::max(fontHeight, ascent + deepest);
}

}  // namespace

// Nine points at 96 dots an inch, scaled.
int DialogFontPixels(double scale) { return std::max(6, static_cast<int>(std::lround(12.0 * scale))); }

Result<std::unique_ptr<UiFont>> UiFont::Open(int pixelSize) {
    if (!TTF_WasInit() && TTF_Init() != 0)
        return Error{std::string("cannot start the font renderer: ") + TTF_GetError()};
    auto regular = FindSansFont(false);
    if (!regular) return Error{regular.error()};
    auto bold = FindSansFont(true);
    std::unique_ptr<UiFont> font(new UiFont());
    font->regular_ = TTF_OpenFont(regular->c_str(), pixelSize);
    if (!font->regular_) return Error{"cannot open the font " + *regular + ": " + TTF_GetError()};
    font->bold_ = TTF_OpenFont(bold ? bold->c_str() : regular->c_str(), pixelSize);
    if (!font->bold_) return Error{std::string("cannot open the bold font: ") + TTF_GetError()};
    if (!bold || *bold == *regular) TTF_SetFontStyle(font->bold_, TTF_STYLE_BOLD);
    for (TTF_Font* f : {font->regular_, font->bold_}) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    font->baseHeight_ = TTF_FontHeight(font->regular_);
    font->ascent_ = TTF_FontAscent(font->regular_);
    font->height_ = LineHeightOf(font->regular_, font->baseHeight_, font->ascent_);
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The dialog templates name the System font, whose strokes are bold:
    // their texts fit the widths of the bold face, so its letters set the
    // horizontal base even though the texts are drawn in the regular face.
    const int total = font->Width(kLetters, true);
    font->average_ = std::max(1, (total + static_cast<int>(kLetters.size()) / 2) / static_cast<int>(kLetters.size()));
    return font;
}

UiFont::~UiFont() {
    if (bold_) TTF_CloseFont(bold_);
    if (regular_) TTF_CloseFont(regular_);
}

int UiFont::Width(std::string_view utf8, bool bold) const {
    if (utf8.empty()) return 0;
    // SDL_ttf wants a terminating zero, which a string_view need not have.
    const std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(Face(bold), text.c_str(), &w, &h) != 0) return 0;
    return w;
}

void UiFont::Draw(SDL_Surface* target, int x, int y, std::string_view utf8, Rgb colour, bool bold) const {
    if (utf8.empty()) return;
    const std::string text(utf8);
    // Rendered white, because the colour modulation below multiplies each channel: white times the
    // colour is the colour itself, and the alpha keeps the smooth edges.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(Face(bold), text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return;
    SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceColorMod(rendered, colour.r, colour.g, colour.b);
    SDL_Rect dst{x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, target, &dst);
    SDL_FreeSurface(rendered);
}

}  // namespace brivox::desktop
