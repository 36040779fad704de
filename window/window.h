// SPDX-License-Identifier: MIT
// The message-driven window layer: windows identified by handles, window
// classes with their procedures, a message queue, dialogs built from
// templates, the standard controls (edit, list box, combo box, button,
// static), message boxes, the system menu and the help window.
//
// Everything runs on one thread. Windows draw themselves through a Device
// (see device.h) into a cell grid that a Screen shows (see screen.h); input
// comes from an InputSource. Tests
// and the headless front end set the system up through driver.h.
//
// Texts are UTF-8 bytes. Messages that carry a text pass it in lParam as a
// zero-terminated `const char*` (TextArg); messages that return a text write
// it into a `std::string*` passed in lParam (OutArg).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brivox {

// ---- Basic types --------------------------------------------------------------
using UINT = unsigned int;
using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;  // pointer-sized: may carry a text pointer
using LRESULT = std::intptr_t;
using HINSTANCE = std::uintptr_t;  // the program instance; resources are global
using HICON = std::uintptr_t;
using HCURSOR = std::uintptr_t;

// A window handle. The low 16 bits are the window's slot, the high 16 bits a
// generation count, so a handle stays checkable after its window is gone:
// IsWindow answers 0 and messages for it are dropped. 0 is "no window".
struct HWND {
    std::uint32_t id = 0;
    constexpr HWND() = default;
    constexpr explicit HWND(std::uint32_t raw) : id(raw) {}
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(HWND, HWND) = default;
};

// The system menu of a window (one per window).
struct HMENU {
    std::uint32_t id = 0;
    constexpr HMENU() = default;
    constexpr explicit HMENU(std::uint32_t raw) : id(raw) {}
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(HMENU, HMENU) = default;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// Dialog procedures answer 1 for what they handle and 0 otherwise.
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// ---- Word helpers ---------------------------------------------------------------
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) | (low & 0xFFFF));
}
// Text arguments of messages: in as a zero-terminated text, out into a string.
inline LPARAM TextArg(const char* text) { return reinterpret_cast<LPARAM>(text); }
inline LPARAM OutArg(std::string& out) { return reinterpret_cast<LPARAM>(&out); }

// ---- Window messages --------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;   // wParam: the window that lost it
inline constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets it
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;         // lParam: const char*
inline constexpr UINT WM_GETTEXT = 0x000D;         // wParam: size incl. terminator; lParam: std::string*
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;  // wParam: Device* (device.h) for the window's area
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
// To every top-level window when the screen changed size; lParam:
// MAKELPARAM(columns, rows). A window may change its size; afterwards the
// window layer moves it into view (see MoveWindow).
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_DROPFILES = 0x0233;  // a file or folder dropped on the window: DragQueryPath() names it
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;  // wParam 0: next tab stop, 1: previous
inline constexpr UINT WM_GETDLGCODE = 0x0087;  // answer: DLGC_* bits
inline constexpr UINT WM_KEYDOWN = 0x0100;     // wParam: VK_*; lParam: KF_* bits
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;        // wParam: Unicode code point; lParam: KF_* bits
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;  // keys pressed with Alt
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_INITDIALOG = 0x0110;  // wParam: the control to get the focus
inline constexpr UINT WM_COMMAND = 0x0111;     // wParam: id; lParam: MAKELPARAM(LOWORD(hwnd.id), code)
inline constexpr UINT WM_SYSCOMMAND = 0x0112;  // wParam: SC_*
inline constexpr UINT WM_MOUSEMOVE = 0x0200;   // lParam: MAKELPARAM(x, y), cells from the window's corner
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;  // wParam: +1 up, -1 down (as a signed value)
inline constexpr UINT WM_USER = 0x0400;

// Key message lParam bits: the modifiers held with the key.
inline constexpr LPARAM KF_SHIFT = 0x0001'0000;
inline constexpr LPARAM KF_CTRL = 0x0002'0000;
inline constexpr LPARAM KF_ALT = 0x0004'0000;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// System commands (WM_SYSCOMMAND wParam; compare wParam & 0xFFF0).
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_TASKLIST = 0xF130;

