// SPDX-License-Identifier: MIT
// The window's keys, text and mouse buttons as input events, and the choice
// between the terminal and the window.
#include <gtest/gtest.h>

#include "desktop/desktop.h"
#include "desktop/desktop_input.h"
#include "window/window.h"

namespace brivox::desktop {
namespace {

// One row of the key table: a key with SDL's modifier mask, and the event expected from it. When
// `delivered` is false, the last three fields are fillers that the loop does not compare.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    Uint16 mods;
    bool delivered;  // false: the character comes as text instead
    int vk;
    char32_t ch;
    unsigned eventMods;
};

// The rows fix how modifiers fold: left and right variants give the same MOD_ bit, and Shift shows
// in the event's mods, not in its character. Alt+Shift+S is expected as vk 'S', ch 's' and both
// bits, while Ctrl+C carries no character at all.
TEST(DesktopInput, KeyPressesBecomeTheTerminalsKeyEvents) {
    const KeyCase cases[] = {
        {"Alt+A: mnemonic", SDLK_a, KMOD_LALT, true, 'A', U'a', MOD_ALT},
        {"Alt+Shift+S", SDLK_s, KMOD_LALT | KMOD_LSHIFT, true, 'S', U's', MOD_ALT | MOD_SHIFT},
        {"Ctrl+C: no character", SDLK_c, KMOD_RCTRL, true, 'C', 0, MOD_CTRL},
        {"Alt+digit", SDLK_1, KMOD_RALT, true, '1', U'1', MOD_ALT},
        {"Alt+Space: system menu", SDLK_SPACE, KMOD_LALT, true, VK_SPACE, U' ', MOD_ALT},
        {"Tab", SDLK_TAB, 0, true, VK_TAB, 0, 0},
        {"Shift+Tab", SDLK_TAB, KMOD_RSHIFT, true, VK_TAB, 0, MOD_SHIFT},
        {"F1", SDLK_F1, 0, true, VK_F1, 0, 0},
        {"Alt+F4", SDLK_F4, KMOD_LALT, true, VK_F4, 0, MOD_ALT},
        {"keypad Enter", SDLK_KP_ENTER, 0, true, VK_RETURN, 0, 0},
        {"Up", SDLK_UP, 0, true, VK_UP, 0, 0},
        {"Shift+Right", SDLK_RIGHT, KMOD_LSHIFT, true, VK_RIGHT, 0, MOD_SHIFT},
        {"Page Down", SDLK_PAGEDOWN, 0, true, VK_NEXT, 0, 0},
        {"Backspace", SDLK_BACKSPACE, 0, true, VK_BACK, 0, 0},
        {"Esc", SDLK_ESCAPE, 0, true, VK_ESCAPE, 0, 0},
        {"plain letter: as text", SDLK_a, 0, false, 0, 0, 0},
        {"Shift+letter: as text", SDLK_a, KMOD_LSHIFT, false, 0, 0, 0},
        {"Space: as text", SDLK_SPACE, 0, false, 0, 0, 0},
        {"a modifier alone", SDLK_LALT, KMOD_LALT, false, 0, 0, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ev = TranslateKeyDown(c.key, c.mods);
        // Must hold before `ev` is read; a mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(ev.has_value(), c.delivered);
        if (!ev) continue;
        EXPECT_EQ(ev->kind, InputKind::Key);
        EXPECT_EQ(ev->vk, c.vk);
        EXPECT_EQ(ev->ch, c.ch);
        EXPECT_EQ(ev->mods, c.eventMods);
    }
}

// Text arrives as UTF-8, so events are counted by character: the nine bytes here make six events.
// With no modifiers passed in, the capital Z must still report MOD_SHIFT, and é and €, which have
// no key code here, get vk 0.
TEST(DesktopInput, TextBecomesOneKeyEventPerCharacter) {
    auto events = TranslateText("aZ 7\xC3\xA9\xE2\x82\xAC", 0);  // a Z space 7 é €
    const struct {
        int vk;
        char32_t ch;
        unsigned mods;
    } expected[] = {{'A', U'a', 0}, {'Z', U'Z', MOD_SHIFT}, {VK_SPACE, U' ', 0}, {'7', U'7', 0},
                    {0, U'\u00E9', 0}, {0, U'\u20AC', 0}};
    // The loop below indexes `expected` by the event count, so a surplus event would read past the
    // array if this did not stop the test.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].vk, expected[i].vk) << i;
        EXPECT_EQ(events[i].ch, expected[i].ch) << i;
        EXPECT_EQ(events[i].mods, expected[i].mods) << i;
    }
    // With Alt or Ctrl held the key press has been delivered already.
    EXPECT_TRUE(TranslateText("a", KMOD_LALT).empty());
    EXPECT_TRUE(TranslateText("a", KMOD_LCTRL).empty());
    // A broken sequence is one replacement character, not lost input.
    auto broken = TranslateText("\xC3", 0);
    // 0xC3 announces a two-byte character whose second byte is missing. The size is asserted first
    // because `broken[0]` needs an element.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].ch, U'\uFFFD');
}

// SDL's click count keeps rising in a quick run, so parity decides: presses 1 and 3 are plain, 2
// and 4 are double. A release is MouseUp even with an even count.
TEST(DesktopInput, EverySecondClickInARowIsADoubleClick) {
    const struct {
        bool down;
        int clicks;
        InputKind kind;
    } cases[] = {{true, 1, InputKind::MouseDown},        {true, 2, InputKind::MouseDoubleClick},
                 {true, 3, InputKind::MouseDown},        {true, 4, InputKind::MouseDoubleClick},
                 {false, 2, InputKind::MouseUp}};
    for (const auto& c : cases) {
        InputEvent ev = MouseButton(c.down, c.clicks, 12, 7);
        EXPECT_EQ(ev.kind, c.kind) << c.clicks;
        EXPECT_EQ(ev.x, 12);
        EXPECT_EQ(ev.y, 7);
    }
}

// The pointer's rest: due once the delay has passed since the last move
// with no button held, then forgotten; a drag, a press (Cancel) or a move
// to no window of ours has none come.
TEST(DesktopInput, ThePointerRestsOnceNothingMovedForTheDelay) {
    RestTimer rest(500);
    // -1 means no rest is pending, so there is no deadline to wake up for.
    EXPECT_EQ(rest.SleepMs(0), -1);
    rest.Moved(7, 40, 12, false, 1000);
    rest.Moved(7, 41, 13, false, 1200);  // still moving: the time starts again
    // Counted from the second move: 1200 + 500 = 1700, which leaves 200 at time 1500. Counted from
    // the first move, the rest would already be due.
    EXPECT_EQ(rest.SleepMs(1500), 200);
    // One millisecond early yields nothing and must leave the rest pending, since the next call
    // still expects it.
    EXPECT_FALSE(rest.Take(1699));
    const std::optional<InputEvent> ev = rest.Take(1700);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->kind, InputKind::Hover);
    EXPECT_EQ(ev->window, 7u);
    // The position is that of the last move, not of the first.
    EXPECT_EQ(ev->x, 41);
    EXPECT_EQ(ev->y, 13);
    EXPECT_FALSE(rest.Take(5000));  // once
    EXPECT_EQ(rest.SleepMs(5000), -1);

