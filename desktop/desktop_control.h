// SPDX-License-Identifier: MIT
// A way for tests to act on the window as a user would and to read back what
// it shows. When BRIVOX_DESKTOP_CONTROL names a file (normally a FIFO), a
// thread reads it line by line and turns each command into the SDL events a
// user's action produces:
//
//   key NAME [MODS]   a key pressed and released; NAME as SDL names keys
//                     ("A", "Tab", "Return", "F4"), MODS from shift, ctrl,
//                     alt joined by '+'
//   text UTF8         text typed
//   click X Y         a left click at pixel X, Y of the screen
//   dblclick X Y      two left clicks there in quick succession
//   wheel X Y N       the wheel turned N notches (up when positive) there
//   close X Y         the close button of the window at X, Y of the screen
//   drop X Y PATH     PATH dropped on the window at X, Y of the screen, as
//                     SDL reports a drop from a file manager
//   dump PATH         once everything before it is handled and drawn: each
//                     window's pixels to PATH-ID.ppm (ID: its handle), then
//                     PATH.txt: "base W H" (the dialog font's average
//                     character width and height), then for each window,
//                     bottom first, "window ID OWNER X Y W H active|- TITLE"
//                     (its client area on the screen) followed by its
//                     controls, "control ID PARENT X Y W H TEXT" (their place
//                     in that client area; before the text, "(hidden) ",
//                     "(checked) " and "(disabled) " where they apply); a
//                     list box's line is followed by "list TOP COUNT" and
//                     "selected TEXT" for each selected entry
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace brivox::desktop {

// The SDL event type of the requests that the display itself carries out.
// user.code says which; data1 holds a heap-allocated std::string (dump:
// the path; drop: "X Y PATH").
enum ControlCode : Sint32 { kControlDump = 2, kControlDrop = 3 };

// The SDL event type of the control file's requests, registered once; 0
// when SDL has no event types left. The display keeps it before the first
// command can arrive, so that no request is taken for an unknown event.
Uint32 RegisterControlEvents();

// Starts the reading thread for `path`, its requests carried as events of
// `type`. Mouse events it makes carry window 0 and screen coordinates.
void StartControl(const std::string& path, Uint32 type);

}  // namespace brivox::desktop
