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

// Once, after SDL's video starts on X: an event sent to a window that has
// just been closed (SDL wakes its event wait from another thread by sending
// one to the window it last waited on, which may be gone) is dropped rather
// than ending the program, as Xlib's default handler of BadWindow does.
// Every other X error goes to the handler that was there before.
void DropEventsSentToClosedWindows();

}  // namespace brivox::desktop
