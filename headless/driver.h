// SPDX-License-Identifier: MIT
// Runs the window system headless: an in-memory screen and scripted input.
// Tests and the command-line front end use it to drive the dialog program's
// own procedures without a terminal.
//
// Input is queued, then handled by whatever loop runs next: PumpMessages, a
// modal dialog's loop or the program's own loop. When a loop would wait with
// nothing queued, the idle handler runs; it may queue input, look at the
// screen or post messages. Without a handler (or when it answers false) the
// wait fails loudly with a std::runtime_error that shows the screen, so a
// test never hangs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/screen.h"
#include "window/window.h"

namespace brivox::driver {

// A clean window system: no windows, empty queue, no handlers, a MemoryScreen
// of the given size. Registered classes of the program are forgotten;
// resources stay registered.
void ResetWindowSystem(int width = 80, int height = 24);
MemoryScreen& GetMemoryScreen();

// Called whenever a loop would wait for input with nothing queued; answers
// whether it did something (queued input or a message). Replaces the steps.
void SetIdleHandler(std::function<bool()> handler);
// One-shot steps for the idle handler: each wait runs the next step.
void PushIdleStep(std::function<void()> step);

// Answers a message box without showing it: the handler gets text, caption
// and type and returns the button (IDOK, IDYES, IDNO), or nothing to let the
// box show and run as usual.
using MessageBoxHandler =
    std::function<std::optional<int>(std::string_view text, std::string_view caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
// Every message box shown or answered so far, as "caption: text".
const std::vector<std::string>& MessageBoxLog();

// Where WinHelp looks for its file, in order (default: the program's
// directory, then the installed data directory).
void SetHelpDirectories(std::vector<std::string> dirs);

// ---- Input ----------------------------------------------------------------------
void PressKey(int vk, unsigned mods = 0);  // MOD_* bits
void TypeText(std::string_view utf8);      // one key event per character
void ClickAt(int x, int y);                // screen cells
void DoubleClickAt(int x, int y);
void Click(HWND control);                  // at the control's first cell
void DoubleClick(HWND control);
// At the entry's row (scrolling the list to it first).
void ClickListEntry(HWND list, int index);
void DoubleClickListEntry(HWND list, int index);
void Wheel(HWND window, int delta);  // +1 up, -1 down

// Handles every queued message as a program loop would (IsDialogMessage for
// the top-level dialog of each message, else translate and dispatch), never
// waiting; the number handled. Stops at WM_QUIT and returns -1.
int PumpMessages();

// ---- Looking ----------------------------------------------------------------------
// The screen after painting everything that changed.
std::vector<std::string> ScreenLines();
std::string ScreenText();
bool ScreenContains(std::string_view text);
// The window's rectangle on the screen, in cells.
Rect ScreenRect(HWND hwnd);
// The text that the window shows, row by row, as painted.
std::vector<std::string> WindowLines(HWND hwnd);

}  // namespace brivox::driver
