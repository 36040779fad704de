// SPDX-License-Identifier: MIT
// How the terminal's keys and mouse reports become input events. Kept apart
// from the ncurses session so that the translation can be tested without a
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/screen.h"

namespace brivox::terminal {

// One key as ncurses reports it: a character (keyCode false: a code point,
// control characters included) or a function key (keyCode true: a KEY_*
// code). `mods` adds modifiers known from elsewhere (MOD_ALT when the key
// came right after an ESC). Nothing for keys the window layer has no use
// for. KEY_RESIZE gives a Resize event.
std::optional<InputEvent> TranslateKey(bool keyCode, std::uint32_t code, unsigned mods = 0);

// One unit of terminal input as ncurses hands it out: a character or a
// KEY_* code (keyCode true).
struct KeyUnit {
    bool keyCode = false;
    std::uint32_t code = 0;
};

// What the units after an ESC mean, for the sequences that ncurses does not
// know as keys of the terminal type: cursor and editing keys with
// modifiers, as terminals send them ("ESC [1;3B" is Alt+Down; the number
// after ';' is 1 + Shift 1 + Alt 2 + Ctrl 4, up to 8), the same keys plain
// ("ESC [B", "ESC OB"), F1 to F4 ("ESC [1;5P"), the "~" keys ("ESC [3;5~"),
// and the older Alt prefix: ESC before a key's own sequence ("ESC ESC [B")
// or before a character or key (Alt+x). An ESC alone is Esc; ESC ESC with
// nothing behind is two Esc presses.
//
// NeedMore: the units so far begin a sequence; more may come. With `last`
// (nothing more is coming) the answer is always Done. Done: `used` units
// after the ESC belong to the key `event`; the units behind them are input
// of their own. A complete sequence that names no key gives no event.
struct EscapeParse {
    bool needMore = false;
    std::optional<InputEvent> event;
    std::size_t used = 0;
};
EscapeParse ParseEscape(std::span<const KeyUnit> after, bool last);

// Every modified key sequence that ParseEscape reads in its CSI form, ESC
// included: for a terminal type whose description names some of them, the
// session asks ncurses which key codes it gave them.
std::vector<std::string> ModifiedKeySequences();

// Tells a double click from two clicks: a press on the same cell as the last
// press, within kDoubleClickMs of it, is a double click (and the press after
// that starts over).
class ClickTracker {
public:
    static constexpr long kDoubleClickMs = 400;
    InputKind Press(int x, int y, long nowMs);

private:
    bool havePress_ = false;
    int x_ = 0, y_ = 0;
    long at_ = 0;
};

}  // namespace brivox::terminal
