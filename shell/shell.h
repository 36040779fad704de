// SPDX-License-Identifier: MIT
// The application shell: start-up, the main window and its commands,
// navigation in its Directories list, the Select Key File dialog, and the
// default method with its settings file.
//
// The procedures in capitals are the ones the window layer calls. The module
// state lives in the globals below (one per module, next to `shell` of
// state.h); tests reset them with `= {}` or ResetShellForTesting().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/settings.h"
#include "patterns/patterns.h"
#include "shell/state.h"
#include "window/window.h"

namespace brivox {

// ---- Start-up and main window ---------------------------------------------------
struct MainWindowState {
    HWND window;              // the main window while it exists
    // Each control's place (in the client area) and the window's size as
    // the template made them: the layout at 80 x 24, from which larger
    // layouts are derived.
    std::vector<std::pair<HWND, RECT>> templatePlaces;
    int templateColumns = 0, templateRows = 0;
    bool helpOpened = false;  // help was shown and must be closed at the end
};
inline MainWindowState mainWindow;

inline constexpr std::string_view kHelpFile = "BRIVOX.HLP";
inline constexpr std::string_view kErrorsFileName = "BRIVOX.ERR";

// The program: start-up paths, class, main window, the key file named at
// start (shell.startKeyName), message loop. Runs until
// Exit, Close or the window's destruction; the exit code (0), also when the
// class or the window cannot be made. The window system and the resources
// must be set up before.
int BrivoxMain(HINSTANCE instance = 0, int showState = SW_SHOWNORMAL);
// curDir, errorsPath, keyDir and the key file dialog's directory from the
// process's working directory; errorsPath in the state location instead
// when shell.startedAtPath.
void InitStartupPaths();
// Registers the main window's class (its name is string 200); 1 on success.
int RegisterMainClass(HINSTANCE instance);
// The message loop of the main window; Esc never reaches the dialog manager.
// Returns the exit code that WM_QUIT carries.
int RunMessageLoop(HWND window);
// The main window's class procedure and its (empty) dialog procedure.
LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MAINDLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_INITDIALOG of the main window; 1.
int InitMainWindow(HWND window);
// Sizes the main window for a screen of the given size: the template's
// layout up to 80 x 24; above that the window grows with the screen, up to
// 160 x 50, its lists, fields and directory line taking the room and the
// buttons staying at the right.
void LayoutMainWindow(HWND window, int screenColumns, int screenRows);
// The About box, modal over `window`.
void ShowAbout(HWND window);
BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- File selection fields (main window) ---------------------------------------
// Refills the program's include and exclude lists from the main window's
// Include and Exclude fields with PreparePatternFields; a plain name selects
// (Include) or deselects (Exclude) its Files entry. A missing field counts
// as an empty one.
void PreparePatternFields(HWND window);
// Selects (flag 1) or deselects (flag 0) the first entry of the main
// window's Files list that begins with `name`, ASCII letters folded.
void SelectListName(HWND window, std::string_view name, int flag);

// ---- Directory navigation (main window) ------------------------------------------
struct NavigationState {
    // The pending directory, composed from curDir and the selected entry;
    // empty when nothing was selected since the last change.
    std::string workPath;
    WNDPROC oldDirListProc = nullptr;
};
inline NavigationState navigation;

// The Directories list's procedure: Enter commits the entry drawn as
// current as a double-click does.
LRESULT LBSUBCLASSPROC(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
// With nothing selected in a single-selection list, selects the entry drawn
// as current (the first shown, right after a listing), without a
// notification; false when the list is empty.
bool SelectDrawnEntry(HWND list);
// A notification of the Directories list: selection change composes the
// pending path, double-click commits it.
void OnDirListNotify(HWND window, WORD code);
// Composes workPath from curDir and a Directories entry; false (and nothing
// pending) when the path would be too long.
bool ComposeDirPath(std::string_view entry);
// Lists workPath in the main window and makes it curDir; 1 when it changed.
int ChangeDirectory(HWND window);
// A file or folder dropped on the main window: a folder becomes the
// current directory; a file's folder does, and the file is chosen as the
// key file (after the same header check as a key file named at start).
// Anything else, or a folder that cannot be listed, beeps.
void OnDrop(HWND window, const std::string& path);
// F5: lists curDir again, so that entries made or removed since show as they
// are. Selected files and the pending directory stay where they still exist.
void RelistDirectory(HWND window);
// The index of the entry whose text is exactly `text`, or -1.
int FindExactEntry(HWND dialog, int listId, std::string_view text);
// The text of a single-selection list's selected entry; empty for none.
std::string SelectedEntry(HWND dialog, int listId);

// The directory that a Directories list entry (a name, ".." or "/") leads to
// from `dir`, ending in '/'; nothing when it would exceed the path limit.
std::optional<std::string> ComposeEntryPath(std::string_view dir, std::string_view entry);

// ---- Select Key File dialog -----------------------------------------------------
inline constexpr WORD KFN_EDITFOCUS = 7;  // the Filename edit got the focus

struct KeyDialogState {
    std::string keyDialogDir;       // the dialog's directory, kept between openings
    std::string keyFilter = "*.key";  // the Files list's pattern, kept too
    std::string savedKeyName;       // keyName and keyDir when the dialog opened
    std::string savedKeyDir;
    std::string pickedKeyName;      // the entry last selected in the Files list
    std::string keyWorkPath;        // the directory or typed path being composed
    bool keyChosen = false;
    WNDPROC oldEditProc = nullptr;
};
inline KeyDialogState keyDialog;

// Runs the dialog over the main window; a choice sets keyName, keyDir and
// keyPath and enables Use Key File.
void SelectKeyFile(HWND window);
// The key file named on the command line, `name` in the start-up directory,
// chosen over the shown main window as the dialog chooses one: a file that
// is not a key file only after Yes to "Use it anyway?". Then keyName, keyDir
// and keyPath are set and Use Key File is enabled (not ticked).
void ChooseStartKeyFile(HWND window, const std::string& name);
BOOL KEYFILESEL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EDITSUBCLASSPROC(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
bool ComposeKeyDir(std::string_view entry);
int ChangeKeyDir(HWND dialog);
// F5 in the dialog: lists its directory again, keeping the selections that
// still exist.
void RelistKeyDir(HWND dialog);
int TakeKeyFilter(HWND dialog, bool reset);

// ---- Default method and settings -------------------------------------------------
// Reads the default method at start-up; at the first start creates the
// settings file and shows the About box.
void LoadSettings(HWND window, HINSTANCE instance);
// defaultMethod from the file, looked up by prefix among the method box's
// entries; 0 when nothing matches.
void ReadDefaultMethod(HWND window, const std::string& settingsPath);
// Writes the dialog's selected method (or "CRC-32" without a dialog or
// selection); false when the file could not be written.
bool WriteDefaultMethod(HWND dialog, const std::string& settingsPath);
// The Default CRC dialog.
BOOL OPTIONS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Every shell global back to its start value (the settings locations stay).
void ResetShellForTesting();

}  // namespace brivox
