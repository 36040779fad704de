// SPDX-License-Identifier: MIT
// The two themes, the colour of each role, and the choice of theme and
// scale from the environment.
#include "desktop/look.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brivox::desktop {

// Holds three fixed palettes and picks one of them, plus a scale factor, from strings the caller
// has already fetched from the environment. ChooseTheme hands out a reference to a palette built
// on first use and kept until exit, so a PixelDevice can hold a pointer to it; drawing code then
// looks up colours by role through BackgroundOf and ForegroundOf. XftDpi alone reaches outside,
// over its own short X connection, and its result is the last source ChooseScale tries.
const Theme& LightTheme() {
    static const Theme theme{
        .dark = false,
        .window = {0xF0, 0xF0, 0xF0}, .text = {0x1E, 0x1E, 0x1E}, .disabledText = {0x8C, 0x8C, 0x8C},
        .field = {0xFF, 0xFF, 0xFF}, .fieldText = {0x1E, 0x1E, 0x1E},
        .selection = {0x35, 0x84, 0xE4}, .selectionText = {0xFF, 0xFF, 0xFF},
        .face = {0xF8, 0xF8, 0xF8}, .faceHot = {0xFF, 0xFF, 0xFF}, .facePressed = {0xD8, 0xD8, 0xD8},
        .border = {0xA8, 0xA8, 0xA8}, .light = {0xFF, 0xFF, 0xFF}, .shadow = {0x90, 0x90, 0x90},
        .accent = {0x35, 0x84, 0xE4},
        .track = {0xE6, 0xE6, 0xE6}, .thumb = {0xA8, 0xA8, 0xA8},
        .menu = {0xFF, 0xFF, 0xFF},
    };
    return theme;
}

const Theme& DarkTheme() {
    static const Theme theme{
        .dark = true,
        .window = {0x2B, 0x2B, 0x2B}, .text = {0xE8, 0xE8, 0xE8}, .disabledText = {0x80, 0x80, 0x80},
        .field = {0x1C, 0x1C, 0x1C}, .fieldText = {0xE8, 0xE8, 0xE8},
        .selection = {0x35, 0x84, 0xE4}, .selectionText = {0xFF, 0xFF, 0xFF},
        .face = {0x3C, 0x3C, 0x3C}, .faceHot = {0x48, 0x48, 0x48}, .facePressed = {0x30, 0x30, 0x30},
        .border = {0x5C, 0x5C, 0x5C}, .light = {0x50, 0x50, 0x50}, .shadow = {0x12, 0x12, 0x12},
        .accent = {0x4A, 0x94, 0xF0},
        .track = {0x30, 0x30, 0x30}, .thumb = {0x68, 0x68, 0x68},
        .menu = {0x33, 0x33, 0x33},
    };
    return theme;
}

const Theme& HighContrastTheme() {
    // Initialisers must follow the order of Theme's fields, and a field left out keeps its
    // default. The other two palettes thus have focusLines 1; with 2 here, DrawFocus draws a
    // 4-pixel ring when a line is 2 pixels wide.
    static const Theme theme{
        .dark = false,
        .window = {0xFF, 0xFF, 0xFF}, .text = {0x00, 0x00, 0x00}, .disabledText = {0x44, 0x44, 0x44},
        .field = {0xFF, 0xFF, 0xFF}, .fieldText = {0x00, 0x00, 0x00},
        .selection = {0x00, 0x00, 0xB4}, .selectionText = {0xFF, 0xFF, 0xFF},
        .face = {0xFF, 0xFF, 0xFF}, .faceHot = {0xE6, 0xE6, 0xE6}, .facePressed = {0xC8, 0xC8, 0xC8},
        .border = {0x00, 0x00, 0x00}, .light = {0xFF, 0xFF, 0xFF}, .shadow = {0x00, 0x00, 0x00},
        .accent = {0x00, 0x00, 0xB4},
        .track = {0xFF, 0xFF, 0xFF}, .thumb = {0x00, 0x00, 0x00},
        .menu = {0xFF, 0xFF, 0xFF},
        .focusLines = 2,
    };
    return theme;
}

