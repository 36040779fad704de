// SPDX-License-Identifier: MIT
// The test control file: lines read on a thread of their own, each turned
// into SDL events pushed into the window's queue (SDL_PushEvent may be
// called from any thread; PushEvent also wakes the display's event wait).
#include "desktop/desktop_control.h"

#include "desktop/x_wait.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace brivox::desktop {
namespace {

Uint16 ParseMods(const std::string& text) {
    Uint16 mods = KMOD_NONE;
    if (text.find("shift") != std::string::npos) mods |= KMOD_LSHIFT;
    if (text.find("ctrl") != std::string::npos) mods |= KMOD_LCTRL;
    if (text.find("alt") != std::string::npos) mods |= KMOD_LALT;
    return mods;
}

void PushKey(Uint32 type, SDL_Keycode key, Uint16 mods, Uint32 windowId) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mods;
    PushEvent(e);
}

void PushText(const std::string& text, Uint32 windowId) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    SDL_strlcpy(e.text.text, text.c_str(), sizeof e.text.text);
    PushEvent(e);
}

// A key with its modifiers, in the order a keyboard reports them: the
// modifier keys go down first and come up last. A letter typed with Alt also
// brings its text, as some keyboard layers send it.
void PushKeyStroke(const std::string& name, const std::string& modText, Uint32 windowId) {
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN) return;
    const Uint16 mods = ParseMods(modText);
    struct Modifier {
        Uint16 bit;
        SDL_Keycode key;
    };
    const Modifier modifiers[] = {{KMOD_LSHIFT, SDLK_LSHIFT}, {KMOD_LCTRL, SDLK_LCTRL}, {KMOD_LALT, SDLK_LALT}};
    Uint16 held = 0;
    for (const Modifier& m : modifiers) {
        if (!(mods & m.bit)) continue;
        held |= m.bit;
        PushKey(SDL_KEYDOWN, m.key, held, windowId);
    }
    PushKey(SDL_KEYDOWN, key, mods, windowId);
    if (key >= SDLK_SPACE && key < SDLK_DELETE) {
        char c = static_cast<char>(key);
        if ((mods & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        PushText(std::string(1, c), windowId);
    }
    PushKey(SDL_KEYUP, key, mods, windowId);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        if (!(mods & it->bit)) continue;
        held &= static_cast<Uint16>(~it->bit);
        PushKey(SDL_KEYUP, it->key, held, windowId);
    }
}

void PushButton(bool down, int clicks, int x, int y, Uint32 windowId) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = x;
    e.button.y = y;
    PushEvent(e);
}

void PushWheel(int x, int y, int notches, Uint32 windowId) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    PushEvent(e);
}

void PushRequest(Uint32 type, ControlCode code, void* data1, void* data2) {
    SDL_Event e{};
    e.type = type;
    e.user.code = code;
    e.user.data1 = data1;
    e.user.data2 = data2;
    PushEvent(e);
}

void RunCommand(const std::string& line, Uint32 requestType) {
    const Uint32 windowId = 0;  // mouse events: (x, y) are on the screen
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int x = 0, y = 0, n = 0;
    if (verb == "key") {
        std::string name, mods;
        in >> name >> mods;
        PushKeyStroke(name, mods, windowId);
    } else if (verb == "text") {
        std::string text;
        std::getline(in >> std::ws, text);
        PushText(text, windowId);
    } else if (verb == "click" && in >> x >> y) {
        PushButton(true, 1, x, y, windowId);
        PushButton(false, 1, x, y, windowId);
    } else if (verb == "dblclick" && in >> x >> y) {
        for (int clicks : {1, 2}) {
            PushButton(true, clicks, x, y, windowId);
            PushButton(false, clicks, x, y, windowId);
        }
    } else if (verb == "wheel" && in >> x >> y >> n) {
        PushWheel(x, y, n, windowId);
    } else if (verb == "close" && in >> x >> y) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = 0;  // the window at (data1, data2) on the screen
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.data1 = x;
        e.window.data2 = y;
        PushEvent(e);
    } else if (verb == "drop") {
        std::string rest;
        std::getline(in >> std::ws, rest);
        PushRequest(requestType, kControlDrop, new std::string(rest), nullptr);
    } else if (verb == "dump") {
        std::string path;
        std::getline(in >> std::ws, path);
        PushRequest(requestType, kControlDump, new std::string(path), nullptr);
    }
}

}  // namespace

Uint32 RegisterControlEvents() {
    const Uint32 type = SDL_RegisterEvents(1);
    return type == static_cast<Uint32>(-1) ? 0 : type;
}

void StartControl(const std::string& path, Uint32 type) {
    // The thread lives as long as the file delivers lines; it never touches
    // the window itself. A FIFO is opened again when its writer goes.
    std::thread([path, type] {
        do {
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) RunCommand(line, type);
        } while (std::filesystem::is_fifo(path));
    }).detach();
}

}  // namespace brivox::desktop
