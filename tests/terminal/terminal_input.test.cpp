// SPDX-License-Identifier: MIT
// Keys and mouse presses of the terminal as input events.
#include <curses.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_input.h"
#include "window/window.h"

namespace brivox {
namespace {

using terminal::ClickTracker;
using terminal::TranslateKey;

// ---- Key translation ----------------------------------------------------------------
struct KeyCase {
    const char* what;
    // True when `code` is one of the curses KEY_ constants, false when it is a character. The two
    // number ranges overlap, so the code alone cannot tell them apart.
    bool keyCode;
    std::uint32_t code;
    unsigned mods;  // given
    // Zero where the character has no virtual key, as for '*' or é; letters use their capital, so
    // 'a' and 'Q' give 'A' and 'Q'.
    int vk;
    // Zero for keys that type no text, such as Tab, Return or Ctrl+A. Space sets both this and
    // `vk`.
    char32_t ch;
    // May hold more than `mods`, since the code itself can imply a modifier: 'Q' is given with
    // none and must come back with MOD_SHIFT.
    unsigned wantMods;
};

TEST(TerminalKeys, TranslatesCharactersAndFunctionKeys) {
    // Function keys above F12 carry their modifier in their number, in blocks of twelve: F13 is 12
    // + 1, so Shift+F1, and F52 is 48 + 4, so Alt+F4. Alt can also arrive through `mods`, when an
    // ESC came before the key.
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
        // An assertion, because the lines below dereference the optional. A failure ends the whole
        // test, so the cases after it do not run.
        ASSERT_TRUE(ev.has_value());
        EXPECT_EQ(ev->kind, InputKind::Key);
        EXPECT_EQ(ev->vk, c.vk);
        EXPECT_EQ(ev->ch, c.ch);
        EXPECT_EQ(ev->mods, c.wantMods);
    }
}

TEST(TerminalKeys, ResizeAndUnusedKeys) {
    // Curses reports a new terminal size through the same input as keys, so only the event's kind
    // tells the two apart.
    auto resize = TranslateKey(true, KEY_RESIZE);
    ASSERT_TRUE(resize.has_value());
    EXPECT_EQ(resize->kind, InputKind::Resize);
    // Keys the window layer has no use for, and control characters that are
    // no key at all, give nothing rather than a stray character.
    EXPECT_FALSE(TranslateKey(true, KEY_B2).has_value());
    EXPECT_FALSE(TranslateKey(false, 0).has_value());
    // Codes 1 to 26 are Ctrl with a letter and 27 is Escape; 0x1C is 28, just past both.
    EXPECT_FALSE(TranslateKey(false, 0x1C).has_value());
    EXPECT_FALSE(TranslateKey(false, 0x9B).has_value());  // C1 control
}

// ---- What follows an ESC ------------------------------------------------------------
using terminal::EscapeParse;
using terminal::KeyUnit;
using terminal::ParseEscape;

// The units of typed characters, as ncurses hands them out.
std::vector<KeyUnit> Chars(std::string_view text) {
    std::vector<KeyUnit> units;
    // One unit per byte, so this suits ASCII text; a UTF-8 letter would become several units
    // instead of one code point. The cast keeps a byte above 0x7F from turning negative where char
    // is signed.
    for (char c : text) units.push_back({false, static_cast<unsigned char>(c)});
    return units;
}

TEST(TerminalKeys, SequencesAfterAnEscapeAreKeysWithTheirModifiers) {
    struct Case {
        const char* what;
        std::vector<KeyUnit> after;  // the units behind the ESC
        int vk;
        char32_t ch;
        // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4. In "[1;6D" 6 - 1 = 5
        // = 4 + 1, hence Ctrl+Shift.
        unsigned mods;
        // Units consumed behind the ESC, which is not counted itself. Zero means a plain Esc that
        // leaves everything after it to be read next: for ESC ESC x, the second ESC and the x
        // remain and can still become Alt+x.
        std::size_t used;
    };
    // A key that ncurses has already decoded is a single unit, unlike the three characters ESC [ B
    // that may stand for the same key.
    const KeyUnit down{true, static_cast<std::uint32_t>(KEY_DOWN)};
    const Case cases[] = {
        {"Shift+Down", Chars("[1;2B"), VK_DOWN, 0, MOD_SHIFT, 5},
        {"Alt+Down", Chars("[1;3B"), VK_DOWN, 0, MOD_ALT, 5},
        {"Alt+Shift+Up", Chars("[1;4A"), VK_UP, 0, MOD_ALT | MOD_SHIFT, 5},
        {"Ctrl+Right", Chars("[1;5C"), VK_RIGHT, 0, MOD_CTRL, 5},
        {"Ctrl+Shift+Left", Chars("[1;6D"), VK_LEFT, 0, MOD_CTRL | MOD_SHIFT, 5},
        {"Ctrl+Alt+Home", Chars("[1;7H"), VK_HOME, 0, MOD_CTRL | MOD_ALT, 5},
        {"Ctrl+Alt+Shift+End", Chars("[1;8F"), VK_END, 0, MOD_CTRL | MOD_ALT | MOD_SHIFT, 5},
        {"Alt+Down, more input behind", Chars("[1;3Bq"), VK_DOWN, 0, MOD_ALT, 5},
        {"Down without modifiers", Chars("[B"), VK_DOWN, 0, 0, 2},
        {"Down in application mode", Chars("OB"), VK_DOWN, 0, 0, 2},
        {"Alt+F4", Chars("[1;3S"), VK_F4, 0, MOD_ALT, 5},
        {"Ctrl+Delete", Chars("[3;5~"), VK_DELETE, 0, MOD_CTRL, 5},
        {"Alt+Page Down", Chars("[6;3~"), VK_NEXT, 0, MOD_ALT, 5},
        {"F5", Chars("[15~"), VK_F1 + 4, 0, 0, 4},
        {"ESC ESC [B: Alt+Down", Chars("\x1b[B"), VK_DOWN, 0, MOD_ALT, 3},
        {"ESC ESC OB: Alt+Down", Chars("\x1bOB"), VK_DOWN, 0, MOD_ALT, 3},
        {"ESC and a key ncurses read", {{false, 27}, down}, VK_DOWN, 0, MOD_ALT, 2},
        {"a key ncurses read", {down}, VK_DOWN, 0, MOD_ALT, 1},
        {"Alt+x", Chars("x"), 'X', U'x', MOD_ALT, 1},
        {"Alt+O and a letter that ends no sequence", Chars("Ox"), 'O', U'O', MOD_ALT | MOD_SHIFT, 1},
        // Nothing more comes: what has come is taken as it is.
        {"Esc", {}, VK_ESCAPE, 0, 0, 0},
        {"Esc, then another ESC", Chars("\x1b"), VK_ESCAPE, 0, 0, 0},
        {"Esc, then Alt+x", Chars("\x1bx"), VK_ESCAPE, 0, 0, 0},
        {"Alt+[", Chars("["), 0, U'[', MOD_ALT, 1},
        {"Alt+[ and characters that end no sequence", Chars("[1;"), 0, U'[', MOD_ALT, 1},
        // A resize or a mouse report right behind is read on its own.
        {"Esc, then a resize", {{true, static_cast<std::uint32_t>(KEY_RESIZE)}}, VK_ESCAPE, 0, 0, 0},
        {"Esc, then a click", {{true, static_cast<std::uint32_t>(KEY_MOUSE)}}, VK_ESCAPE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // True says that no more input will come, so the parser has to settle on what it has. That
        // is why even the broken-off "[1;" yields Alt+[ here, while the next test passes false and
        // gets a request for more.
        EscapeParse parse = ParseEscape(c.after, true);
        EXPECT_FALSE(parse.needMore);
        ASSERT_TRUE(parse.event.has_value());
        EXPECT_EQ(parse.event->kind, InputKind::Key);
        EXPECT_EQ(parse.event->vk, c.vk);
        EXPECT_EQ(parse.event->ch, c.ch);
        EXPECT_EQ(parse.event->mods, c.mods);
        // Too small a count would let the tail of a sequence show up as typed text; too large a
        // one would swallow the next key, such as the q behind "[1;3B".
        EXPECT_EQ(parse.used, c.used);
    }
}

TEST(TerminalKeys, UnfinishedSequencesWaitAndUnknownOnesAreDropped) {
    // While more may come, a sequence begun asks for it.
    for (std::string_view begun : {"", "[", "[1;3", "O", "\x1b", "\x1b[", "\x1b[1;"}) {
        SCOPED_TRACE(begun);
        // Even with nothing behind the ESC the answer is to wait, since a lone Esc and the start
        // of a sequence look the same at that point.
        EXPECT_TRUE(ParseEscape(Chars(begun), false).needMore);
    }
    // Complete, it needs nothing more even when more could come.
    EXPECT_FALSE(ParseEscape(Chars("[1;3B"), false).needMore);
    // A character that begins no sequence settles the matter at once: this is Alt+x.
    EXPECT_FALSE(ParseEscape(Chars("x"), false).needMore);
    // A complete sequence that is no key (focus reports, paste markers) is
    // taken whole, without an event.
    for (std::string_view report : {"[I", "[200~", "[?1;2c"}) {
        SCOPED_TRACE(report);
        EscapeParse parse = ParseEscape(Chars(report), true);
        EXPECT_FALSE(parse.event.has_value());
        // The units must be consumed although no event results, or "[200~" would be typed into the
        // focused field as five characters.
        EXPECT_EQ(parse.used, report.size());
    }
    // Every modified sequence offered to ncurses reads back as a key.
    for (const std::string& sequence : terminal::ModifiedKeySequences()) {
        // The trace leaves out the leading ESC, so that a failure message does not send a live
        // control sequence to the terminal.
        SCOPED_TRACE(sequence.substr(1));
        ASSERT_EQ(sequence[0], '\x1b');
        EscapeParse parse = ParseEscape(Chars(std::string_view(sequence).substr(1)), true);
        ASSERT_TRUE(parse.event.has_value());
        // The list gives only the sequences, not the modifiers they stand for, so the check is
        // merely that some modifier was found.
        EXPECT_NE(parse.event->mods, 0u);
        // ParseEscape never saw the ESC, hence one less than the full length.
        EXPECT_EQ(parse.used, sequence.size() - 1);
    }
}

TEST(TerminalMouse, DoubleClickNeedsSameCellWithinTheInterval) {
    // The tracker remembers earlier presses, so the calls below build on one another and their
    // order matters.
    ClickTracker t;
    EXPECT_EQ(t.Press(5, 3, 1000), InputKind::MouseDown);
    // The limit is inclusive: a press exactly kDoubleClickMs after the first still counts.
    EXPECT_EQ(t.Press(5, 3, 1000 + ClickTracker::kDoubleClickMs), InputKind::MouseDoubleClick);
    // A third press starts over instead of being another double click.
    EXPECT_EQ(t.Press(5, 3, 1500), InputKind::MouseDown);
    // Only 50 ms after the last press, but one column over. It counts as a new first press, which
    // the next line is measured against.
    EXPECT_EQ(t.Press(6, 3, 1550), InputKind::MouseDown);  // other cell
    // Same cell, one millisecond past the limit, so time alone decides. With the double click
    // above, this pins the boundary from both sides.
    EXPECT_EQ(t.Press(6, 3, 1550 + ClickTracker::kDoubleClickMs + 1), InputKind::MouseDown);  // too late
}

}  // namespace
}  // namespace brivox
