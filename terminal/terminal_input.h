// How the terminal's keys and mouse reports become input events. Kept apart
// from the ncurses session so that the translation can be tested without a
// terminal.
#pragma once

#include <cstdint>
#include <optional>

#include "window/screen.h"

namespace brivox::terminal {

// One key as ncurses reports it: a character (keyCode false: a code point,
// control characters included) or a function key (keyCode true: a KEY_*
// code). `mods` adds modifiers known from elsewhere (MOD_ALT when the key
// came right after an ESC). Nothing for keys the window layer has no use
// for. KEY_RESIZE gives a Resize event.
std::optional<InputEvent> TranslateKey(bool keyCode, std::uint32_t code, unsigned mods = 0);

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
