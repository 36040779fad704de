// Inside the run driver: the two passes, their message pumping and pausing,
// and the texts they show. Private to run/.
#pragma once

#include <string>
#include <string_view>

#include "engine/checksum.h"
#include "engine/reader.h"
#include "os/files.h"
#include "window/window.h"
#include "run/run.h"

namespace brivox {

// ---- Pumping and pausing ----------------------------------------------------

// Handles one waiting message, if any, without blocking: offered first to the
// progress dialog's keyboard handling (Esc becomes Cancel, TAB moves the
// focus), else translated and dispatched. A quit message stops the run and
// is posted again for the program's own loop. Called once per piece, so the
// common case (nothing queued) costs only the window layer's inline test.
inline void PumpOneMessage(HWND progress) {
    MSG msg;
    if (!PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        runState = RUN_STOPPED;
        return;
    }
    if (!IsDialogMessage(progress, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Pumps messages for as long as runState is RUN_GOING, sleeping in
// WaitMessage while nothing is queued.
void PauseWhileGoing(HWND progress);

// Feeds a file's pieces into `state` (reset first), pumping one message per
// piece, until the last piece or a stop. False when a read failed: the
// checksum is then of part of the file only and must not be used.
bool ChecksumPieces(HFILE file, HWND progress, CHECKSUMSTATE& state, Piece& piece);
// Completes the checksum and renders it in upper-case hex.
std::string ChecksumTextOf(CHECKSUMSTATE& state);

// ---- Generate ---------------------------------------------------------------

// The Generate pass: called by RunPass with the walk depth at -1; calls itself
// for each subdirectory. Walks shell.curDir and restores it.
void GenerateDirectory(HWND mainWindow, HWND progress);

// Settles the key file and the method once per run; the key file handle, or
// HFILE_ERROR for display mode. Sets runState to RUN_STOPPED when the run is
// to end (nothing chosen, options cancelled, the key file not writable).
HFILE StartGenerate(HWND mainWindow, HWND progress);

// Texts of a Generate run's closing messages.
inline constexpr std::string_view kUnreadFilesFormat = "file(s) could not be read.";  // after "%u "
inline constexpr std::string_view kKeyWriteFailed = "Can't write key file.";

// ---- Verify -----------------------------------------------------------------

// The Verify pass: called by RunPass after the key file passed its header test.
void VerifyKeyFile(HWND mainWindow, HWND progress);

// Results of one verified file.
enum VerifyResult {
    VERIFY_PASSED = 0,     // "Passed"
    VERIFY_MISMATCH = 1,   // "CRCs don't match"
    VERIFY_NOT_FOUND = 2,  // "Can't find file"
    VERIFY_READ_FAILED = 3,  // "Can't read file": opened, but a read failed
};

// Shows one result; a failure is also written to the errors file (when it is
// open) and pauses the run until Next, Finish or Cancel.
void ReportVerifyResult(HWND progress, VerifyResult result, std::string_view name, HFILE errorsFile);

}  // namespace brivox
