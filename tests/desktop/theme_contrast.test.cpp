// SPDX-License-Identifier: MIT
// The themes the user can ask for, and the high-contrast theme's promise:
// every text at least 7:1 against what it is drawn on, and a focus ring as
// clear.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/look.h"

namespace brivox::desktop {
namespace {

// The contrast ratio of two colours (WCAG 2), from their relative luminance.
double Contrast(Rgb a, Rgb b) {
    auto lum = [](Rgb c) {
        auto ch = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(DesktopTheme, HighContrastComesFromBrivoxThemeOrTheDesktopsSetting) {
    const struct {
        const char* brivox;
        const char* gtk;
        const Theme* want;
    } cases[] = {
        {"high-contrast", nullptr, &HighContrastTheme()},
        {nullptr, "HighContrast", &HighContrastTheme()},
        {nullptr, "HighContrastInverse", &HighContrastTheme()},
        {"dark", "HighContrast", &DarkTheme()},  // the user's own choice comes first
        {"light", "HighContrast", &LightTheme()},
        {nullptr, "Adwaita:dark", &DarkTheme()},
        {"contrast", nullptr, &LightTheme()},
        {nullptr, nullptr, &LightTheme()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&ChooseTheme(c.brivox, c.gtk), c.want)
            << (c.brivox ? c.brivox : "(unset)") << " / " << (c.gtk ? c.gtk : "(unset)");
}

TEST(DesktopTheme, HighContrastTextIsAtLeastSevenToOneAndItsFocusRingThicker) {
    const Theme& t = HighContrastTheme();
    const struct {
        const char* what;
        Rgb text, background;
    } pairs[] = {
        {"text", t.text, t.window},           {"disabled text", t.disabledText, t.window},
        {"field text", t.fieldText, t.field}, {"selected text", t.selectionText, t.selection},
        {"button", t.text, t.face},           {"button under the pointer", t.text, t.faceHot},
        {"pressed button", t.text, t.facePressed}, {"menu", t.text, t.menu},
        {"focus ring", t.accent, t.window},   {"focus ring in a list", t.accent, t.field},
        {"tick", Rgb{0xFF, 0xFF, 0xFF}, t.accent},
    };
    for (const auto& p : pairs) EXPECT_GE(Contrast(p.text, p.background), 7.0) << p.what;
    EXPECT_GT(t.focusLines, LightTheme().focusLines);
}

}  // namespace
}  // namespace brivox::desktop
