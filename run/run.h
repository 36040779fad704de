// The run driver: Generate and Verify passes over the main window's current
// directory, with the modeless progress dialog that steers them through
// `runState`.
//
// A run lasts one call of RunPass. Before and after it the main window is
// enabled, no progress dialog exists and no read buffer is held. During it
// the pass pumps one window message per 64-byte piece of file data and keeps
// pumping while it pauses, so the progress dialog's procedure runs nested
// inside the pass and changes `runState` there.
//
// RunPass makes no assumption about a terminal: a headless caller drives it
// through the window layer's driver, answering pauses from the idle handler
// (Next, Finish, Cancel in ProgressDialog()) and message boxes from the
// message box handler.
#pragma once

#include <cstdint>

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
// main window's fields.
void RunPass(HWND mainWindow, bool generate);

// The progress dialog of the run in progress; 0 outside a run.
HWND ProgressDialog();

// The progress dialog's procedure (template 150).
BOOL GENVERDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The Generate Options dialog's procedure (template 160).
BOOL GENOPSDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace brivox