// Roles without a case, Disabled among them, get the window colour. The selected roles must stay
// grouped alike here and in ForegroundOf, or selected text loses its matching background.
Rgb BackgroundOf(const Theme& t, CellRole role) {
    switch (role) {
    case CellRole::Field:
    case CellRole::FieldFocus: return t.field;
    case CellRole::FieldSelected:
    case CellRole::FieldFocusSelected:
    case CellRole::MenuSelected: return t.selection;
    case CellRole::Button:
    case CellRole::ButtonFocus: return t.face;
    case CellRole::Menu: return t.menu;
    case CellRole::Shadow: return t.shadow;
    default: return t.window;
    }
}

Rgb ForegroundOf(const Theme& t, CellRole role) {
    switch (role) {
    case CellRole::Disabled: return t.disabledText;
    case CellRole::Field:
    case CellRole::FieldFocus: return t.fieldText;
    case CellRole::FieldSelected:
    case CellRole::FieldFocusSelected:
    case CellRole::MenuSelected: return t.selectionText;
    case CellRole::CheckMark: return t.accent;
    default: return t.text;
    }
}

bool PrefersDark(const char* brivoxTheme, const char* gtkTheme) {
    // The match is exact, so any other value, "Dark" included, leaves the decision to gtkTheme.
    if (brivoxTheme && std::strcmp(brivoxTheme, "dark") == 0) return true;
    if (brivoxTheme && std::strcmp(brivoxTheme, "light") == 0) return false;
    if (!gtkTheme) return false;
    std::string_view gtk = gtkTheme;
    // The length test comes first because the unsigned subtraction would wrap on a shorter name
    // and substr would throw. "Adwaita:dark" has 12 characters, so the last five start at 7.
    return gtk.size() >= 5 && gtk.substr(gtk.size() - 5) == ":dark";
}

const Theme& ChooseTheme(const char* brivoxTheme, const char* gtkTheme) {
    if (brivoxTheme && std::strcmp(brivoxTheme, "high-contrast") == 0) return HighContrastTheme();
    // An explicit "dark" or "light" outranks the desktop's setting: "light" with GTK_THEME
    // "HighContrast" gives the light theme.
    const bool named = brivoxTheme && (std::strcmp(brivoxTheme, "dark") == 0 || std::strcmp(brivoxTheme, "light") == 0);
    if (!named && gtkTheme && std::string_view(gtkTheme).starts_with("HighContrast")) return HighContrastTheme();
    return PrefersDark(brivoxTheme, gtkTheme) ? DarkTheme() : LightTheme();
}

namespace {

// A scale written as a decimal number, within reason.
std::optional<double> ParseScale(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole string must be a number, so "1.5x" is refused. The negated range test also turns
    // away NaN, which fails every comparison.
    if (*end != '\0' || !(v >= 0.5 && v <= 8.0)) return std::nullopt;
    return v;
}

}  // namespace

double ChooseScale(const char* brivoxScale, const char* gdkScale, std::optional<double> xftDpi) {
    if (auto s = ParseScale(brivoxScale)) return *s;
    // A value that is refused counts as unset: "10" in brivoxScale falls through to gdkScale.
    if (auto s = ParseScale(gdkScale)) return *s;
    // These bounds are 0.5 and 8 times 96, the same range as ParseScale; 144 gives 1.5.
    if (xftDpi && *xftDpi >= 48 && *xftDpi <= 768) return *xftDpi / 96.0;
    return 1.0;
}

std::optional<double> XftDpi() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<double> dpi;
    if (char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        // value.addr points into the database, so the number is parsed before db is destroyed.
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            char* end = nullptr;
            const double v = std::strtod(value.addr, &end);
            // Trailing text is tolerated here, and the upper limit is left to ChooseScale.
            if (end != value.addr && v > 0) dpi = v;
        }
        if (db) XrmDestroyDatabase(db);
    }
    XCloseDisplay(display);
    return dpi;
}

double Luminance(Rgb c) {
    auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        // Undoes the sRGB curve, since the weights below hold only for linear light: 0x80 becomes
        // about 0.216, not 0.5.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace brivox::desktop
