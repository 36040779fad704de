// SPDX-License-Identifier: MIT
// Start-up, the main window, its commands, its layout on larger screens,
// Help and About.
#include <algorithm>
#include <string>

#include "engine/methods.h"
#include "patterns/patterns.h"
#include "os/files.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/shell.h"

namespace brivox {
namespace {

constexpr UINT kDirListAttributes = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;
constexpr int kIncludeLimit = 300;  // characters in each pattern field
constexpr int kStringBuffer = 40;   // class and method names as loaded

// The largest main window; below it the window grows with the screen.
constexpr int kMaxWindowColumns = 160;
constexpr int kMaxWindowRows = 50;
// The screen on which the main window has its template's size.
constexpr int kBaseScreenColumns = 80;
constexpr int kBaseScreenRows = 24;

bool IsEscapeKey(const MSG& msg) {
    return (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.wParam == VK_ESCAPE;
}

// Esc in the main window would end the program through the dialog manager
// (it becomes the command of Exit), so the loop drops it there. It still
// closes an open drop-down list, and windows of their own (help) get it.
bool DropEscape(HWND window, const MSG& msg) {
    if (!IsEscapeKey(msg)) return false;
    if (msg.hwnd != window && !IsChild(window, msg.hwnd)) return false;
    return SendMessage(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0) == 0;
}

HINSTANCE InstanceOf(HWND window) { return GetWindowWord(window, GWW_HINSTANCE); }

void ShowKeyName(HWND window) {
    SetDlgItemText(window, IDC_KEYNAME, shell.keyName.empty() ? "<none>" : shell.keyName);
}

// A plain check box: the flag holds the truth, the box shows it.
void ToggleCheckBox(HWND window, int id, bool& flag) {
    flag = !flag;
    SendDlgItemMessage(window, id, BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Generate(HWND window) {
    PreparePatternFields(window);
    RunPass(window, true);
}

void OpenHelp(HWND window) {
    if (WinHelp(window, kHelpFile, HELP_INDEX, 0)) {
        mainWindow.helpOpened = true;
    } else {
        MessageBox(window, "Cannot access help!", "Error", MB_OK);
    }
}

int ClientColumns(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.right;
}

int ClientRows(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.bottom;
}

// Keeps each control's place as the template made it.
void KeepTemplateLayout(HWND window) {
    mainWindow.templatePlaces.clear();
    mainWindow.templateColumns = ClientColumns(window);
    mainWindow.templateRows = ClientRows(window);
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(window, &corner);
        mainWindow.templatePlaces.emplace_back(
            c, RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)});
    }
}

// The room the window has gained over its template, in cells.
struct Growth {
    int columns = 0, rows = 0;
};

// Where a control goes in the grown window: the Files list takes half the
// new columns and the Directories list (with its directory line) the other
// half; both lists take the new rows, and the check boxes below them move
// down; the fields widen, and the buttons keep to the right edge.
RECT PlaceFor(int id, RECT at, Growth g) {
    const int filesGain = g.columns / 2, dirsGain = g.columns - filesGain;
    auto moved = [&](int dx, int dy, int dw, int dh) {
        return RECT{at.left + dx, at.top + dy, at.right + dx + dw, at.bottom + dy + dh};
    };
    switch (id) {
        case IDC_INCLUDE:
        case IDC_EXCLUDE:
        case IDC_KEYNAME: return moved(0, 0, g.columns, 0);
        case IDC_FILES: return moved(0, 0, filesGain, g.rows);
        case IDC_CURDIR: return moved(filesGain, 0, dirsGain, 0);
        case IDC_DIRS: return moved(filesGain, 0, dirsGain, g.rows);
        case IDC_SUBDIRS:
        case IDC_USEKEYFILE: return moved(0, g.rows, 0, 0);
        case IDC_CLEARINCLUDE:
        case IDC_CLEAREXCLUDE:
        case IDC_GENERATE:
        case IDC_VERIFY:
        case IDC_KEYFILE:
        case IDC_DEFAULT:
        case IDC_HELP:
        case IDC_ABOUT:
        case IDCANCEL: return moved(g.columns, 0, 0, 0);
        default: return at;
    }
}

void ShowDefaultDialog(HWND window) {
    DLGPROC proc = MakeProcInstance(&OPTIONS, InstanceOf(window));
    if (proc == nullptr) return;
    DialogBox(InstanceOf(window), IDD_DEFAULTCRC, window, proc);
    FreeProcInstance(proc);
}

// The command table; false for ids that are not the main window's.
bool OnMainCommand(HWND window, int id, WORD code) {
    switch (id) {
        case IDCANCEL: PostQuitMessage(0); break;
        case IDC_CLEARINCLUDE: SetDlgItemText(window, IDC_INCLUDE, ""); break;
        case IDC_CLEAREXCLUDE: SetDlgItemText(window, IDC_EXCLUDE, ""); break;
        case IDC_DIRS: OnDirListNotify(window, code); break;
        case IDC_SUBDIRS:
            if (code == BN_CLICKED) ToggleCheckBox(window, IDC_SUBDIRS, shell.includeSubdirs);
            break;
        case IDC_USEKEYFILE:
            if (code == BN_CLICKED) {
                ToggleCheckBox(window, IDC_USEKEYFILE, shell.useKeyFile);
                EnableWindow(GetDlgItem(window, IDC_VERIFY), shell.useKeyFile);
            }
            break;
        case IDC_GENERATE: Generate(window); break;
        case IDC_VERIFY: RunPass(window, false); break;
        case IDC_KEYFILE:
            SelectKeyFile(window);
            ShowKeyName(window);
            break;
        case IDC_DEFAULT: ShowDefaultDialog(window); break;
        case IDC_ABOUT: ShowAbout(window); break;
        case IDC_HELP: OpenHelp(window); break;
        default: return false;
    }
    return true;
}

}  // namespace

int BrivoxMain(HINSTANCE instance, int showState) {
    InitStartupPaths();
    if (!RegisterMainClass(instance)) return 0;
    DLGPROC proc = MakeProcInstance(&MAINDLGPROC, instance);
    HWND window = CreateDialog(instance, IDD_MAIN, HWND{}, proc);
    if (!window) return 0;
    mainWindow.window = window;
    ShowWindow(window, showState);
    UpdateWindow(window);
    if (!shell.startKeyName.empty()) ChooseStartKeyFile(window, shell.startKeyName);
    int exitCode = RunMessageLoop(window);
    DestroyWindow(window);
    mainWindow.window = HWND{};
    FreeProcInstance(proc);
    return exitCode;
}

void InitStartupPaths() {
    shell.curDir = GetStartupDirectory();
    shell.errorsFallbackPath = GetStateDirectory() + "brivox/" + std::string(kErrorsFileName);
    shell.errorsPath = shell.startedAtPath ? shell.errorsFallbackPath : shell.curDir + std::string(kErrorsFileName);
    shell.keyDir = shell.curDir;
    keyDialog.keyDialogDir = shell.curDir;
}

int RegisterMainClass(HINSTANCE instance) {
    std::string className;
    if (LoadString(instance, IDS_CLASSNAME, className, kStringBuffer) == 0) return 0;
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = &MAINWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, IDI_BRIVOX);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = className;
    return RegisterClass(wc) != 0 ? 1 : 0;
}