    // Each row is taken at 10000, far beyond the 500 delay, so an empty result cannot come from
    // asking too early. The third row is an ordinary move that only Cancel keeps from coming due.
    const struct {
        const char* what;
        std::uint32_t window;
        bool held;
        bool cancel;
    } none[] = {{"a drag", 7, true, false}, {"no window", 0, false, false}, {"a press after it", 7, false, true}};
    for (const auto& c : none) {
        rest.Moved(c.window, 1, 1, c.held, 0);
        if (c.cancel) rest.Cancel();
        EXPECT_FALSE(rest.Take(10000)) << c.what;
    }
}

// A forced name outranks both facts: "window" gives the window even with no graphical display.
// Names match exactly, so "Window" is an error rather than a fallback, as is having neither a
// terminal nor a display.
TEST(DesktopDisplay, TheTerminalWhenStartedFromOneElseTheWindow) {
    const struct {
        const char* forced;
        bool terminal, graphical;
        std::optional<DisplayKind> expected;
    } cases[] = {
        {nullptr, true, true, DisplayKind::Terminal},  {nullptr, true, false, DisplayKind::Terminal},
        {nullptr, false, true, DisplayKind::Window},   {nullptr, false, false, std::nullopt},
        {"", false, true, DisplayKind::Window},        {"window", true, false, DisplayKind::Window},
        {"terminal", false, true, DisplayKind::Terminal}, {"Window", false, true, std::nullopt},
        {"x11", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto kind = ChooseDisplay(DisplayFacts{c.forced, c.terminal, c.graphical});
        // `forced` may be null, and a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(c.forced ? c.forced : "(unset)") + (c.terminal ? " tty" : "") +
                     (c.graphical ? " graphical" : ""));
        // Once this holds, a good `kind` guarantees that `expected` has a value to dereference; a
        // refusal must carry a message instead.
        ASSERT_EQ(kind.ok(), c.expected.has_value());
        if (kind) EXPECT_EQ(*kind, *c.expected);
        else EXPECT_FALSE(kind.error().empty());
    }
}

}  // namespace
}  // namespace brivox::desktop