// ---- Virtual keys -------------------------------------------------------------------
// Letters and digits are their upper-case ASCII codes ('A' = 65, '0' = 48).
inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;  // Alt
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_PRIOR = 33;  // Page Up
inline constexpr int VK_NEXT = 34;   // Page Down
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_INSERT = 45;
inline constexpr int VK_DELETE = 46;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F5 = 116;
inline constexpr int VK_F10 = 121;

// ---- Styles -------------------------------------------------------------------------
inline constexpr DWORD WS_POPUP = 0x8000'0000;
inline constexpr DWORD WS_CHILD = 0x4000'0000;
inline constexpr DWORD WS_VISIBLE = 0x1000'0000;
inline constexpr DWORD WS_DISABLED = 0x0800'0000;
inline constexpr DWORD WS_BORDER = 0x0080'0000;
inline constexpr DWORD WS_DLGFRAME = 0x0040'0000;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr DWORD WS_VSCROLL = 0x0020'0000;
inline constexpr DWORD WS_HSCROLL = 0x0010'0000;
inline constexpr DWORD WS_SYSMENU = 0x0008'0000;
inline constexpr DWORD WS_THICKFRAME = 0x0004'0000;
inline constexpr DWORD WS_GROUP = 0x0002'0000;    // controls: a group begins here
inline constexpr DWORD WS_TABSTOP = 0x0001'0000;  // controls: TAB stops here
inline constexpr DWORD WS_MINIMIZEBOX = 0x0000'8000;  // top-level windows only
inline constexpr DWORD WS_MAXIMIZEBOX = 0x0000'4000;  // top-level windows only
inline constexpr DWORD DS_MODALFRAME = 0x0000'0080;   // dialogs
inline constexpr DWORD DS_SETFONT = 0x0000'0040;      // dialogs: the template names a font

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_OEMCONVERT = 0x0400;
// List box styles.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;  // keep the template's height, parts of lines and all
// Combo box styles.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
// Button styles (the low 4 bits are the kind).
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_KINDMASK = 0x000F;
// Static styles (the low 4 bits are the kind).
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;  // a message box's icon, named by the text: "?", "!", "X" or "i"
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_KINDMASK = 0x000F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;  // '&' is shown, not a mnemonic mark
// A text too long for its cells ends in a cut mark; a path keeps its end
// instead ("…/photos/2024/").
inline constexpr DWORD SS_PATHELLIPSIS = 0x8000;
// The text is a share of a whole ("37 %"): displays of finer units than
// cells draw it as a bar filled that far, the text over it.
inline constexpr DWORD SS_PERCENTBAR = 0x4000;
// The text wraps onto the next lines where its line is full, within words
// (a checksum's digits), as many lines as the control is high.
inline constexpr DWORD SS_EDITCONTROL = 0x2000;

// Built-in window classes (names compared without regard to case).
inline constexpr std::string_view WC_EDIT = "Edit";
inline constexpr std::string_view WC_LISTBOX = "ListBox";
inline constexpr std::string_view WC_COMBOBOX = "ComboBox";
inline constexpr std::string_view WC_BUTTON = "Button";
inline constexpr std::string_view WC_STATIC = "Static";

// ---- Control messages and notifications ---------------------------------------------
// Notification codes travel in the high word of a WM_COMMAND's lParam.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;  // wParam: BST_*
inline constexpr UINT BM_SETSTYLE = 0x00F4;  // wParam: BS_PUSHBUTTON or BS_DEFPUSHBUTTON
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

inline constexpr UINT EM_GETSEL = 0x00B0;     // answer: MAKELPARAM(start, end)
inline constexpr UINT EM_SETSEL = 0x00B1;     // wParam start, lParam end; 0,-1 or 0,32767 = all
inline constexpr UINT EM_REPLACESEL = 0x00C2; // lParam: const char*
inline constexpr UINT EM_LIMITTEXT = 0x00C5;  // wParam: bytes; 0 = no limit beyond the default
inline constexpr WORD EN_CHANGE = 0x0300;

