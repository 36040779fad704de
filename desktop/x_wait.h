// SPDX-License-Identifier: MIT
// The event wait on X, and X errors on windows already closed.
//
// SDL's own event wait, woken from another thread (an SDL_PushEvent), sends
// a ClientMessage to the window it last saw: the newest window, which may be
// a dialog that is being closed at that moment. The X server then answers
// BadWindow, and Xlib's default handler ends the program. So on X the
// display never sleeps in SDL's wait: it sleeps in poll() on the X
// connection and on a pipe of its own, which any thread that pushes an SDL
// event writes to (PushEvent here). SDL then never sends its wake-up.
//
// Beside it, an X error handler for the program's whole life: an error on a
// window the program has closed (a late request of a library naming it) is
// logged on standard error and the program goes on; every other error goes
// to the handler that was there before (Xlib's, which ends the program).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace brivox::desktop {

// Before SDL starts: the handler of X errors on closed windows. Once.
void InstallXErrorHandler();

// The window is about to be destroyed (or was just created): errors naming
// its X window are from then on logged and ignored (again fatal).
void NoteClosingWindow(SDL_Window* window);
void NoteOpenedWindow(SDL_Window* window);

// Whether an X error on `xid` is one to log and go past: a BadWindow or
// BadDrawable on a window closed already. For the handler and its tests.
bool IgnorableXError(unsigned char errorCode, unsigned long xid);

// The X connection's descriptor behind `window`; -1 when SDL draws on
// another system (Wayland), where SDL's own wait is safe.
int XConnectionOf(SDL_Window* window);

// SDL_PushEvent, and the wake-up of the event wait: callable from any thread.
void PushEvent(SDL_Event& event);

// Sleeps until the X connection has something to read, an event was
// pushed or `timeoutMs` passed (-1: no limit). False when the wait itself
// failed.
bool SleepOnX(int xfd, int timeoutMs = -1);

}  // namespace brivox::desktop
