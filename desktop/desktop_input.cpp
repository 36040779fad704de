// SPDX-License-Identifier: MIT
// SDL keys, text and mouse buttons as the window layer's input events.
#include "desktop/desktop_input.h"

#include <algorithm>

#include "window/window.h"

namespace brivox::desktop {
namespace {

InputEvent KeyEvent(int vk, char32_t ch, unsigned mods) {
    InputEvent ev;
    ev.kind = InputKind::Key;
    ev.vk = vk;
    ev.ch = ch;
    ev.mods = mods;
    return ev;
}

// Keys that type nothing: their virtual key.
int NamedKey(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<int>(key - SDLK_F1);
    switch (key) {
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    default: return 0;
    }
}

// One code point typed, as the terminal reports it: letters and digits carry
// their virtual key (capitals with Shift), Space its own, others only the
// character.
std::optional<InputEvent> CharacterKey(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) return std::nullopt;
    if (c == U' ') return KeyEvent(VK_SPACE, U' ', 0);
    if (c >= U'a' && c <= U'z') return KeyEvent(static_cast<int>(c - U'a' + U'A'), c, 0);
    if (c >= U'A' && c <= U'Z') return KeyEvent(static_cast<int>(c), c, MOD_SHIFT);
    if (c >= U'0' && c <= U'9') return KeyEvent(static_cast<int>(c), c, 0);
    return KeyEvent(0, c, 0);
}

// The next code point of UTF-8 text from `pos`; U+FFFD for a broken sequence.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(pos++);
    if (b < 0x80) return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t c = b & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (pos >= s.size() || (byte(pos) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (byte(pos++) & 0x3F);
    }
    return c;
}

}  // namespace

unsigned ModsOf(Uint16 sdlMods) {
    unsigned mods = 0;
    if (sdlMods & KMOD_SHIFT) mods |= MOD_SHIFT;
    if (sdlMods & KMOD_CTRL) mods |= MOD_CTRL;
    if (sdlMods & KMOD_ALT) mods |= MOD_ALT;
    return mods;
}

std::optional<InputEvent> TranslateKeyDown(SDL_Keycode key, Uint16 sdlMods) {
    const unsigned mods = ModsOf(sdlMods);
    if (int vk = NamedKey(key)) return KeyEvent(vk, 0, mods);
    if ((mods & (MOD_CTRL | MOD_ALT)) == 0) return std::nullopt;  // its text follows
    // With Ctrl or Alt no text comes: the key itself, as the terminal gives
    // Alt+letter (the letter along) and Ctrl+letter (no character).
    const char32_t ch = (mods & MOD_CTRL) ? 0 : static_cast<char32_t>(key);
    if (key >= SDLK_a && key <= SDLK_z) return KeyEvent(static_cast<int>(key - SDLK_a + 'A'), ch, mods);
    if (key >= SDLK_0 && key <= SDLK_9) return KeyEvent(static_cast<int>(key), ch, mods);
    if (key == SDLK_SPACE) return KeyEvent(VK_SPACE, ch, mods);
    return std::nullopt;
}

std::vector<InputEvent> TranslateText(std::string_view utf8, Uint16 sdlMods) {
    std::vector<InputEvent> events;
    if (ModsOf(sdlMods) & (MOD_CTRL | MOD_ALT)) return events;
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (auto ev = CharacterKey(NextCodePoint(utf8, pos))) events.push_back(*ev);
    }
    return events;
}

InputEvent MouseButton(bool down, int clicks, int column, int row) {
    InputEvent ev;
    ev.kind = !down ? InputKind::MouseUp : (clicks >= 2 && clicks % 2 == 0) ? InputKind::MouseDoubleClick
                                                                              : InputKind::MouseDown;
    ev.x = column;
    ev.y = row;
    return ev;
}

void RestTimer::Moved(std::uint32_t window, int x, int y, bool buttonHeld, long nowMs) {
    if (buttonHeld || window == 0) {
        Cancel();
        return;
    }
    at_ = InputEvent{};
    at_.kind = InputKind::Hover;
    at_.window = window;
    at_.x = x;
    at_.y = y;
    due_ = nowMs + delayMs_;
}

std::optional<InputEvent> RestTimer::Take(long nowMs) {
    if (!due_ || nowMs < *due_) return std::nullopt;
    due_.reset();
    return at_;
}

int RestTimer::SleepMs(long nowMs) const {
    if (!due_) return -1;
    return static_cast<int>(std::max(0L, *due_ - nowMs));
}

}  // namespace brivox::desktop
