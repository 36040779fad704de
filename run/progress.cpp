// The run driver and the progress dialog: one call of RunPass is one run,
// with its read buffer, its progress dialog and a disabled main window.
#include <cstdint>
#include <string>

#include "engine/reader.h"
#include "formats/keycheck.h"
#include "resources/resources.h"
#include "run/passes.h"
#include "run/run.h"
#include "shell/state.h"

namespace brivox {
namespace {

// Files started in this run's progress dialog (GVM_FILE), shown as Files
// Processed; 0 when the dialog is created.
std::uint32_t filesProcessed = 0;

// The progress dialog while a run is in progress.
HWND progressDialog;

// The Generate options are off after every Generate run, and the Files list
// has no selection, whatever way the run ended.
void ResetGenerateChoices(HWND mainWindow) {
    shell.namesOnly = false;
    shell.overwriteKeyFile = false;
    SendDlgItemMessage(mainWindow, IDC_FILES, LB_SETSEL, 0, -1);
}

}  // namespace

HWND ProgressDialog() { return progressDialog; }

void PauseWhileGoing(HWND progress) {
    // A pause waits for Next: the focus goes there, so that Enter goes on
    // and only Cancel ends the run.
    if (HWND next = GetDlgItem(progress, IDC_NEXT); runState == RUN_GOING && IsWindowEnabled(next)) SetFocus(next);
    while (runState == RUN_GOING) {
        WaitMessage();
        PumpOneMessage(progress);
    }
}

void RunPass(HWND mainWindow, bool generate) {
    if (!AllocReadBuffer(shell.curDir)) return;
    HWND progress = CreateDialog(0, IDD_PROGRESS, mainWindow, GENVERDLGPROC);
    if (!progress) {
        FreeReadBuffer();
        return;
    }
    progressDialog = progress;
    EnableWindow(mainWindow, 0);
    runState = RUN_GOING;

    if (generate) {
        SetWindowText(progress, "Generating");
        GenerateDirectory(mainWindow, progress);
        ResetGenerateChoices(mainWindow);
    } else if (CheckKeyFileHeader(mainWindow, false)) {
        SetWindowText(progress, "Verifying");
        VerifyKeyFile(mainWindow, progress);
    }

    EnableWindow(mainWindow, 1);
    DestroyWindow(progress);
    progressDialog = HWND{};
    FreeReadBuffer();
}

BOOL GENVERDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        filesProcessed = 0;
        SetDlgItemText(dlg, IDC_COUNT, "0");
        SetDlgItemText(dlg, IDC_KEYNAME, shell.useKeyFile ? std::string_view(shell.keyName) : "<none>");
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL: runState = RUN_STOPPED; return 1;
        case IDC_FINISH: runState = RUN_FINISH; return 1;
        case IDC_NEXT: runState = RUN_NEXT; return 1;
        default: return 0;
        }
    case GVM_FILE:
        ++filesProcessed;
        SetDlgItemText(dlg, IDC_COUNT, std::to_string(filesProcessed));
        SetDlgItemText(dlg, IDC_CURFILE, reinterpret_cast<const char*>(lParam));
        return 1;
    case GVM_DIRECTORY:
        SetDlgItemText(dlg, IDC_CURDIR, reinterpret_cast<const char*>(lParam));
        return 1;
    default:
        return 0;
    }
}

}  // namespace brivox
