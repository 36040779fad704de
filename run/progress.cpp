// SPDX-License-Identifier: MIT
// The dialog program's runs: RunPass builds the request from the main
// window once, the progress dialog shows the run and answers the core's
// events, and the closing message boxes say how it went.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "engine/methods.h"
#include "formats/errorsfile.h"
#include "formats/keyfile.h"
#include "patterns/patterns.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/state.h"
#include "window/screen.h"

namespace brivox {
namespace {

// Files started in this run's progress dialog (GVM_FILE), shown as Files
// Processed; 0 when the dialog is created.
std::uint32_t filesProcessed = 0;

// The progress dialog while a run is in progress.
HWND progressDialog;

// Whether the progress dialog shows a checksum (a display mode run).
bool shownChecksum = false;

// Files from this size on show how far they are read; smaller ones are read
// in a moment, and a figure would only flicker.
constexpr std::uint64_t kShowProgressFrom = 4u << 20;
// While the figure moves, the screen shows it at least this often, also
// when the run looks at the input seldom (waiting for worker threads).
constexpr auto kProgressPaintInterval = std::chrono::milliseconds(100);

// Ctrl+C in the progress dialog copies the checksum it shows (a display
// mode run) to the clipboard, to be taken away whole.
bool CopiesChecksum(HWND progress, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != 'C' || !(msg.lParam & KF_CTRL)) return false;
    if (msg.hwnd != progress && !IsChild(progress, msg.hwnd)) return false;
    HWND wide = GetDlgItem(progress, IDC_WIDERESULT);
    const std::string shown = GetWindowText(IsWindowVisible(wide) ? wide : GetDlgItem(progress, IDC_RESULT));
    Screen* screen = GetScreen();
    Clipboard* clipboard = screen ? screen->GetClipboard() : nullptr;
    if (!clipboard || !shownChecksum || shown.empty()) return false;
    clipboard->SetText(shown);
    return true;
}

// The wide checksum field holds a long digest whole: it takes as many lines
// as the digest needs, and the dialog grows by them, its buttons moved
// down. It never shrinks again within a run.
void FitWideResult(HWND progress) {
    HWND field = GetDlgItem(progress, IDC_WIDERESULT);
    RECT r{};
    if (!field || !GetWindowRect(field, &r)) return;
    const int need = WrappedLineCount(field) * TextLineHeight(), have = r.bottom - r.top;
    if (need <= have) return;
    const int grow = need - have;
    POINT origin{r.left, r.top};
    ScreenToClient(progress, &origin);
    MoveWindow(field, origin.x, origin.y, r.right - r.left, need, 1);
    for (int id : {IDCANCEL, IDC_NEXT, IDC_FINISH}) {
        HWND button = GetDlgItem(progress, id);
        RECT b{};
        if (!button || !GetWindowRect(button, &b)) continue;
        POINT at{b.left, b.top};
        ScreenToClient(progress, &at);
        MoveWindow(button, at.x, at.y + grow, b.right - b.left, b.bottom - b.top, 1);
    }
    // The frame round the fields grows with them.
    for (HWND c = GetWindow(progress, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(c) != -1 || !GetWindowText(c).empty()) continue;
        RECT f{};
        GetWindowRect(c, &f);
        if (f.bottom - f.top <= have) continue;
        POINT at{f.left, f.top};
        ScreenToClient(progress, &at);
        MoveWindow(c, at.x, at.y, f.right - f.left, f.bottom - f.top + grow, 1);
    }
    RECT d{};
    GetWindowRect(progress, &d);
    MoveWindow(progress, d.left, d.top, d.right - d.left, d.bottom - d.top + grow, 1);
}

// Handles one waiting message, if any, without blocking: offered first to the
// progress dialog's keyboard handling (Esc becomes Cancel, TAB moves the
// focus), else translated and dispatched. A quit message stops the run and
// is posted again for the program's own loop. Asked between pieces, so the
// common case (nothing queued) costs only the window layer's inline test.
void PumpOneMessage(HWND progress) {
    MSG msg;
    if (!PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        runState = RUN_STOPPED;
        return;
    }
    if (CopiesChecksum(progress, msg)) return;
    if (!IsDialogMessage(progress, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Pumps messages for as long as runState is RUN_GOING, sleeping in
// WaitMessage while nothing is queued. A pause waits for Next: the focus
// goes there, so that Enter goes on and only Cancel ends the run.
void PauseWhileGoing(HWND progress) {
    if (HWND next = GetDlgItem(progress, IDC_NEXT); runState == RUN_GOING && IsWindowEnabled(next)) SetFocus(next);
    while (runState == RUN_GOING) {
        WaitMessage();
        PumpOneMessage(progress);
    }
}

// The progress dialog as the core's events.
class ProgressEvents : public RunEvents {
public:
    ProgressEvents(HWND mainWindow, HWND progress) : main_(mainWindow), progress_(progress) {}

    void Started(bool displayMode, bool wideResult) override {
        if (displayMode) {
            EnableWindow(GetDlgItem(progress_, IDC_NEXT), 1);
            EnableWindow(GetDlgItem(progress_, IDC_FINISH), 1);
        }
        if (verify_) {
            EnableWindow(GetDlgItem(progress_, IDC_NEXT), 1);
            EnableWindow(GetDlgItem(progress_, IDC_FINISH), 1);
        }
        wide_ = wideResult;
        if (wideResult) {
            ShowWindow(GetDlgItem(progress_, IDC_MSGLABEL), SW_HIDE);
            ShowWindow(GetDlgItem(progress_, IDC_MSGCOLON), SW_HIDE);
            ShowWindow(GetDlgItem(progress_, IDC_WIDERESULT), SW_SHOW);
        }
        ShowWindow(progress_, SW_SHOW);
        UpdateWindow(progress_);
    }
    void DirectoryEntered(std::string_view directory) override {
        SendMessage(progress_, GVM_DIRECTORY, 0, TextArg(std::string(directory).c_str()));
    }
    void FileStarted(std::string_view name) override {
        shownPercent_ = -1;
        SendMessage(progress_, GVM_FILE, 0, TextArg(std::string(name).c_str()));
    }
    void FileProgress(std::uint64_t done, std::uint64_t total) override {
        if (total < kShowProgressFrom) return;
        const int percent = static_cast<int>(std::min(done, total) * 100 / total);
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
        SetDlgItemText(progress_, IDC_FILEPERCENT, std::to_string(percent) + " %");
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPaint_ >= kProgressPaintInterval) {
            lastPaint_ = now;
            UpdateWindow(progress_);
        }
    }
    bool KeepGoing() override {
        PumpOneMessage(progress_);
        return runState != RUN_STOPPED;
    }
    // Each checksum waits for Next; after Finish the rest are shown
    // without a pause.
    PauseAnswer ShowChecksum(std::string_view checksum) override {
        SetDlgItemText(progress_, wide_ ? IDC_WIDERESULT : IDC_RESULT, checksum);
        if (wide_) FitWideResult(progress_);
        shownChecksum = true;
        SetDialogCursor(progress_, GetDlgItem(progress_, wide_ ? IDC_WIDERESULT : IDC_RESULT));
        PauseWhileGoing(progress_);
        if (runState == RUN_NEXT) runState = RUN_GOING;
        if (runState == RUN_FINISH) {
            EnableWindow(GetDlgItem(progress_, IDC_NEXT), 0);
            EnableWindow(GetDlgItem(progress_, IDC_FINISH), 0);
            runState = RUN_NOPAUSE;
        }
        return runState == RUN_STOPPED ? PauseAnswer::Cancel : PauseAnswer::Next;
    }
    void FileVerified(std::string_view, std::string_view, FileProblem result) override {
        SetDlgItemText(progress_, IDC_RESULT, result == FileProblem::None ? "Passed" : ProblemText(result));
        if (result != FileProblem::None) SetDialogCursor(progress_, GetDlgItem(progress_, IDC_RESULT));
    }
    PauseAnswer PauseAtFailure() override {
        PauseWhileGoing(progress_);
        if (runState == RUN_NEXT) {
            runState = RUN_GOING;
        } else if (runState == RUN_FINISH) {
            EnableWindow(GetDlgItem(progress_, IDC_NEXT), 0);
            EnableWindow(GetDlgItem(progress_, IDC_FINISH), 0);
            runState = RUN_NOPAUSE;
            return PauseAnswer::Finish;
        }
        return runState == RUN_STOPPED ? PauseAnswer::Cancel : PauseAnswer::Next;
    }
    // Yes would leave only a key file header of the user's file, so No is
    // the default: Enter and Esc both keep the file.
    ReplaceAnswer ConfirmReplaceNotKeyFile() override {
        return MessageBox(main_, kNotKeyFileOverwrite, "Message", MB_YESNO | MB_DEFBUTTON2) == IDYES
                   ? ReplaceAnswer::Replace
                   : ReplaceAnswer::DisplayMode;
    }
    bool ChooseGenerateOptions(GenerateOptions& options) override {
        shell.namesOnly = options.namesOnly;
        shell.overwriteKeyFile = options.overwriteKeyFile;
        DialogBox(0, IDD_GENOPTIONS, main_, GENOPSDLGPROC);
        if (runState == RUN_STOPPED) return false;
        options = GenerateOptions{shell.namesOnly, shell.overwriteKeyFile};
        return true;
    }

    bool verify_ = false;

private:
    HWND main_;
    HWND progress_;
    bool wide_ = false;
    int shownPercent_ = -1;  // of the current file; -1 while none shows
    std::chrono::steady_clock::time_point lastPaint_;
};

// The method box's selection; no selection counts as the first method.
int SelectedMethod(HWND mainWindow) {
    auto index = static_cast<int>(SendDlgItemMessage(mainWindow, IDC_METHOD, CB_GETCURSEL, 0, 0));
    return index >= 0 && index < kAllMethodCount ? index : 0;
}

// The main window's Files list, read in place by the run: the main window
// is disabled while the run goes, so the list stays as it was.
class FilesListBox final : public FilesListView {
public:
    explicit FilesListBox(HWND mainWindow) : list_(GetDlgItem(mainWindow, IDC_FILES)) {}
    std::size_t Count() const override {
        const LRESULT count = SendMessage(list_, LB_GETCOUNT, 0, 0);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    std::string_view Name(std::size_t index) const override {
        return ListBoxTextView(list_, static_cast<int>(index));
    }
    bool Selected(std::size_t index) const override {
        return SendMessage(list_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
    }

private:
    HWND list_;
};

// Everything the run reads, taken from the main window and the shell state
// once, at the start; the Files list is read through `files`.
RunRequest RequestFromMainWindow(HWND mainWindow, bool generate, const FilesListView& files) {
    RunRequest request;
    request.mode = generate ? RunMode::Generate : RunMode::Verify;
    request.directory = shell.curDir;
    request.method = SelectedMethod(mainWindow);
    request.include = IncludeList();
    request.exclude = ExcludeList();
    request.filesView = &files;
    request.includeSubdirs = shell.includeSubdirs;
    request.useKeyFile = shell.useKeyFile;
    request.keyPath = shell.keyPath;
    request.options = GenerateOptions{shell.namesOnly, shell.overwriteKeyFile};
    request.errorsPath = shell.errorsPath;
    request.errorsFallbackPath = shell.errorsFallbackPath;
    request.threads = shell.runThreads;
    return request;
}

// The Generate options are off after every Generate run, and the Files list
// has no selection, whatever way the run ended.
void ResetGenerateChoices(HWND mainWindow) {
    shell.namesOnly = false;
    shell.overwriteKeyFile = false;
    SendDlgItemMessage(mainWindow, IDC_FILES, LB_SETSEL, 0, -1);
}

UINT IconOf(std::string_view caption) {
    if (caption == "Error") return MB_OK | MB_ICONSTOP;
    if (caption == "Warning") return MB_OK | MB_ICONEXCLAMATION;
    return MB_OK;
}

std::string UnreadText(const RunOutcome& outcome) {
    std::string text = std::to_string(outcome.unreadFiles) + " file(s) ";
    if (outcome.unreadDirectories > 0) text += "and " + std::to_string(outcome.unreadDirectories) + " directory(ies) ";
    return text + "could not be read.";
}

// A message box in the words every front end uses for that outcome.
ClosingMessage Said(std::string_view caption, OutcomeKind kind) {
    return {caption, std::string(OutcomeText(kind))};
}

// The key file changed under the run: where the run's own version is.
std::string KeyFileChangedText(const RunOutcome& outcome) {
    std::string text(OutcomeText(outcome.kind));
    if (outcome.keptVersion.empty()) return text + "  This run's Key File could not be kept.";
    return text + "  This run's Key File is kept as " + outcome.keptVersion + ".";
}

std::vector<ClosingMessage> GenerateMessages(const RunOutcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::KeyFileWriteFailed:
        case OutcomeKind::KeyFileNotWritable:
        case OutcomeKind::KeyFileUnreadable: return {Said("Error", outcome.kind)};
        case OutcomeKind::Failed: return {{"Error", outcome.failure}};
        case OutcomeKind::NothingChosen: return {{"Message", NothingChosenText(outcome)}};
        case OutcomeKind::KeyFileBusy: return {Said("Error", outcome.kind)};
        case OutcomeKind::KeyFileChanged: return {{"Error", KeyFileChangedText(outcome)}};
        default: break;
    }
    if (outcome.unreadFiles + outcome.unreadDirectories > 0) return {{"Warning", UnreadText(outcome)}};
    return {};
}

std::vector<ClosingMessage> VerifyMessages(const RunOutcome& outcome) {
    std::vector<ClosingMessage> boxes;
    switch (outcome.kind) {
        // Verify is offered only with Use Key File ticked: the file is gone.
        case OutcomeKind::NoKeyFile:
        case OutcomeKind::NotKeyFile: return {Said("Verify Error", outcome.kind)};
        case OutcomeKind::KeyFileUnreadable: boxes.push_back(Said("Error", outcome.kind)); break;
        case OutcomeKind::ErrorsFileNotWritable:
        case OutcomeKind::ErrorsFileIsKeyFile:
        case OutcomeKind::ErrorsFileNotErrorsFile: return {Said("Error", outcome.kind)};
        case OutcomeKind::NoFilesToVerify: return {Said("Warning", outcome.kind)};
        case OutcomeKind::Failed: return {{"Error", outcome.failure}};
        case OutcomeKind::Finished:
            if (outcome.errors == 0) return {{"Message", std::string(kAllVerified)}};
            break;
        // A cancelled run says so, and counts only what it got to.
        case OutcomeKind::Stopped:
            if (outcome.errors == 0) return {{"Message", "Verify cancelled."}};
            return {{"Warning", "Verify cancelled.  " + std::to_string(outcome.errors) + " error(s) detected."}};
        default: break;
    }
    if (outcome.errors > 0) boxes.push_back({"Warning", std::to_string(outcome.errors) + " error(s) detected."});
    return boxes;
}

}  // namespace

std::vector<ClosingMessage> ClosingMessages(RunMode mode, const RunOutcome& outcome, bool nameReport) {
    if (mode == RunMode::Generate) return GenerateMessages(outcome);
    std::vector<ClosingMessage> boxes = VerifyMessages(outcome);
    if (nameReport && !outcome.errorsPath.empty() && !boxes.empty())
        boxes.back().text += "\nErrors report: " + outcome.errorsPath;
    return boxes;
}

HWND ProgressDialog() { return progressDialog; }

void RunPass(HWND mainWindow, bool generate) {
    const FilesListBox files(mainWindow);
    const RunRequest request = RequestFromMainWindow(mainWindow, generate, files);
    HWND progress = CreateDialog(0, IDD_PROGRESS, mainWindow, GENVERDLGPROC);
    if (!progress) return;
    progressDialog = progress;
    shownChecksum = false;
    EnableWindow(mainWindow, 0);
    runState = RUN_GOING;
    SetWindowText(progress, generate ? "Generating" : "Verifying");

    ProgressEvents events(mainWindow, progress);
    events.verify_ = !generate;
    const RunOutcome outcome = RunCore(request, events);
    if (outcome.kind != OutcomeKind::Finished) runState = RUN_STOPPED;
    // Messages about the key file come before the run shows; they belong to
    // the main window. Those about the run belong to its progress dialog.
    const bool shown = IsWindowVisible(progress);
    // A report outside the start-up directory is named: the user would not
    // find it there.
    const bool nameReport = outcome.errorsPath == shell.errorsFallbackPath;
    for (const ClosingMessage& box : ClosingMessages(request.mode, outcome, nameReport))
        MessageBox(shown ? progress : mainWindow, box.text, box.caption, IconOf(box.caption));
    if (generate) ResetGenerateChoices(mainWindow);

    EnableWindow(mainWindow, 1);
    DestroyWindow(progress);
    progressDialog = HWND{};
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
        SetDlgItemText(dlg, IDC_FILEPERCENT, "");
        SetDialogCursor(dlg, GetDlgItem(dlg, IDC_CURFILE));  // the line that changed, for a screen reader
        return 1;
    case GVM_DIRECTORY:
        SetDlgItemText(dlg, IDC_CURDIR, reinterpret_cast<const char*>(lParam));
        SetDialogCursor(dlg, GetDlgItem(dlg, IDC_CURDIR));
        return 1;
    default:
        return 0;
    }
}

BOOL GENOPSDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CheckDlgButton(dlg, IDC_NAMESONLY, shell.namesOnly ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_OVERWRITE, shell.overwriteKeyFile ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            shell.namesOnly = IsDlgButtonChecked(dlg, IDC_NAMESONLY) == BST_CHECKED;
            shell.overwriteKeyFile = IsDlgButtonChecked(dlg, IDC_OVERWRITE) == BST_CHECKED;
            EndDialog(dlg, 1);
            return 1;
        case IDCANCEL:
            runState = RUN_STOPPED;
            EndDialog(dlg, 1);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

}  // namespace brivox
