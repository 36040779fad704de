// SPDX-License-Identifier: MIT
// The pixel device on a surface in memory: proportional antialiased text,
// dialog units as pixels, edges, clipping, check marks and scroll bars; and
// the choice of theme and scale.
#include <gtest/gtest.h>

#include <array>

#include "desktop/look.h"
#include "desktop/pixel_device.h"
#include "desktop/ui_font.h"

namespace brivox::desktop {
namespace {

// Draws on a 240 x 80 surface in memory and reads the pixels back, comparing them with the light
// theme's colours written out here as literals. The fixture opens a font, wraps the surface in a
// PixelDevice and paints it in the window colour, so a pixel that still has that colour was not
// drawn on. Tests then look at single points, or count the pixels in a rectangle that satisfy a
// condition. Some roles share a colour, such as the lit edge and the field, so a match shows the
// colour and not the role. The last two tests need no surface and check theme and scale as plain
// functions.
constexpr Rgb kLightWindow{0xF0, 0xF0, 0xF0}, kLightShadow{0x90, 0x90, 0x90}, kLightLit{0xFF, 0xFF, 0xFF},
    kLightBorder{0xA8, 0xA8, 0xA8}, kAccent{0x35, 0x84, 0xE4}, kLightThumb{0xA8, 0xA8, 0xA8},
    kLightField{0xFF, 0xFF, 0xFF};

// The members are declared in order of dependence: the device is built on the surface and the
// font, so it comes last and is destroyed first.
class PixelDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto font = UiFont::Open(DialogFontPixels(1));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use font_,
        // surface_ and device_ without checking them.
        ASSERT_TRUE(font) << font.error();
        font_ = std::move(*font);
        // This format has four bytes to a pixel, which Pixel relies on when it reads the surface
        // as Uint32 values.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 240, 80, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface_, nullptr);
        device_ = std::make_unique<PixelDevice>(surface_, *font_, LightTheme(), 1);
        device_->FillRect(Rect{0, 0, 240, 80}, CellRole::Window);
    }
    // The device goes before the surface it draws on. TearDown also runs after a failed SetUp, so
    // the surface may still be null.
    void TearDown() override {
        device_.reset();
        if (surface_) SDL_FreeSurface(surface_);
    }
    Rgb Pixel(int x, int y) const {
        // The pitch is in bytes and is divided by four to count pixels. With a pitch of 960, the
        // point (5, 2) is element 2 * 960 / 4 + 5 = 485. There is no bounds check, so callers must
        // stay on the surface.
        Uint32 px = static_cast<const Uint32*>(surface_->pixels)[y * surface_->pitch / 4 + x];
        Rgb c;
        SDL_GetRGB(px, surface_->format, &c.r, &c.g, &c.b);
        return c;
    }
    // The right and bottom edges are exclusive, so a 10 x 10 rectangle visits 100 pixels. Each
    // true result adds one to the sum.
    int Count(Rect r, const std::function<bool(Rgb)>& ok) const {
        int n = 0;
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x) n += ok(Pixel(x, y));
        return n;
    }

    std::unique_ptr<UiFont> font_;
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<PixelDevice> device_;
};

TEST_F(PixelDeviceTest, TextIsProportionalAndAntialiased) {
    // In a fixed-width font both strings would be equally wide.
    EXPECT_GT(device_->TextWidth("WWWWWWWW"), 2 * device_->TextWidth("iiiiiiii"));
    EXPECT_EQ(device_->TextWidth("&Generate", TEXT_MNEMONIC), device_->TextWidth("Generate"));
    const int used = device_->DrawText(4, 4, "&Brivox", CellRole::Window, -1, TEXT_MNEMONIC);
    EXPECT_EQ(used, device_->TextWidth("Brivox"));
    const Rect area{4, 4, used, device_->LineHeight()};
    // Dark pixels are those the glyphs cover almost fully. Those between dark and background are
    // the blended edges, of which text without antialiasing would have none.
    const int dark = Count(area, [](Rgb c) { return Luminance(c) < 0.1; });
    const int partial = Count(area, [](Rgb c) { return Luminance(c) >= 0.1 && !(c == kLightWindow); });
    EXPECT_GT(dark, 20);
    EXPECT_GT(partial, 20) << "edges blended with the background";
    // The mnemonic's underline: a dark run under the B, below the baseline.
    const int underlineY = 4 + font_->Ascent() + 1;
    EXPECT_LT(Luminance(Pixel(5, underlineY)), 0.1);
    // The last column of the text has no line under it, so the underline belongs to the mnemonic
    // letter alone.
    EXPECT_EQ(Pixel(4 + used - 1, underlineY), kLightWindow);
    // Nothing past a clipped width.
    device_->DrawText(4, 40, "Generate", CellRole::Window, 10);
    // The text starts at 4 and may be 10 wide, so column 14 is the first that must stay untouched.
    EXPECT_EQ(Count(Rect{14, 40, 60, device_->LineHeight()}, [](Rgb c) { return !(c == kLightWindow); }), 0);
}

