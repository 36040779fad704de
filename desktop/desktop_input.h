// SPDX-License-Identifier: MIT
// How SDL's keyboard and mouse events become the window layer's input
// events. Kept apart from the window so that it can be tested without one.
//
// SDL reports a typed character twice: a key press, then the text it
// produced. Keys that type text without Ctrl or Alt are taken from the text
// (so layouts, dead keys and input methods work); the others, and every key
// with Ctrl or Alt held, from the press.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "window/screen.h"

namespace brivox::desktop {

// MOD_* bits from SDL's modifier state.
unsigned ModsOf(Uint16 sdlMods);

// A key press; nothing for keys whose character comes as text instead, and
// for keys the window layer has no use for.
std::optional<InputEvent> TranslateKeyDown(SDL_Keycode key, Uint16 sdlMods);

// Text typed, one key event per code point; nothing while Ctrl or Alt is
// held (the press has been delivered already).
std::vector<InputEvent> TranslateText(std::string_view utf8, Uint16 sdlMods);

// The left button pressed or released at a cell; SDL counts the clicks, and
// every second one in a row is a double click.
InputEvent MouseButton(bool down, int clicks, int column, int row);

// When the pointer has come to rest. SDL reports moves only, so the display
// keeps the last move without a button held and makes an InputKind::Hover
// of it once nothing has moved for the delay; a press, a key, a drag or the
// pointer leaving the window forgets it. Times are the caller's clock, in
// milliseconds.
class RestTimer {
public:
    explicit RestTimer(long delayMs = 500) : delayMs_(delayMs) {}
    void Moved(std::uint32_t window, int x, int y, bool buttonHeld, long nowMs);
    void Cancel() { due_.reset(); }
    // The Hover event once its time has come (then forgotten), else nothing.
    std::optional<InputEvent> Take(long nowMs);
    // How long a wait may sleep before an event is due; -1: for ever.
    int SleepMs(long nowMs) const;

private:
    long delayMs_;
    std::optional<long> due_;
    InputEvent at_;
};

}  // namespace brivox::desktop
