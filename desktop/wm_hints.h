// SPDX-License-Identifier: MIT
// What the window manager is told of a window beside what SDL tells it:
// the Motif window manager hints of a window of fixed size, which X window
// managers read to choose a frame's buttons and the actions of its menu;
// the focus where no manager runs; the title in UTF-8; other instances.
#pragma once

#include <SDL2/SDL.h>

#include <string>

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

// The window's title. SDL gives X a title only as far as it converts to
// the program's locale: in the C locale a name with an em dash or CJK
// letters reached WM_NAME garbled and _NET_WM_NAME not at all. So on X the
// title also goes to _NET_WM_NAME as UTF-8 and to WM_NAME as ICCCM text,
// whatever the locale.
void SetTitle(SDL_Window* window, const std::string& title);

// How many other windows on the X display, shown, carry `title` and the
// class of `window` (other instances of the program): the main window of
// a second one opens offset by that many steps. 0 off X.
int OtherInstances(SDL_Window* window, const char* title);

}  // namespace brivox::desktop