// Horizontal units are quarters of the base width and vertical ones eighths of its height. Edges
// are rounded, not sizes: with {7, 15} the top is 67 * 15 / 8 = 125.6, so 126, and the bottom 78 *
// 15 / 8 = 146.25, so 146, which leaves a height of 20. Rounding the height itself, 20.6, would
// give 21.
TEST_F(PixelDeviceTest, DialogUnitsBecomePixelsThroughTheFontsBase) {
    const struct {
        DialogBase base;
        Rect expected;  // the main window's Generate button: 160, 67, 40 x 11 units
    } cases[] = {
        {{7, 15}, {280, 126, 70, 20}},
        {{14, 30}, {560, 251, 140, 42}},
        {{6, 14}, {240, 117, 60, 20}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.base.Map(160, 67, 40, 11), c.expected) << c.base.charWidth;
    }
    // Controls that meet in units meet in pixels: Verify starts 14 units below
    // Generate, whose 11 units end 3 units before it.
    const DialogBase base{7, 15};
    // With this base, Verify starts at 152 and Generate ends at 146, so both sides come to 6.
    EXPECT_EQ(base.Map(160, 81, 40, 11).y - base.Map(160, 67, 40, 11).Bottom(), base.Y(81) - base.Y(78));
    // At twice the scale the font's base is twice as large, within a pixel.
    auto large = UiFont::Open(DialogFontPixels(2));
    ASSERT_TRUE(large);
    // Each size of the font has its metrics rounded to whole pixels, so exact doubling cannot be
    // expected.
    EXPECT_NEAR((*large)->AverageCharWidth(), 2 * font_->AverageCharWidth(), 1);
    EXPECT_NEAR((*large)->Height(), 2 * font_->Height(), 1);
}

TEST_F(PixelDeviceTest, EdgesAreShadedOnTheirSides) {
    // The rectangle covers columns 10 to 49 and rows 10 to 29. The points are taken away from the
    // corners, where two sides meet.
    device_->DrawEdge(Rect{10, 10, 40, 20}, EdgeKind::Sunken, 0, CellRole::Field);
    EXPECT_EQ(Pixel(10, 20), kLightShadow);  // left
    EXPECT_EQ(Pixel(30, 10), kLightShadow);  // top
    EXPECT_EQ(Pixel(49, 20), kLightLit);     // right
    EXPECT_EQ(Pixel(30, 29), kLightLit);     // bottom
    EXPECT_EQ(Pixel(30, 20), kLightWindow);  // inside untouched

    device_->DrawEdge(Rect{60, 10, 40, 20}, EdgeKind::Raised, 0, CellRole::Button);
    device_->DrawEdge(Rect{110, 10, 40, 20}, EdgeKind::Raised, EDGE_DEFAULT, CellRole::Button);
    EXPECT_EQ(Pixel(60, 20), kLightBorder);
    EXPECT_EQ(Pixel(61, 20), kLightWindow);
    EXPECT_EQ(Pixel(110, 20), kAccent);  // the default button: twice as thick, in the accent colour
    EXPECT_EQ(Pixel(111, 20), kAccent);
    EXPECT_EQ(Pixel(112, 20), kLightWindow);
}

TEST_F(PixelDeviceTest, ASubDeviceMovesTheOriginAndClips) {
    auto sub = device_->Sub(Rect{20, 20, 10, 10});
    EXPECT_EQ(sub->Width(), 10);
    // The rectangle is in the part's own coordinates and reaches past it on all sides. Only the
    // part's 10 x 10 pixels may change, at 20 to 29 on the surface in both directions.
    sub->FillRect(Rect{-5, -5, 100, 100}, CellRole::FieldSelected);
    EXPECT_EQ(Count(Rect{0, 0, 240, 80}, [](Rgb c) { return c == kAccent; }), 100);
    EXPECT_EQ(Pixel(20, 20), kAccent);
    EXPECT_EQ(Pixel(29, 29), kAccent);
    EXPECT_EQ(Pixel(19, 19), kLightWindow);
    EXPECT_EQ(Pixel(30, 30), kLightWindow);
    // A part of the part is clipped by both.
    auto inner = sub->Sub(Rect{5, 5, 20, 20});
    inner->FillRect(Rect{0, 0, 20, 20}, CellRole::Field);
    // The inner part starts at 25 on the surface, and its parent ends before 30. Of the 400 pixels
    // asked for, 5 x 5 remain.
    EXPECT_EQ(Count(Rect{0, 0, 240, 80}, [](Rgb c) { return c == kLightLit; }), 25);
}

