// Keys and mouse presses of the terminal as input events.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_input.h"

#include <curses.h>

#include "window/window.h"

namespace brivox::terminal {
namespace {

InputEvent KeyEvent(int vk, char32_t ch, unsigned mods) {
    InputEvent ev;
    ev.kind = InputKind::Key;
    ev.vk = vk;
    ev.ch = ch;
    ev.mods = mods;
    return ev;
}

// A character typed. Letters and digits carry their virtual key as a
// keyboard would report them (upper-case letters with Shift); other
// printable characters carry only the character.
std::optional<InputEvent> CharacterKey(char32_t c, unsigned mods) {
    switch (c) {
    case U'\t': return KeyEvent(VK_TAB, 0, mods);
    case U'\r':
    case U'\n': return KeyEvent(VK_RETURN, 0, mods);
    case 27: return KeyEvent(VK_ESCAPE, 0, mods);
    case 8:
    case 127: return KeyEvent(VK_BACK, 0, mods);
    case U' ': return KeyEvent(VK_SPACE, U' ', mods);
    default: break;
    }
    if (c >= 1 && c <= 26) return KeyEvent(static_cast<int>('A' + c - 1), 0, mods | MOD_CTRL);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) return std::nullopt;
    if (c >= U'a' && c <= U'z') return KeyEvent(static_cast<int>(c - U'a' + U'A'), c, mods);
    if (c >= U'A' && c <= U'Z') return KeyEvent(static_cast<int>(c), c, mods | MOD_SHIFT);
    if (c >= U'0' && c <= U'9') return KeyEvent(static_cast<int>(c), c, mods);
    return KeyEvent(0, c, mods);
}

// Function keys F1 to F12; terminals report them with modifiers as F13 and
// up, twelve at a time: Shift, Ctrl, Ctrl+Shift, Alt.
std::optional<InputEvent> FunctionKey(int n, unsigned mods) {
    static constexpr unsigned kBlockMods[] = {0, MOD_SHIFT, MOD_CTRL, MOD_CTRL | MOD_SHIFT, MOD_ALT};
    int block = (n - 1) / 12;
    if (n < 1 || block >= static_cast<int>(std::size(kBlockMods))) return std::nullopt;
    return KeyEvent(VK_F1 + (n - 1) % 12, 0, mods | kBlockMods[block]);
}

}  // namespace

std::optional<InputEvent> TranslateKey(bool keyCode, std::uint32_t code, unsigned mods) {
    if (!keyCode) return CharacterKey(static_cast<char32_t>(code), mods);
    const int key = static_cast<int>(code);
    if (key >= KEY_F(1) && key <= KEY_F(63)) return FunctionKey(key - KEY_F0, mods);
    switch (key) {
    case KEY_UP: return KeyEvent(VK_UP, 0, mods);
    case KEY_DOWN: return KeyEvent(VK_DOWN, 0, mods);
    case KEY_LEFT: return KeyEvent(VK_LEFT, 0, mods);
    case KEY_RIGHT: return KeyEvent(VK_RIGHT, 0, mods);
    case KEY_SR: return KeyEvent(VK_UP, 0, mods | MOD_SHIFT);
    case KEY_SF: return KeyEvent(VK_DOWN, 0, mods | MOD_SHIFT);
    case KEY_SLEFT: return KeyEvent(VK_LEFT, 0, mods | MOD_SHIFT);
    case KEY_SRIGHT: return KeyEvent(VK_RIGHT, 0, mods | MOD_SHIFT);
    case KEY_HOME: return KeyEvent(VK_HOME, 0, mods);
    case KEY_END: return KeyEvent(VK_END, 0, mods);
    case KEY_SHOME: return KeyEvent(VK_HOME, 0, mods | MOD_SHIFT);
    case KEY_SEND: return KeyEvent(VK_END, 0, mods | MOD_SHIFT);
    case KEY_PPAGE: return KeyEvent(VK_PRIOR, 0, mods);
    case KEY_NPAGE: return KeyEvent(VK_NEXT, 0, mods);
    case KEY_IC: return KeyEvent(VK_INSERT, 0, mods);
    case KEY_DC: return KeyEvent(VK_DELETE, 0, mods);
    case KEY_SDC: return KeyEvent(VK_DELETE, 0, mods | MOD_SHIFT);
    case KEY_BACKSPACE: return KeyEvent(VK_BACK, 0, mods);
    case KEY_ENTER: return KeyEvent(VK_RETURN, 0, mods);
    case KEY_BTAB: return KeyEvent(VK_TAB, 0, mods | MOD_SHIFT);
    case KEY_RESIZE: {
        InputEvent ev;
        ev.kind = InputKind::Resize;
        return ev;
    }
    default: return std::nullopt;
    }
}

InputKind ClickTracker::Press(int x, int y, long nowMs) {
    const bool isDouble = havePress_ && x == x_ && y == y_ && nowMs - at_ <= kDoubleClickMs && nowMs >= at_;
    havePress_ = !isDouble;
    x_ = x;
    y_ = y;
    at_ = nowMs;
    return isDouble ? InputKind::MouseDoubleClick : InputKind::MouseDown;
}

}  // namespace brivox::terminal
