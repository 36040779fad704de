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

// Where no window manager runs on X: `window`, when it shows, takes the
// keyboard focus (a manager gives it the focus itself when asked to
// activate it, and may hide a window's frame while the window stays
// mapped, where a request for the focus would be an error).
void FocusWithoutManager(SDL_Window* window);

// How many other windows on the X display, shown, carry `title` and the
// class of `window` (other instances of the program): the main window of
// a second one opens offset by that many steps. 0 off X.
int OtherInstances(SDL_Window* window, const char* title);

}  // namespace brivox::desktop