TEST_F(PixelDeviceTest, CheckMarksAndScrollBarsShowTheirState) {
    // CheckBox returns the square for the mark within the wider area of the control, and DrawCheck
    // is given that square.
    const Rect ticked = device_->CheckBox(Rect{10, 10, 100, 20});
    const Rect clear = device_->CheckBox(Rect{10, 40, 100, 20});
    EXPECT_EQ(ticked.w, ticked.h);
    device_->DrawCheck(ticked, true, CellRole::Window, CellRole::CheckMark, false);
    device_->DrawCheck(clear, false, CellRole::Window, CellRole::CheckMark, false);
    EXPECT_GT(Count(ticked, [](Rgb c) { return c == kAccent; }), 0);
    EXPECT_GT(Count(ticked, [](Rgb c) { return c == kLightLit; }), 0) << "a white tick";
    EXPECT_EQ(Count(clear, [](Rgb c) { return c == kAccent; }), 0);

    // Ten of a hundred entries shown: a tenth of the track is thumb, at its
    // top for the first entries and at its bottom for the last.
    const int w = device_->ScrollBarWidth();
    // With 100 entries and 10 shown, 90 is the highest first entry, so these are the two ends of
    // the range.
    for (int top : {0, 90}) {
        SCOPED_TRACE(top);
        const Rect bar{200, 0, w, 80};
        device_->DrawScrollBar(bar, ScrollInfo{top, 100, 10}, CellRole::Field);
        const int x = bar.x + w / 2;
        // Both points lie just inside a strip as high as the bar is wide, one at each end of the
        // bar. The thumb must cover exactly one of them.
        const bool thumbAtTop = Pixel(x, w + 1) == kLightThumb, thumbAtBottom = Pixel(x, 80 - w - 2) == kLightThumb;
        EXPECT_EQ(thumbAtTop, top == 0);
        EXPECT_EQ(thumbAtBottom, top == 90);
    }
    // Everything fits: the bar stays blank in the list's colour.
    device_->DrawScrollBar(Rect{200, 0, w, 80}, ScrollInfo{0, 5, 10}, CellRole::Field);
    EXPECT_EQ(Count(Rect{200, 0, w, 80}, [](Rgb c) { return !(c == kLightField); }), 0);
}

// A line of text holds the underscore's stroke and the descenders, at
// every scale: clipped to a line, "IMG_1148" read "IMG 1148" at 12 pixels.
TEST(PixelDeviceText, TheUnderscoreAndDescendersShowWithinALine) {
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        auto font = UiFont::Open(DialogFontPixels(scale));
        ASSERT_TRUE(font) << font.error();
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 120, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface, nullptr);
        PixelDevice device(surface, **font, LightTheme(), 1);
        const int line = device.LineHeight();
        EXPECT_GE(line, (*font)->BaseHeight());
        for (const char* text : {"_", "g", "j", "p", "q", "y"}) {
            SCOPED_TRACE(text);
            device.FillRect(Rect{0, 0, 200, 120}, CellRole::Field);
            // A row of text between two others: the clip of one line.
            auto row = device.Sub(Rect{0, line, 200, line});
            row->DrawText(4, 0, text, CellRole::Field);
            int lowest = -1;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x) {
                    const Uint32 px = static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
                    Rgb c;
                    SDL_GetRGB(px, surface->format, &c.r, &c.g, &c.b);
                    if (Luminance(c) < 0.5) lowest = y;
                }
            // Its ink below the baseline, all of it inside the row.
            EXPECT_GT(lowest, line + (*font)->Ascent()) << "nothing drawn below the baseline";
            EXPECT_LT(lowest, 2 * line);
        }
        SDL_FreeSurface(surface);
    }
}

// An empty check box's border stands out from the field inside it and the
// window round it by at least 3:1 (WCAG's contrast for parts of controls),
// in both themes.
TEST(PixelDeviceText, AnEmptyCheckBoxsBorderHasContrastInBothThemes) {
    auto font = UiFont::Open(DialogFontPixels(1));
    ASSERT_TRUE(font) << font.error();
    const auto contrast = [](Rgb a, Rgb b) {
        const double la = Luminance(a), lb = Luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (const Theme* theme : {&LightTheme(), &DarkTheme()}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface, nullptr);
        PixelDevice device(surface, **font, *theme, 1);
        device.FillRect(Rect{0, 0, 40, 40}, CellRole::Window);
        const Rect box = device.CheckBox(Rect{10, 10, 30, 20});
        device.DrawCheck(box, false, CellRole::Window, CellRole::CheckMark, false);
        const Uint32 px = static_cast<const Uint32*>(surface->pixels)[box.y * surface->pitch / 4 + box.x + box.w / 2];
        Rgb border;
        SDL_GetRGB(px, surface->format, &border.r, &border.g, &border.b);
        EXPECT_GE(contrast(border, theme->field), 3.0);
        EXPECT_GE(contrast(border, theme->window), 3.0);
        SDL_FreeSurface(surface);
    }
}

