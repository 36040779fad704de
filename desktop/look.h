// SPDX-License-Identifier: MIT
// How the desktop display looks: a light or a dark theme (colours for each
// colour role and for the parts of controls), and the scale for high-density
// screens. Both are chosen from the environment as the user's desktop sets
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "window/screen.h"

namespace brivox::desktop {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Theme {
    bool dark = false;
    Rgb window, text, disabledText;  // dialog background and plain text
    Rgb field, fieldText;            // edit fields and lists
    Rgb selection, selectionText;
    Rgb face, faceHot, facePressed;  // push buttons
    Rgb border, light, shadow;       // control borders, the lit and the shaded side of an edge
    Rgb accent;                      // the default button's border, ticks, focus rings
    Rgb track, thumb;                // scroll bars
    Rgb menu;                        // popups
    int focusLines = 1;              // how many lines thick the focus ring is
};

const Theme& LightTheme();
const Theme& DarkTheme();
// Black on white, every text at least 7:1 against its background (disabled
// text too), selection and focus in a deep blue, a focus ring twice as
// thick.
const Theme& HighContrastTheme();

// The background and the text colour of a colour role.
Rgb BackgroundOf(const Theme& theme, CellRole role);
Rgb ForegroundOf(const Theme& theme, CellRole role);

// Dark when BRIVOX_THEME is "dark"; light when it is "light"; otherwise
// dark when GTK_THEME ends in ":dark" (as "Adwaita:dark"). Arguments are
// the variables' values, null when unset.
bool PrefersDark(const char* brivoxTheme, const char* gtkTheme);

// The theme the user asks for: BRIVOX_THEME "high-contrast", "dark" or
// "light"; else a GTK_THEME whose name begins with "HighContrast" (the
// desktop's high-contrast setting) is high contrast, one ending in ":dark"
// dark; else light.
const Theme& ChooseTheme(const char* brivoxTheme, const char* gtkTheme);

// The scale of everything drawn: BRIVOX_SCALE, else GDK_SCALE, else the X
// resource Xft.dpi over 96; 1 when none gives a number from 0.5 to 8.
// Fractions are allowed ("1.5").
double ChooseScale(const char* brivoxScale, const char* gdkScale, std::optional<double> xftDpi);

// The Xft.dpi resource of the X display the program runs on, if it has one.
std::optional<double> XftDpi();

// Relative luminance (0 black to 1 white), for telling light from dark.
double Luminance(Rgb c);

}  // namespace brivox::desktop
