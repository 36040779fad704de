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
//   click X Y         a left click at pixel X, Y of the window
//   dblclick X Y      two left clicks there in quick succession
//   wheel X Y N       the wheel turned N notches (up when positive) there
//   resize W H        the window resized to W x H pixels
//   close             the window's close button
//   dump PATH         once everything before it is handled and drawn: the
//                     window's pixels to PATH.ppm, then its grid to PATH.txt
//                     ("COLUMNS ROWS CELLWIDTH CELLHEIGHT", the rows as text,
//                     then the rows' roles, one letter a, b, ... a cell)
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace brivox::desktop {

// The SDL event type of the requests that the window itself carries out.
// user.code says which; data1 holds a heap-allocated std::string (dump) or
// the width and data2 the height (resize).
enum ControlCode : Sint32 { kControlResize = 1, kControlDump = 2 };

// Starts the reading thread for `path` on the window `windowId`; the event
// type of its requests, or 0 when there is none (no such file).
Uint32 StartControl(const std::string& path, Uint32 windowId);

}  // namespace brivox::desktop