// Each message box icon in its own colour, its sign in white on it.
TEST_F(PixelDeviceTest, IconsShowTheirKindByColourAndSign) {
    const struct {
        IconKind kind;
        Rgb colour;
    } cases[] = {
        {IconKind::Question, kAccent},
        {IconKind::Information, kAccent},
        {IconKind::Error, {0xD0, 0x30, 0x30}},
        {IconKind::Warning, {0xE5, 0xA5, 0x0A}},
    };
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const Rect r{x, 0, 32, 32};
        device_->DrawIcon(r, c.kind);
        EXPECT_GT(Count(r, [&](Rgb p) { return p == c.colour; }), 200);
        EXPECT_GT(Count(r, [](Rgb p) { return p == kLightLit; }), 5) << "the sign";
        // A step of 40 leaves 8 pixels between icons, so no count picks up a neighbour. The fourth
        // icon ends at 152, well within the surface.
        x += 40;
    }
}

TEST_F(PixelDeviceTest, CutTextEndsOrStartsWithAMarkAndFits) {
    const std::string name = "report-2024-final.txt";
    // One pixel to spare is too little for another character, so the cut must fall right after
    // "2024". The three bytes are the UTF-8 form of the ellipsis.
    const int room = device_->TextWidth("report-2024\xE2\x80\xA6") + 1;
    EXPECT_EQ(device_->Fit(name, room), "report-2024\xE2\x80\xA6");
    // Text that fits exactly is returned whole, without a mark.
    EXPECT_EQ(device_->Fit(name, device_->TextWidth(name)), name);
    const int pathRoom = device_->TextWidth("\xE2\x80\xA6/photos/2024/") + 1;
    // Cutting at the start keeps the end of a path, the part that tells folders apart.
    EXPECT_EQ(device_->Fit("/home/ann/photos/2024/", pathRoom, CutAt::Start), "\xE2\x80\xA6/photos/2024/");
    // When not even the mark fits, nothing is returned.
    EXPECT_EQ(device_->Fit(name, 1), "");
}

// A known name in the first setting decides, so "light" beats a dark GTK theme. An unknown one
// such as "dim" is passed over. The GTK name is dark only by its ":dark" ending, so a theme called
// plain "dark" is not.
TEST(DesktopLook, ThemeComesFromBrivoxThemeThenGtkTheme) {
    const struct {
        const char* brivox;
        const char* gtk;
        bool dark;
    } cases[] = {
        {nullptr, nullptr, false},         {"dark", nullptr, true},
        {"light", "Adwaita:dark", false},  {nullptr, "Adwaita:dark", true},
        {nullptr, "Adwaita", false},       {"dim", "Adwaita:dark", true},
        {nullptr, "dark", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrefersDark(c.brivox, c.gtk), c.dark)
            << (c.brivox ? c.brivox : "(unset)") << " / " << (c.gtk ? c.gtk : "(unset)");
    }
    EXPECT_GT(Luminance(LightTheme().window), 0.8);
    EXPECT_LT(Luminance(DarkTheme().window), 0.05);
    EXPECT_GT(Luminance(DarkTheme().text), 0.7);
}

// The first usable source wins, and dots per inch are divided by 96: 144 gives 1.5. A value that
// is no number, zero or too large is passed over, so "x" and "0" lead on to 120 / 96 = 1.25, and
// "20" with nothing after it leaves 1.
TEST(DesktopLook, ScaleComesFromBrivoxScaleGdkScaleThenXftDpi) {
    const struct {
        const char* brivox;
        const char* gdk;
        std::optional<double> dpi;
        double scale;
    } cases[] = {
        {nullptr, nullptr, std::nullopt, 1.0}, {"1.5", "2", 192.0, 1.5}, {nullptr, "2", 144.0, 2.0},
        {nullptr, nullptr, 144.0, 1.5},        {"x", "0", 120.0, 1.25},  {"20", nullptr, std::nullopt, 1.0},
        {"", "", 96.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ChooseScale(c.brivox, c.gdk, c.dpi), c.scale)
            << (c.brivox ? c.brivox : "-") << " " << (c.gdk ? c.gdk : "-");
    }
    // The font is 12 pixels high at scale 1 and grows in proportion.
    EXPECT_EQ(DialogFontPixels(1.0), 12);
    EXPECT_EQ(DialogFontPixels(1.5), 18);
    EXPECT_EQ(DialogFontPixels(2.0), 24);
}

}  // namespace
}  // namespace brivox::desktop