inline constexpr UINT LB_ADDSTRING = 0x0180;     // lParam: const char*; answer: index
inline constexpr UINT LB_INSERTSTRING = 0x0181;  // wParam: index (-1: end)
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;     // wParam: select flag; lParam: index, -1 = all
inline constexpr UINT LB_SETCURSEL = 0x0186;  // wParam: index, -1 = none
inline constexpr UINT LB_GETSEL = 0x0187;     // wParam: index; answer: nonzero when selected
inline constexpr UINT LB_GETCURSEL = 0x0188;  // answer: index or LB_ERR
inline constexpr UINT LB_GETTEXT = 0x0189;    // wParam: index; lParam: std::string*
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRING = 0x018F;  // wParam: start (-1: whole list); lParam: const char*
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
// The entry drawn as current when the list has the focus, which keys move
// from: the current entry, else the first entry shown; LB_ERR when empty.
inline constexpr UINT LB_GETCARETINDEX = 0x019F;
inline constexpr UINT LB_GETITEMDATA = 0x0199;  // wParam: index
inline constexpr UINT LB_SETITEMDATA = 0x019A;  // wParam: index; lParam: value
inline constexpr LRESULT LB_ERR = -1;
// The text of entry `index` of a list box, read in place instead of copied
// as LB_GETTEXT copies it: valid until the list changes; empty for no such
// entry. A run reads a list of a hundred thousand names this way.
std::string_view ListBoxTextView(HWND list, int index);
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;  // wParam: index; lParam: std::string*
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;  // as LB_FINDSTRING
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;  // wParam: show flag
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;

// ---- Dialog ids and message boxes -------------------------------------------------
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
// The second button (No) is the default: it has the focus, so Enter answers
// it. For questions whose Yes cannot be undone.
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;

// ---- Classes and windows ----------------------------------------------------------
inline constexpr UINT IDC_ARROW = 32512;  // the arrow cursor, for LoadCursor
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int DLGWINDOWEXTRA = 30;

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    int hbrBackground = 0;
    std::string lpszMenuName;
    std::string lpszClassName;
};
// A nonzero atom, or 0 when a class of that name exists already or the
// record has no procedure or name.
ATOM RegisterClass(const WNDCLASS& wc);
BOOL UnregisterClass(std::string_view className, HINSTANCE instance);

// Creates a window of a registered class. Position and size are in screen
// cells (for a child, relative to the parent's client area). WM_CREATE is
// sent before the call returns.
HWND CreateWindow(std::string_view className, std::string_view text, DWORD style, int x, int y,
                  int cx, int cy, HWND parent, int id, HINSTANCE instance);
BOOL DestroyWindow(HWND hwnd);  // children first; WM_DESTROY to each
BOOL IsWindow(HWND hwnd);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
BOOL ShowWindow(HWND hwnd, int cmdShow);  // the previous visibility
BOOL IsWindowVisible(HWND hwnd);          // visible itself and all its parents
BOOL EnableWindow(HWND hwnd, BOOL enable);  // nonzero when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
void UpdateWindow(HWND hwnd);  // paints the screen now
void InvalidateWindow(HWND hwnd);  // the window's look changed; painted soon

// Places and sizes, in screen cells. A child's place is relative to its
// parent's client area; GetWindowRect gives screen cells for every window.
struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    int x = 0, y = 0;
};
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);  // left and top are 0
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);  // the screen's columns and rows
// The path of the file or folder whose WM_DROPFILES is being handled.
std::string DragQueryPath();
BOOL IsChild(HWND parent, HWND hwnd);  // hwnd lies below parent

HWND SetFocus(HWND hwnd);  // the previous focus; refused for disabled or hidden windows
HWND GetFocus();
HWND GetActiveWindow();
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a popup
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_CHILD = 5;
// GW_CHILD: the first child; GW_HWNDNEXT: the next sibling (template order).
HWND GetWindow(HWND hwnd, UINT cmd);

