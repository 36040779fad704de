// SPDX-License-Identifier: MIT
// Keys and mouse presses of the terminal as input events.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_input.h"

#include <curses.h>

#include <algorithm>
#include <string_view>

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

// Modifiers from the number that terminals put after ';': 1 plus Shift 1,
// Alt 2, Ctrl 4 (and Meta 8, taken as Alt).
unsigned ModifiersOf(int code) {
    if (code < 2) return 0;
    const int bits = code - 1;
    unsigned mods = 0;
    if (bits & 1) mods |= MOD_SHIFT;
    if (bits & (2 | 8)) mods |= MOD_ALT;
    if (bits & 4) mods |= MOD_CTRL;
    return mods;
}

// The key of a letter that ends a cursor key sequence ("ESC [1;3B", "ESC OB");
// 0 for none.
int KeyOfFinal(char32_t final) {
    switch (final) {
    case U'A': return VK_UP;
    case U'B': return VK_DOWN;
    case U'C': return VK_RIGHT;
    case U'D': return VK_LEFT;
    case U'H': return VK_HOME;
    case U'F': return VK_END;
    case U'P': return VK_F1;
    case U'Q': return VK_F1 + 1;
    case U'R': return VK_F1 + 2;
    case U'S': return VK_F4;
    default: return 0;
    }
}

// The key of the number of a "~" sequence ("ESC [3~" is Delete); 0 for none.
int KeyOfTilde(int number) {
    switch (number) {
    case 1:
    case 7: return VK_HOME;
    case 2: return VK_INSERT;
    case 3: return VK_DELETE;
    case 4:
    case 8: return VK_END;
    case 5: return VK_PRIOR;
    case 6: return VK_NEXT;
    default: break;
    }
    if (number >= 11 && number <= 15) return VK_F1 + (number - 11);
    if (number >= 17 && number <= 21) return VK_F1 + 5 + (number - 17);
    if (number == 23 || number == 24) return VK_F1 + 10 + (number - 23);
    return 0;
}

// Longest control sequence taken; anything longer is no sequence.
constexpr std::size_t kLongestSequence = 24;

EscapeParse Done(std::optional<InputEvent> event, std::size_t used) { return EscapeParse{false, event, used}; }
constexpr EscapeParse kNeedMore{true, std::nullopt, 0};

// A sequence from its introducer on: "[" (CSI: parameters, then a final
// byte) or "O" (SS3: an optional modifier number, then a letter). Nothing
// when the units are no such sequence; a NeedMore or Done parse otherwise,
// with `mods` added to its key.
std::optional<EscapeParse> ParseSequence(std::span<const KeyUnit> units, bool last, unsigned mods) {
    const bool csi = units[0].code == U'[';
    std::vector<int> params;
    int value = -1;  // the parameter being read; -1 when it has no digit yet
    for (std::size_t i = 1;; ++i) {
        if (i == units.size()) return last ? std::nullopt : std::optional(kNeedMore);
        if (i > kLongestSequence || units[i].keyCode) return std::nullopt;
        const char32_t c = static_cast<char32_t>(units[i].code);
        if (c >= U'0' && c <= U'9') {
            value = std::min((value < 0 ? 0 : value) * 10 + static_cast<int>(c - U'0'), 9999);
            continue;
        }
        if (csi && c == U';') {
            params.push_back(value);
            value = -1;
            continue;
        }
        if (csi && c >= 0x20 && c <= 0x3F) continue;  // private markers and intermediates
        if (csi ? (c < 0x40 || c > 0x7E) : !KeyOfFinal(c)) return std::nullopt;
        if (value >= 0 || !params.empty()) params.push_back(value);
        int vk = 0, modifier = 1;
        if (!csi) {
            vk = KeyOfFinal(c);
            if (!params.empty() && params[0] > 0) modifier = params[0];
        } else {
            vk = c == U'~' ? (params.empty() ? 0 : KeyOfTilde(params[0])) : KeyOfFinal(c);
            if (params.size() >= 2 && params[1] > 0) modifier = params[1];
        }
        // A complete sequence that names no key (a report of the terminal's,
        // a paste marker) is taken whole, so no stray characters show.
        if (vk == 0) return Done(std::nullopt, i + 1);
        return Done(KeyEvent(vk, 0, mods | ModifiersOf(modifier)), i + 1);
    }
}

bool IsIntroducer(const KeyUnit& unit) { return !unit.keyCode && (unit.code == U'[' || unit.code == U'O'); }

// A mouse report or a resize is no key that an Alt could go with: the ESC
// before it is Esc, and it is read on its own.
bool IsNoKey(const KeyUnit& unit) {
    return unit.keyCode && (unit.code == static_cast<std::uint32_t>(KEY_MOUSE) ||
                            unit.code == static_cast<std::uint32_t>(KEY_RESIZE));
}

}  // namespace

EscapeParse ParseEscape(std::span<const KeyUnit> after, bool last) {
    const EscapeParse esc = Done(CharacterKey(27, 0), 0);
    if (after.empty()) return last ? esc : kNeedMore;
    const KeyUnit& first = after[0];
    if (IsNoKey(first)) return esc;
    if (first.keyCode) return Done(TranslateKey(true, first.code, MOD_ALT), 1);
    if (first.code == 27) {
        // ESC ESC: Alt before a key's own sequence, or two Esc presses.
        if (after.size() == 1) return last ? esc : kNeedMore;
        const KeyUnit& second = after[1];
        if (second.keyCode && !IsNoKey(second)) return Done(TranslateKey(true, second.code, MOD_ALT), 2);
        if (IsIntroducer(second)) {
            if (std::optional<EscapeParse> p = ParseSequence(after.subspan(1), last, MOD_ALT)) {
                if (!p->needMore) ++p->used;
                return *p;
            }
        }
        return esc;  // the first ESC alone; the second begins afresh
    }
    if (IsIntroducer(first)) {
        if (std::optional<EscapeParse> p = ParseSequence(after, last, 0)) return *p;
    }
    return Done(CharacterKey(static_cast<char32_t>(first.code), MOD_ALT), 1);
}

std::vector<std::string> ModifiedKeySequences() {
    std::vector<std::string> sequences;
    for (char modifier = '2'; modifier <= '8'; ++modifier) {
        for (char final : std::string_view("ABCDHFPQRS")) sequences.push_back(std::string("\033[1;") + modifier + final);
        for (const char* number : {"2", "3", "5", "6"})
            sequences.push_back(std::string("\033[") + number + ';' + modifier + '~');
    }
    return sequences;
}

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