int RunMessageLoop(HWND window) {
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0)) {
        if (DropEscape(window, msg)) continue;
        if (!IsDialogMessage(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return InitMainWindow(window);
        case WM_COMMAND:
            if (OnMainCommand(window, static_cast<int>(wParam), HIWORD(static_cast<std::uintptr_t>(lParam)))) {
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Function keys that no control takes: F1 is Help, F5 lists the
            // directory again.
            if (wParam == VK_F1) {
                OnMainCommand(window, IDC_HELP, BN_CLICKED);
                return 0;
            }
            if (wParam == VK_F5) {
                RelistDirectory(window);
                return 0;
            }
            break;
        case WM_DROPFILES:
            OnDrop(window, DragQueryPath());
            return 0;
        case WM_DISPLAYCHANGE:
            LayoutMainWindow(window, LOWORD(static_cast<std::uintptr_t>(lParam)),
                             HIWORD(static_cast<std::uintptr_t>(lParam)));
            return 0;
        case WM_SYSCOMMAND:
            // Close only ends the loop; the entry point destroys the window.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                PostQuitMessage(0);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (mainWindow.helpOpened) {
                WinHelp(window, kHelpFile, HELP_QUIT, 0);
                mainWindow.helpOpened = false;
            }
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefDlgProc(window, message, wParam, lParam);
}

BOOL MAINDLGPROC(HWND, UINT, WPARAM, LPARAM) { return 0; }

int InitMainWindow(HWND window) {
    // Maximize (4) first, so that Size keeps its position 2.
    if (HMENU menu = GetSystemMenu(window, 0)) {
        DeleteMenu(menu, 4, MF_BYPOSITION);
        DeleteMenu(menu, 2, MF_BYPOSITION);
    }
    // Before anything can show (the About box at the first start), so that
    // a screen size change finds the layout to grow from.
    KeepTemplateLayout(window);
    if (HWND dirs = GetDlgItem(window, IDC_DIRS)) {
        navigation.oldDirListProc = SetWindowLong(dirs, GWL_WNDPROC, &LBSUBCLASSPROC);
    }
    SetDlgItemText(window, IDC_KEYNAME, "<none>");
    SendDlgItemMessage(window, IDC_INCLUDE, EM_LIMITTEXT, kIncludeLimit, 0);
    SendDlgItemMessage(window, IDC_EXCLUDE, EM_LIMITTEXT, kIncludeLimit, 0);

    HINSTANCE instance = InstanceOf(window);
    for (int i = 0; i < kAllMethodCount; ++i) {
        std::string name;
        LoadString(instance, static_cast<UINT>(IDS_METHOD_FIRST + i), name, kStringBuffer);
        SendDlgItemMessage(window, IDC_METHOD, CB_ADDSTRING, 0, TextArg(name.c_str()));
    }
    // The settings look the stored name up among the entries just added.
    LoadSettings(window, instance);
    SendDlgItemMessage(window, IDC_METHOD, CB_SETCURSEL, static_cast<WPARAM>(shell.defaultMethod), 0);

    std::string dirs = shell.curDir;
    DlgDirList(window, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes);
    std::string files = shell.curDir + "*.*";
    DlgDirList(window, files, IDC_FILES, 0, 0);

    LayoutMainWindow(window, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 1;
}

void LayoutMainWindow(HWND window, int screenColumns, int screenRows) {
    if (mainWindow.templatePlaces.empty()) return;
    RECT frame;
    GetWindowRect(window, &frame);
    const int frameColumns = (frame.right - frame.left) - ClientColumns(window);
    const int frameRows = (frame.bottom - frame.top) - ClientRows(window);
    // The window's own size, frame included: the template's, grown by what
    // the screen has beyond 80 x 24, at most 160 x 50.
    const int baseWidth = mainWindow.templateColumns + frameColumns, baseHeight = mainWindow.templateRows + frameRows;
    const int width = std::clamp(baseWidth + screenColumns - kBaseScreenColumns, baseWidth,
                                 std::max(kMaxWindowColumns, baseWidth));
    const int height = std::clamp(baseHeight + screenRows - kBaseScreenRows, baseHeight,
                                  std::max(kMaxWindowRows, baseHeight));
    const Growth growth{width - baseWidth, height - baseHeight};
    for (std::size_t i = 0; i < mainWindow.templatePlaces.size(); ++i) {
        const auto& [control, at] = mainWindow.templatePlaces[i];
        // A label moves with the control that follows it, keeping its width.
        int id = GetDlgCtrlID(control);
        bool label = id == -1 && i + 1 < mainWindow.templatePlaces.size();
        RECT place = PlaceFor(label ? GetDlgCtrlID(mainWindow.templatePlaces[i + 1].first) : id, at, growth);
        if (label) place = RECT{place.left, at.top, place.left + (at.right - at.left), at.bottom};
        MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, 1);
    }
    MoveWindow(window, std::max(0, (screenColumns - width) / 2), std::max(0, (screenRows - height) / 2), width,
               height, 1);
}

void ShowAbout(HWND window) {
    DLGPROC proc = MakeProcInstance(&ABOUT, InstanceOf(window));
    if (proc == nullptr) return;
    DialogBox(InstanceOf(window), IDD_ABOUT, window, proc);
    FreeProcInstance(proc);
}

BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dialog, 1);
        return 1;
    }
    return 0;
}

void ResetShellForTesting() {
    shell = ShellState{};
    mainWindow = MainWindowState{};
    navigation = NavigationState{};
    keyDialog = KeyDialogState{};
}

}  // namespace brivox
