// SPDX-License-Identifier: MIT
#include "desktop/wm_hints.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace brivox::desktop {

namespace {

// The property _MOTIF_WM_HINTS: five 32-bit items (longs to Xlib), of which
// the first says which of the next two are given.
constexpr unsigned long kHintsFunctions = 1UL << 0;    // `functions` holds
constexpr unsigned long kHintsDecorations = 1UL << 1;  // `decorations` holds
// Functions: what the frame and its menu may do to the window.
constexpr unsigned long kFunctionMove = 1UL << 2;
constexpr unsigned long kFunctionMinimise = 1UL << 3;
constexpr unsigned long kFunctionClose = 1UL << 5;
// Decorations: the parts of the frame.
constexpr unsigned long kDecorBorder = 1UL << 1;
constexpr unsigned long kDecorTitle = 1UL << 3;
constexpr unsigned long kDecorMenu = 1UL << 4;
constexpr unsigned long kDecorMinimise = 1UL << 5;

}  // namespace

void OfferFixedSizeFunctions(SDL_Window* window, bool minimise) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    unsigned long hints[5] = {
        kHintsFunctions | kHintsDecorations,
        kFunctionMove | kFunctionClose | (minimise ? kFunctionMinimise : 0),
        kDecorBorder | kDecorTitle | kDecorMenu | (minimise ? kDecorMinimise : 0),
        0,
        0,
    };
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace brivox::desktop
