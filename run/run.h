// SPDX-License-Identifier: MIT
// The dialog program's side of a run: RunPass turns the main window's
// controls into a request for the run core once, at the start, and the
// modeless progress dialog answers the core's events, steering the run
// through `runState`.
//
// A run lasts one call of RunPass. Before and after it the main window is
// enabled, no progress dialog exists and no read buffer is held. During it
// the main window is disabled, so nothing can change under the request; the
// core asks to go on between pieces of file data, and each time one waiting
// window message is handled, also while the run pauses, so the progress
// dialog's procedure runs nested inside the run and changes `runState` there.
//
// RunPass makes no assumption about a terminal: a headless caller drives it
// through the window layer's driver, answering pauses from the idle handler
// (Next, Finish, Cancel in ProgressDialog()) and message boxes from the
// message box handler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "window/window.h"

namespace brivox {

// Run states. The progress dialog's buttons set them; the passes poll them.
inline constexpr std::int16_t RUN_STOPPED = 0;  // the run is to end
inline constexpr std::int16_t RUN_GOING = 1;    // running; a pause waits while this holds
inline constexpr std::int16_t RUN_NEXT = 2;     // Next: the current or next pause ends
inline constexpr std::int16_t RUN_FINISH = 3;   // Finish (Verify): stop pausing from the next pause on
inline constexpr std::int16_t RUN_NOPAUSE = 4;  // Verify runs to the end without pausing

// The run state; RUN_STOPPED before the first run, keeps its last value
// after a run.
inline std::int16_t runState = RUN_STOPPED;

// Private messages of the progress dialog; wParam 0, lParam a zero-terminated
// text (TextArg). GVM_FILE: a file is started (Files Processed + 1, the name
// shown as Current File). GVM_DIRECTORY: a directory is started (shown as
// Directory).
inline constexpr UINT GVM_FILE = WM_USER + 1;
inline constexpr UINT GVM_DIRECTORY = WM_USER + 2;

// Runs Generate (generate true) or Verify (false) for the main window. For
// Generate the caller has rebuilt the include and exclude lists from the
// main window's fields (IncludeList(), ExcludeList()).
void RunPass(HWND mainWindow, bool generate);

// The texts of a run's closing message boxes, by its outcome; the caption
// and the text of each box in order. With `nameReport`, the last box of a
// Verify that wrote a report names its path.
struct ClosingMessage {
    std::string_view caption;
    std::string text;
};
std::vector<ClosingMessage> ClosingMessages(RunMode mode, const RunOutcome& outcome, bool nameReport = false);

// The progress dialog of the run in progress; 0 outside a run.
HWND ProgressDialog();

// The progress dialog's procedure (template 150).
BOOL GENVERDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The Generate Options dialog's procedure (template 160).
BOOL GENOPSDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace brivox
