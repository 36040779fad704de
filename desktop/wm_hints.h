// SPDX-License-Identifier: MIT
// What the window manager offers on a window of fixed size: the Motif
// window manager hints, which X window managers read to choose a frame's
// buttons and the actions of its menu.
#pragma once

#include <SDL2/SDL.h>

namespace brivox::desktop {

// Before `window` is first shown: it can be moved and closed, and
// minimised when `minimise`; never resized or maximised. Nothing on a
// display other than X.
void OfferFixedSizeFunctions(SDL_Window* window, bool minimise);

}  // namespace brivox::desktop
