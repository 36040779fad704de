// SPDX-License-Identifier: MIT
// Shared internals of the window layer (window/*.cpp) and of the headless
// driver that runs it without a display (headless/driver.cpp).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/device.h"
#include "window/screen.h"
#include "window/window.h"

namespace brivox::wnd {

// Per-class state of a window (edit text state, list items, dialog data, ...).
struct Extra {
    virtual ~Extra() = default;
};

enum class Kind : std::uint8_t { Plain, Dialog, Edit, ListBox, ComboBox, Button, Static, Help };

struct MenuItem {
    std::string text;  // empty: separator
    WPARAM command = 0;
    bool enabled = true;
};

struct Window {
    HWND handle;
    Kind kind = Kind::Plain;
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    std::string text;
    Rect rect;         // child: relative to the parent's client area; top-level: screen
    HWND parent;       // children
    HWND owner;        // top-level windows
    std::vector<HWND> children;  // creation order = template order = tab order
    int id = 0;
    HINSTANCE instance = 0;
    HWND lastFocus;    // top-level: the control that had the focus last
    std::vector<MenuItem> sysMenu;
    std::unique_ptr<Extra> extra;
};

struct ClassInfo {
    std::string name;
    WNDPROC proc = nullptr;
    Kind kind = Kind::Plain;
    bool builtin = false;
};

// Raw input waiting to become messages; key releases are made up after each
// key press because terminals report presses only.
struct QueuedInput {
    InputEvent event;
    bool keyUp = false;
};

struct System {
    std::vector<std::unique_ptr<Window>> slots{1};  // slot 0 is never used
    std::vector<std::uint16_t> generations{1};
    std::vector<std::uint16_t> freeSlots;
    std::vector<std::unique_ptr<Window>> graveyard;  // destroyed, freed when no call runs
    int callDepth = 0;
    std::vector<ClassInfo> classes;
    std::vector<HWND> zOrder;  // top-level windows, bottom first
    HWND focus;
    HWND active;
    std::deque<MSG> posted;
    std::deque<QueuedInput> input;
    bool quitPosted = false;
    int quitCode = 0;
    unsigned currentMods = 0;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<InputSource> source;
    bool inputEnded = false;
    bool dirty = true;
    bool fullRedraw = true;
    long lastPollMs = -1;
    long lastPaintMs = -1;
    CellGrid front, back;
    // Open system menu.
    HWND menuWindow;
    int menuIndex = 0;
    // Dropped combo box list.
    HWND droppedCombo;
    // The window that took the last press of the mouse button: on a display
    // of desktop windows, drags and the release go to it.
    HWND capture;
    // The control under the pointer on a desktop window (buttons light up).
    HWND hot;
    // Where the pointer rests (screen units), over `control`: a text cut
    // there shows whole above it until the pointer or a key moves on.
    struct Tip {
        HWND control;
        int x = 0, y = 0;
    } tip;
    // Paths dropped on windows, oldest first; each WM_DROPFILES takes one.
    std::deque<std::string> dropped;
    std::string dropping;  // the path of the WM_DROPFILES being handled
    // Driver hooks.
    std::function<bool()> idleHandler;
    std::function<std::optional<int>(std::string_view, std::string_view, UINT)> messageBoxHandler;
    std::vector<std::string> messageBoxLog;
    std::vector<std::string> helpDirs;
    HWND helpWindow;
    std::string listingDir;
};

System& Sys();
void UpdateQueuedCount();

Window* Get(HWND h);  // nullptr when the window is gone
HWND TopLevelOf(HWND h);
bool IsDescendant(HWND ancestor, HWND h);  // h is ancestor or lies below it
Rect ScreenRectOf(HWND h);                 // whole window, screen cells
Rect ClientRectOf(HWND h);                 // client area, screen cells
bool HasFrame(const Window& w);
void SetWindowRect(HWND h, Rect r);
void Invalidate();
void Activate(HWND top);  // raises it and gives the focus to its last focused control
void ScreenResized();
void ClientResized(HWND top, int width, int height);  // a resizable window made that size by the user     // WM_DISPLAYCHANGE to every top-level window, then each moved into view
void Beep();
LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void Notify(HWND control, WORD code);  // WM_COMMAND to the parent
std::string_view ParamText(LPARAM lParam);
std::string* ParamOut(LPARAM lParam);
// Copies text cut to maxCount - 1 bytes into *out; the bytes copied.
LRESULT CopyTextOut(std::string_view text, LPARAM out, WPARAM maxCount);
bool TakesFocus(HWND h);  // visible, enabled, not a static

// Built-in classes.
void RegisterBuiltinClasses();
HWND CreateWindowOfClass(std::string_view className, std::string_view text, DWORD style, Rect r,
                         HWND parent, int id, HINSTANCE instance, bool asDialog);
LRESULT DialogWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT HelpWndProc(HWND, UINT, WPARAM, LPARAM);

// Dialogs.
struct DialogData : Extra {
    DLGPROC dlgProc = nullptr;
    bool modal = false;
    bool ended = false;
    int result = 0;
    LRESULT msgResult = 0;
    // The client area's size as the template gives it; dialogs owned by a
    // window that has grown beyond it are moved by half the growth, so they
    // stay centred over it.
    int templateColumns = 0, templateRows = 0;
    bool messageBox = false;  // made by MessageBox: its statics are the message
    HWND cursorAt;            // see SetDialogCursor
};
DialogData* DialogOf(HWND dlg);
HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, DLGPROC proc, HINSTANCE instance);
int RunModal(HWND dlg, HWND owner);
void FocusControl(HWND dlg, HWND control);  // focus, with the whole text selected in edits

