// Keys and mouse presses of the terminal as input events.
#include <curses.h>

#include <gtest/gtest.h>

#include "terminal/terminal_input.h"
#include "window/window.h"

namespace brivox {
namespace {

using terminal::ClickTracker;
using terminal::TranslateKey;

// ---- Key translation ----------------------------------------------------------------
struct KeyCase {
    const char* what;
    bool keyCode;
    std::uint32_t code;
    unsigned mods;  // given
    int vk;
    char32_t ch;
    unsigned wantMods;
};

TEST(TerminalKeys, TranslatesCharactersAndFunctionKeys) {
    const KeyCase cases[] = {
        {"letter", false, 'a', 0, 'A', U'a', 0},
        {"capital letter", false, 'Q', 0, 'Q', U'Q', MOD_SHIFT},
        {"digit", false, '7', 0, '7', U'7', 0},
        {"punctuation", false, '*', 0, 0, U'*', 0},
        {"UTF-8 letter", false, 0xE9, 0, 0, U'é', 0},
        {"wide code point", false, 0x4E2D, 0, 0, U'中', 0},
        {"space", false, ' ', 0, VK_SPACE, U' ', 0},
        {"tab", false, '\t', 0, VK_TAB, 0, 0},
        {"return (nonl)", false, '\r', 0, VK_RETURN, 0, 0},
        {"newline", false, '\n', 0, VK_RETURN, 0, 0},
        {"escape", false, 27, 0, VK_ESCAPE, 0, 0},
        {"DEL as backspace", false, 127, 0, VK_BACK, 0, 0},
        {"Ctrl+H as backspace", false, 8, 0, VK_BACK, 0, 0},
        {"Ctrl+A", false, 1, 0, 'A', 0, MOD_CTRL},
        {"Alt+letter", false, 'x', MOD_ALT, 'X', U'x', MOD_ALT},
        {"Alt+space", false, ' ', MOD_ALT, VK_SPACE, U' ', MOD_ALT},
        {"back tab", true, KEY_BTAB, 0, VK_TAB, 0, MOD_SHIFT},
        {"up", true, KEY_UP, 0, VK_UP, 0, 0},
        {"down", true, KEY_DOWN, 0, VK_DOWN, 0, 0},
        {"left", true, KEY_LEFT, 0, VK_LEFT, 0, 0},
        {"right", true, KEY_RIGHT, 0, VK_RIGHT, 0, 0},
        {"home", true, KEY_HOME, 0, VK_HOME, 0, 0},
        {"end", true, KEY_END, 0, VK_END, 0, 0},
        {"page up", true, KEY_PPAGE, 0, VK_PRIOR, 0, 0},
        {"page down", true, KEY_NPAGE, 0, VK_NEXT, 0, 0},
        {"delete", true, KEY_DC, 0, VK_DELETE, 0, 0},
        {"backspace key", true, KEY_BACKSPACE, 0, VK_BACK, 0, 0},
        {"keypad enter", true, KEY_ENTER, 0, VK_RETURN, 0, 0},
        {"F1", true, static_cast<std::uint32_t>(KEY_F(1)), 0, VK_F1, 0, 0},
        {"Alt+F4 after ESC", true, static_cast<std::uint32_t>(KEY_F(4)), MOD_ALT, VK_F4, 0, MOD_ALT},
        {"Alt+F4 as F52", true, static_cast<std::uint32_t>(KEY_F(52)), 0, VK_F4, 0, MOD_ALT},
        {"Shift+F1 as F13", true, static_cast<std::uint32_t>(KEY_F(13)), 0, VK_F1, 0, MOD_SHIFT},
        {"shifted left", true, KEY_SLEFT, 0, VK_LEFT, 0, MOD_SHIFT},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto ev = TranslateKey(c.keyCode, c.code, c.mods);
        ASSERT_TRUE(ev.has_value());
        EXPECT_EQ(ev->kind, InputKind::Key);
        EXPECT_EQ(ev->vk, c.vk);
        EXPECT_EQ(ev->ch, c.ch);
        EXPECT_EQ(ev->mods, c.wantMods);
    }
}

TEST(TerminalKeys, ResizeAndUnusedKeys) {
    auto resize = TranslateKey(true, KEY_RESIZE);
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->kind, InputKind::Resize);
    // Keys the window layer has no use for, and control characters that are
    // no key at all, give nothing rather than a stray character.
    EXPECT_FALSE(TranslateKey(true, KEY_B2).has_value());
    EXPECT_FALSE(TranslateKey(false, 0).has_value());
    EXPECT_FALSE(TranslateKey(false, 0x1C).has_value());
    EXPECT_FALSE(TranslateKey(false, 0x9B).has_value());  // C1 control
}

TEST(TerminalMouse, DoubleClickNeedsSameCellWithinTheInterval) {
    ClickTracker t;
    EXPECT_EQ(t.Press(5, 3, 1000), InputKind::MouseDown);
    EXPECT_EQ(t.Press(5, 3, 1000 + ClickTracker::kDoubleClickMs), InputKind::MouseDoubleClick);
    // A third press starts over instead of being another double click.
    EXPECT_EQ(t.Press(5, 3, 1500), InputKind::MouseDown);
    EXPECT_EQ(t.Press(6, 3, 1550), InputKind::MouseDown);  // other cell
    EXPECT_EQ(t.Press(6, 3, 1550 + ClickTracker::kDoubleClickMs + 1), InputKind::MouseDown);  // too late
}

}  // namespace
}  // namespace brivox
