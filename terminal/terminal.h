// SPDX-License-Identifier: MIT
// The dialog program in a real terminal: a Screen and an InputSource over
// ncurses (wide characters), installed into the window layer.
//
// StartTerminal takes the terminal over (alternate screen, no echo, keypad
// and mouse on) and gives the window system its screen and input. The
// terminal is always given back as it was: when the session ends, and when
// the process gets SIGINT, SIGTERM or SIGHUP (restored, then ended by the
// signal) or dies of a crash signal (restored, then the signal's default
// action). A terminal that ncurses cannot drive is refused with an error and
// nothing is changed.
//
//     auto session = StartTerminal();
//     if (!session) { print "brivox: " + session.error(); return 1; }
//     (*session)->SetMinimumSize(w, h);  // the main window with its frame
//     ... message loop ...
//     // session destroyed: window system shut down, terminal restored
#pragma once

#include <memory>

#include "os/result.h"

namespace brivox {

class TerminalSession {
public:
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    // Shuts the window system down and restores the terminal.
    ~TerminalSession();

    // The smallest screen, in cells, on which the program's windows can be
    // shown. A smaller terminal shows a message asking for a larger one
    // instead of a cut-off window, until it grows. 0 x 0 (the default): any
    // size will do.
    void SetMinimumSize(int columns, int rows);

    // Restores the terminal now (also done by the destructor); idempotent.
    void Restore();

private:
    TerminalSession() = default;
    friend Result<std::unique_ptr<TerminalSession>> StartTerminal();
};

// Takes the terminal on standard input and output over and installs its
// screen and input into the window system (InitWindowSystem). Fails with a
// message that names the terminal type when ncurses cannot drive it (TERM
// unset, "dumb" or unknown), when standard input or output is not a
// terminal, or when a session is already running.
Result<std::unique_ptr<TerminalSession>> StartTerminal();

}  // namespace brivox