// One entry of a list box: its text, its item data, and in a list of
// multiple selection whether it is selected.
struct ListEntry {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
};
// List boxes: fills without a message per entry (one sort for sorted
// lists), taking the entries over without a copy, none selected.
void ListBoxFill(HWND list, std::vector<ListEntry> entries);
// Combo boxes paint their dropped list over everything; mouse input for it.
void PaintDroppedList(HWND combo, Device& screen);
Rect DroppedListRect(HWND combo);
// Where a popup of the window `h` (a dropped list, a menu) may show: the
// screen, or the client area of h's top-level window where a WindowHost
// shows each window on its own.
Rect PopupBounds(HWND h);
void CloseDropDown(HWND combo);

// Whole names on demand. What a control shows cut, whole, and where the
// cut text is shown (screen units): for a list box the entry at the point
// `at` (screen units) or, with no point, its caret entry; for a combo box
// its current entry; for a static its text. Nothing where it shows whole.
struct CutText {
    std::string whole;
    Rect at;
};
std::optional<CutText> ListCutText(HWND control, std::optional<POINT> at);  // list and combo boxes
std::optional<CutText> StaticCutText(HWND control);
std::optional<CutText> CutTextOf(HWND control, std::optional<POINT> at);
// The pointer rested at a point of the screen (InputKind::Hover), or moved
// there: the tip shows, stays or goes.
void RestPointer(HWND top, int x, int y);
void MovePointer(int x, int y);
void HideTip();
// The tip over the window `top`, drawn on a device whose origin is the
// screen's.
void PaintTip(HWND top, Device& screen);

// System menu.
void OpenSystemMenu(HWND top);
void CloseSystemMenu();
bool MenuHandleInput(const InputEvent& ev);  // true when the menu took it
void PaintSystemMenu(Device& screen);

// Painting.
// The display's measures (see Screen::Metrics); the cell device's by default.
const Device& Metrics();
std::vector<std::string> WrapText(const Device& d, std::string_view text, int width);
void PaintAll();
long NowMs();
void TellWatcher();  // the WindowWatcher, after a repaint

// Internal messages.
inline constexpr UINT WMX_PAINTPOPUP = 0x03F0;  // wParam: Device* of the whole screen
inline constexpr UINT WMX_CLICK = 0x03F1;       // a button is pressed by its mnemonic

}  // namespace brivox::wnd
