// SPDX-License-Identifier: MIT
// The dialog program in a desktop window: a Screen and an InputSource over
// SDL2 and SDL2_ttf, installed into the window layer, and the choice between
// this display and the terminal.
//
// The window draws the window layer's cells with a monospace font found
// through fontconfig, box-drawing characters as lines so frames join, the
// terminal's colour roles, and a blinking caret in edits. The cell grid
// follows the window's size; the close button acts as the system menu's
// Close of the active window. Waiting for input sleeps in SDL's event wait.
//
//     auto session = StartDesktop(iconRows);
//     if (!session) { print "brivox: " + session.error(); return 1; }
//     (*session)->SetMinimumSize(80, 24);
//     ... message loop ...
//     // session destroyed: window system shut down, window closed
//
// For tests, BRIVOX_DESKTOP_CONTROL names a file (a FIFO) from which the
// window reads input to act on and requests to save its frame; see
// desktop_control.h.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "os/result.h"

namespace brivox {

class DesktopSession {
public:
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;
    // Shuts the window system down and closes the window.
    ~DesktopSession();

    // The smallest grid, in cells, the window can be made: the window is
    // resized up to it now and cannot be made smaller.
    void SetMinimumSize(int columns, int rows);

private:
    DesktopSession() = default;
    friend Result<std::unique_ptr<DesktopSession>> StartDesktop(std::span<const std::string_view> iconRows);
};

// Opens the window titled "Brivox", with an icon drawn from `iconRows` (the
// program's icon resource: rows of text), and installs its screen and input
// into the window system. Fails with SDL's or fontconfig's reason when no
// window or no monospace font can be had, or when a session is running.
Result<std::unique_ptr<DesktopSession>> StartDesktop(std::span<const std::string_view> iconRows);

// ---- Choosing the display --------------------------------------------------------
enum class DisplayKind { Terminal, Window };

struct DisplayFacts {
    const char* forced = nullptr;  // BRIVOX_DISPLAY, or null when unset
    bool terminal = false;         // standard input and output are a terminal
    bool graphical = false;        // DISPLAY or WAYLAND_DISPLAY is set
};

// The terminal when started from one, the window when started without one in
// a graphical session; BRIVOX_DISPLAY=terminal or window forces either. An
// error saying why when neither can be used or BRIVOX_DISPLAY is unknown.
Result<DisplayKind> ChooseDisplay(const DisplayFacts& facts);

// The facts of this process: its environment and standard streams.
DisplayFacts CurrentDisplayFacts();

}  // namespace brivox