BOOL SetWindowText(HWND hwnd, std::string_view text);
// The title a top-level window shows: its text, led by the whole text of
// its focused entry where that entry is shown cut ("long-name.iso — Brivox").
std::string GetShownTitle(HWND top);
// The whole text shown over a cut entry where the pointer rests in `top`
// (InputKind::Hover), its place in screen units; false when none shows.
BOOL GetShownTip(HWND top, RECT* place, std::string* text);
// Copies at most maxCount - 1 bytes (never half a UTF-8 character) into out;
// the number of bytes copied.
int GetWindowText(HWND hwnd, std::string& out, int maxCount);
std::string GetWindowText(HWND hwnd);
// The lines a control's text takes wrapped at its width (SS_EDITCONTROL),
// and the height of a line of text, in window units.
int WrappedLineCount(HWND hwnd);
int TextLineHeight();
int GetWindowTextLength(HWND hwnd);

inline constexpr int GWL_WNDPROC = -4;
// Replaces the window's procedure; the old one, to be called with CallWindowProc.
WNDPROC SetWindowLong(HWND hwnd, int index, WNDPROC proc);
WNDPROC GetWindowProc(HWND hwnd);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default window procedure of plain windows.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

inline constexpr int GWW_HINSTANCE = -6;
inline constexpr int GWW_HWNDPARENT = -8;
inline constexpr int GWW_ID = -12;
// GWW_HWNDPARENT gives the parent's handle value (HWND(value)), GWW_HINSTANCE
// the instance, GWW_ID the control id.
std::uintptr_t GetWindowWord(HWND hwnd, int index);

// Procedure instances are the procedures themselves here.
template <class Proc>
Proc MakeProcInstance(Proc proc, HINSTANCE) { return proc; }
template <class Proc>
void FreeProcInstance(Proc) {}

// ---- Messages -------------------------------------------------------------------
// Calls the window's procedure at once; 0 for a window that no longer exists.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message; 0 when the window does not exist.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Takes the next message, waiting for input when nothing is queued; 0 when it
// is WM_QUIT. A filter window or range narrows what is taken (0, 0 = all).
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// Waits until a message is queued, without taking it.
BOOL WaitMessage();
// Turns a key press into WM_CHAR (WM_SYSCHAR with Alt) for printable keys.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of msg->hwnd; messages for destroyed windows are dropped.
LRESULT DispatchMessage(const MSG* msg);

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
// Never waits: 1 and the message when one was queued (removed with PM_REMOVE).
// With nothing queued it costs a load, a compare and a count; the input
// source is polled at most about once a millisecond.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
namespace detail {
struct PeekGate {
    std::uint32_t queued = 0;     // messages and input events waiting
    std::uint32_t countdown = 1;  // calls left before the clock is looked at
};
extern PeekGate peekGate;
BOOL PeekMessageSlow(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
}  // namespace detail
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (detail::peekGate.queued == 0 && --detail::peekGate.countdown != 0) return 0;
    return detail::PeekMessageSlow(msg, hwnd, first, last, remove);
}

// Modifier state of the message being handled: negative when held.
short GetKeyState(int vk);

// ---- Dialogs ----------------------------------------------------------------------
// Dialog templates; coordinates in dialog units (see screen.h for the cells).
struct DialogItemTemplate {
    int id;
    std::string_view className;  // WC_EDIT, WC_LISTBOX, ...
    std::string_view text;
    int x, y, cx, cy;
    DWORD style;  // WS_CHILD is implied; hidden unless WS_VISIBLE
};
struct DialogTemplate {
    int id;
    DWORD style;
    int x, y, cx, cy;
    std::string_view caption;
    std::string_view className;  // empty: the built-in dialog class
    std::string_view fontName;
    int pointSize;
    std::span<const DialogItemTemplate> items;
};

