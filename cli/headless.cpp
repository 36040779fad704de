// The headless main window; see headless.h.
//
// The run is watched without touching the passes: the main window is
// subclassed, and when the run driver disables it (right after it created
// the progress dialog) the progress dialog and its result field are
// subclassed in turn. Their procedures see GVM_FILE, GVM_DIRECTORY, the
// dialog being shown and each result text, and pass everything on.
#include "cli/headless.h"

#include <stdexcept>

#include "headless/driver.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/shell.h"

namespace brivox::cli {
namespace {

// The one run in progress: what it is told to answer and what it saw.
struct HeadlessRun {
    const RunAnswers* answers = nullptr;
    const RunObserver* observer = nullptr;
    RunReport* report = nullptr;
    bool generate = false;
    HWND progress;  // the progress dialog once subclassed
    WNDPROC oldMainProc = nullptr;
    WNDPROC oldProgressProc = nullptr;
    WNDPROC oldResultProc = nullptr;
};
HeadlessRun current;

void Notify(const std::function<void(const std::string&)>& callback, LPARAM text) {
    if (callback && text) callback(reinterpret_cast<const char*>(text));
}

// Shown means the run got past its start. Generate with Next enabled runs
// without a key file; the front end was asked to write one, so that run is
// cancelled before its first file. Verify gets Finish before its first
// result: every result is checked and written, and nothing pauses.
void OnProgressShown(HWND progress) {
    current.report->progressShown = true;
    if (current.generate) {
        if (IsWindowEnabled(GetDlgItem(progress, IDC_NEXT))) {
            current.report->displayMode = true;
            SendMessage(progress, WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED));
        }
    } else {
        SendMessage(progress, WM_COMMAND, IDC_FINISH, MAKELPARAM(0, BN_CLICKED));
    }
}

LRESULT ResultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) Notify(current.observer->onResult, lParam);
    return CallWindowProc(current.oldResultProc, window, message, wParam, lParam);
}

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = CallWindowProc(current.oldProgressProc, window, message, wParam, lParam);
    switch (message) {
    case GVM_FILE: Notify(current.observer->onFile, lParam); break;
    case GVM_DIRECTORY: Notify(current.observer->onDirectory, lParam); break;
    case WM_SHOWWINDOW:
        if (wParam != 0 && !current.report->progressShown) OnProgressShown(window);
        break;
    default: break;
    }
    return answer;
}

void WatchProgressDialog(HWND progress) {
    if (!progress || progress == current.progress) return;
    current.progress = progress;
    current.oldProgressProc = SetWindowLong(progress, GWL_WNDPROC, &ProgressProc);
    if (HWND result = GetDlgItem(progress, IDC_RESULT)) {
        current.oldResultProc = SetWindowLong(result, GWL_WNDPROC, &ResultProc);
    }
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && wParam == 0) WatchProgressDialog(ProgressDialog());
    return CallWindowProc(current.oldMainProc, window, message, wParam, lParam);
}

// The Generate Options dialog, when it is the window waiting for input.
HWND GenerateOptionsDialog() {
    HWND active = GetActiveWindow();
    if (!active || !GetDlgItem(active, IDC_NAMESONLY) || !GetDlgItem(active, IDC_OVERWRITE)) return HWND{};
    return active;
}

// Called when a loop would wait: the Generate Options dialog gets its boxes
// ticked as asked and OK. A pause cannot happen (Verify runs finished and
// Generate in display mode is cancelled), so anything else is left to fail.
bool AnswerWait() {
    if (HWND options = GenerateOptionsDialog()) {
        CheckDlgButton(options, IDC_NAMESONLY, current.answers->namesOnly ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(options, IDC_OVERWRITE, current.answers->overwrite ? BST_CHECKED : BST_UNCHECKED);
        PostMessage(options, WM_COMMAND, IDOK, MAKELPARAM(0, BN_CLICKED));
        return true;
    }
    return false;
}

// Every message box is logged for the caller. The overwrite question gets
// the answer asked for; a No also cancels the run, which would otherwise go
// on without a key file.
std::optional<int> AnswerMessageBox(std::string_view text, std::string_view caption, UINT type) {
    current.report->messageBoxes.push_back({std::string(caption), std::string(text)});
    if ((type & MB_YESNO) != MB_YESNO) return IDOK;
    if (current.answers->replaceNotKeyFile) return IDYES;
    current.report->refusedNotKeyFile = true;
    if (HWND progress = ProgressDialog()) SendMessage(progress, WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED));
    return IDNO;
}

void ClickCheckBox(HWND window, int id) {
    SendMessage(window, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(GetDlgItem(window, id).id, BN_CLICKED));
}

// The shell state as the main window's start-up and the Select Key File
// dialog would leave it, before the main window exists.
void SetUpShell(const MainWindowSetup& setup) {
    ResetShellForTesting();
    InitStartupPaths();
    mainWindow.readSettingsOnly = true;
    shell.curDir = setup.curDir;
    shell.errorsPath = setup.errorsPath;
    shell.keyPath = setup.keyPath;
    const std::size_t slash = setup.keyPath.rfind('/');
    shell.keyDir = setup.keyPath.substr(0, slash + 1);
    shell.keyName = setup.keyPath.substr(slash + 1);
}

// The fields, boxes and method as a user would set them.
void SetUpMainWindow(HWND window, const MainWindowSetup& setup) {
    SetDlgItemText(window, IDC_INCLUDE, setup.include);
    SetDlgItemText(window, IDC_EXCLUDE, setup.exclude);
    if (setup.method) SendDlgItemMessage(window, IDC_METHOD, CB_SETCURSEL, static_cast<WPARAM>(*setup.method), 0);
    if (setup.includeSubdirs) ClickCheckBox(window, IDC_SUBDIRS);
    ClickCheckBox(window, IDC_USEKEYFILE);
}

}  // namespace

std::optional<std::string> RunReport::BoxText(std::string_view caption) const {
    for (const Box& box : messageBoxes) {
        if (box.caption == caption) return box.text;
    }
    return std::nullopt;
}

RunReport RunHeadless(const MainWindowSetup& setup, const RunAnswers& answers, const RunObserver& observer,
                      bool generate) {
    RunReport report;
    current = HeadlessRun{};
    current.answers = &answers;
    current.observer = &observer;
    current.report = &report;
    current.generate = generate;
    driver::ResetWindowSystem();
    InstallResources();
    SetUpShell(setup);
    driver::SetIdleHandler(&AnswerWait);
    driver::SetMessageBoxHandler(&AnswerMessageBox);

    HWND window;
    if (RegisterMainClass(0)) window = CreateDialog(0, IDD_MAIN, HWND{}, &MAINDLGPROC);
    if (!window) {
        driver::ResetWindowSystem();
        throw std::runtime_error("the main window cannot be made");
    }
    mainWindow.window = window;
    current.oldMainProc = SetWindowLong(window, GWL_WNDPROC, &MainProc);
    SetUpMainWindow(window, setup);
    try {
        SendMessage(window, WM_COMMAND, generate ? IDC_GENERATE : IDC_VERIFY, MAKELPARAM(0, BN_CLICKED));
    } catch (...) {
        driver::ResetWindowSystem();
        ResetShellForTesting();
        current = HeadlessRun{};
        throw;
    }
    DestroyWindow(window);
    driver::ResetWindowSystem();
    ResetShellForTesting();
    current = HeadlessRun{};
    return report;
}

}  // namespace brivox::cli