// Modeless: lives until DestroyWindow. WM_INITDIALOG is sent before it returns;
// a nonzero answer puts the focus on the first tab stop. Shown at once when the
// template has WS_VISIBLE. 0 when the template or the class is missing.
HWND CreateDialog(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc);
// Modal: disables the owner, runs its own loop until EndDialog, re-enables
// the owner, destroys the dialog and returns EndDialog's result; -1 when the
// dialog cannot be made.
int DialogBox(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dlg, int result);
// Default dialog handling: the dialog procedure first (for dialogs of a
// registered class, whose window procedure calls this), then the defaults.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog: TAB, Shift+TAB, arrows within groups, Enter,
// Esc (id 2), Alt+letter. Function keys that the focused control does not
// take (DLGC_WANTALLKEYS) go to the dialog itself as WM_KEYDOWN. 1 when the
// message belonged to the dialog (it has then been handled or dispatched), 0
// otherwise.
BOOL IsDialogMessage(HWND dlg, MSG* msg);

HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND hwnd);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dlg, int id, std::string_view text);
// Where a terminal's cursor rests in a dialog until a key is pressed in it:
// on `control` (a line a screen reader should read: a message, a figure
// that just changed) instead of on the focused control. 0 gives it back to
// the focus.
BOOL SetDialogCursor(HWND dlg, HWND control);
int GetDlgItemText(HWND dlg, int id, std::string& out, int maxCount);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);

// ---- Directory listings ---------------------------------------------------------
inline constexpr UINT DDL_READWRITE = 0x0000;
inline constexpr UINT DDL_DIRECTORY = 0x0010;
inline constexpr UINT DDL_DRIVES = 0x4000;
inline constexpr UINT DDL_EXCLUSIVE = 0x8000;
// Fills list box `listId` from a directory. `path` is a directory ending in
// '/', a directory followed by a pattern, or a bare pattern (the listing
// directory, see GetListingDirectory). With DDL_DIRECTORY | DDL_EXCLUSIVE the
// list gets the subdirectories and the parent, as "[name]" and "[..]" (no
// "[..]" at "/"); with 0 the plain files matching the pattern. The directory's
// full path goes into `staticId` when it is not 0. Nonzero on success; 0 with
// list and static unchanged when the directory cannot be listed. The
// process's working directory is never changed.
int DlgDirList(HWND dlg, std::string& path, int listId, int staticId, UINT attrs);
// The selected entry's text without brackets; nonzero when it is a directory.
BOOL DlgDirSelect(HWND dlg, std::string& out, int listId);
// The directory that a bare pattern lists: the start-up directory at first,
// then the directory of the last successful DlgDirList.
std::string GetListingDirectory();

// ---- Message boxes, beeps, system menu, help --------------------------------------
// Modal, over its owner (whose input stops meanwhile); MB_YESNO has Yes as the
// default button, No with MB_DEFBUTTON2. The button pressed: IDOK, IDYES or
// IDNO. Esc answers IDOK in an OK box and IDNO in a Yes/No box.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);
BOOL MessageBeep(UINT type);

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
// Items: Restore, Move, Size, Minimize, Maximize, separator, Close, separator,
// Switch To. Alt+Space opens it, Alt+F4 sends SC_CLOSE.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
std::string GetMenuItemText(HMENU menu, int position);  // "" for a separator

inline constexpr UINT HELP_QUIT = 2;
inline constexpr UINT HELP_INDEX = 3;
// HELP_INDEX opens a scrollable window showing the plain-text help file,
// found next to the program or in the installed data directory; 0 when it
// cannot be found. HELP_QUIT closes it.
BOOL WinHelp(HWND hwnd, std::string_view helpFile, UINT command, std::uintptr_t data);

// ---- Resources ----------------------------------------------------------------------
// The program's resources register themselves here (see resources/); the
// templates and texts are kept by reference and must outlive their use.
void RegisterDialogTemplate(const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(int id);
void RegisterString(UINT id, std::string_view text);
void RegisterIcon(UINT id, std::span<const std::string_view> rows);
// Copies string `id`, cut to maxCount - 1 bytes, into out; its length, or 0
// when there is no such string.
int LoadString(HINSTANCE instance, UINT id, std::string& out, int maxCount);
HICON LoadIcon(HINSTANCE instance, UINT id);  // 0 when missing
std::span<const std::string_view> GetIconRows(HICON icon);
HCURSOR LoadCursor(HINSTANCE instance, UINT id);

}  // namespace brivox
