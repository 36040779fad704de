// SPDX-License-Identifier: MIT
// The program's resources as data: six dialog templates, the string table and
// the icon. The method names come from the engine's own table.
#include "resources/resources.h"

#include <array>

#include "engine/methods.h"
#include "window/window.h"

namespace brivox {

namespace {

// Describes the user interface as constant tables and hands them to the window layer in one call.
// Each dialog is an array of controls plus a template that adds frame styles, position, size,
// title and font; InstallResources registers the templates, and the dialog procedures then reach
// the controls by id. Array order matters, because it sets the tab order and decides which control
// a label's letter reaches. The three style sets here leave out WS_VISIBLE, so each control states
// for itself whether it starts visible.
constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | ES_OEMCONVERT | WS_TABSTOP;
// LBS_NOTIFY makes a list report selection changes and double clicks to its dialog; without it the
// dialog procedure would hear nothing. Sorting, multiple selection and the tab stop differ or are
// stated per list, so they are added at each use.
constexpr DWORD kListBox = WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
// For plain push buttons only. A button's type is a single value, not a set of independent flags,
// so the check boxes and the default button spell out their own style instead of adding to this
// one.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// Texts that show file names and paths carry SS_NOPREFIX: a '&' in a name is
// shown as it is, not taken as a mnemonic mark.

// ---- 100: the main window -------------------------------------------------------
// Each label comes immediately before the control it names, so that its
// letter (Alt+F, Alt+D, Alt+M) reaches that control: the dialog manager
// moves from a label to the next control. Labels are no tab stops, so the
// tab order is that of the controls alone. (With the labels at the end, as
// the templates once had them, "the next control" wrapped round to the
// first one.)
constexpr std::array kMainItems = {
    DialogItemTemplate{-1, WC_STATIC, "Include", 6, 8, 24, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_INCLUDE, WC_EDIT, "", 34, 6, 146, 12, WS_VISIBLE | kEdit},
    DialogItemTemplate{-1, WC_STATIC, "Exclude", 6, 24, 26, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_EXCLUDE, WC_EDIT, "", 34, 21, 146, 12, WS_VISIBLE | kEdit | WS_GROUP},
    DialogItemTemplate{IDC_CLEARINCLUDE, WC_BUTTON, "&Clr", 182, 6, 18, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{IDC_CLEAREXCLUDE, WC_BUTTON, "&Clr", 182, 21, 18, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "Key File:", 110, 41, 28, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_KEYNAME, WC_STATIC, "", 140, 41, 60, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "&Method", 6, 41, 25, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_METHOD, WC_COMBOBOX, "", 34, 39, 64, 60,
                       WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "&Files:", 6, 60, 16, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_FILES, WC_LISTBOX, "", 6, 70, 60, 80,
                       WS_VISIBLE | kListBox | LBS_SORT | LBS_MULTIPLESEL | WS_TABSTOP},
    DialogItemTemplate{IDC_CURDIR, WC_STATIC, "", 73, 72, 75, 8,
                       WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "&Directories", 73, 60, 54, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{IDC_DIRS, WC_LISTBOX, "", 73, 86, 60, 68, WS_VISIBLE | kListBox | LBS_SORT | WS_TABSTOP},
    DialogItemTemplate{IDC_SUBDIRS, WC_BUTTON, "Include &Subdirectories", 6, 153, 82, 12,
                       WS_VISIBLE | BS_CHECKBOX | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDC_USEKEYFILE, WC_BUTTON, "&Use Key File", 98, 153, 52, 12,
                       WS_VISIBLE | BS_CHECKBOX | WS_TABSTOP | WS_GROUP | WS_DISABLED},
    DialogItemTemplate{IDC_GENERATE, WC_BUTTON, "&Generate", 160, 67, 40, 11, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{IDC_VERIFY, WC_BUTTON, "&Verify", 160, 81, 40, 11, WS_VISIBLE | kButton | WS_DISABLED},
    DialogItemTemplate{IDC_KEYFILE, WC_BUTTON, "&Key File", 160, 95, 40, 11, WS_VISIBLE | kButton},
    DialogItemTemplate{IDC_DEFAULT, WC_BUTTON, "&Default", 160, 109, 40, 11, WS_VISIBLE | kButton},
    DialogItemTemplate{IDC_HELP, WC_BUTTON, "&Help", 160, 123, 40, 11, WS_VISIBLE | kButton},
    DialogItemTemplate{IDC_ABOUT, WC_BUTTON, "&About", 160, 136, 40, 11, WS_VISIBLE | kButton},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "E&xit", 160, 150, 40, 11, WS_VISIBLE | kButton},
};
// The class name must equal the string registered under IDS_CLASSNAME. Sizes are in dialog units:
// the buttons on the right end at 160 + 40 = 200 of 207, and the check boxes at the bottom end at
// 153 + 12 = 165 of 167, so a control added below or beside them needs a larger window.
constexpr DialogTemplate kMain{IDD_MAIN,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT,
                               43, 30, 207, 167, "Brivox", "BrivoxClass", "System", 10,
                               kMainItems};

// ---- 120: Select Key File -------------------------------------------------------
constexpr std::array kKeyFileItems = {
    DialogItemTemplate{-1, WC_STATIC, "File&name", 6, 8, 30, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_FILENAME, WC_EDIT, "", 42, 7, 77, 12, WS_VISIBLE | kEdit | WS_GROUP},
    DialogItemTemplate{IDOK, WC_BUTTON, "&OK", 133, 7, 40, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "&Cancel", 133, 23, 40, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "&Files", 6, 32, 16, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_FILES, WC_LISTBOX, "", 7, 43, 60, 80,
                       WS_VISIBLE | kListBox | LBS_SORT | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDC_CURDIR, WC_STATIC, "", 76, 44, 77, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS},
    DialogItemTemplate{-1, WC_STATIC, "&Directories", 76, 32, 35, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_DIRS, WC_LISTBOX, "", 76, 59, 60, 64, WS_VISIBLE | kListBox | WS_TABSTOP | WS_GROUP},
};
// Files, Directories and the current directory use the same ids as in the main window, so a lookup
// by id must be given the handle of the right dialog. Unlike the main window's lists, Files here
// takes a single selection, and Directories has no LBS_SORT, so its entries stay in the order they
// are added.
constexpr DialogTemplate kKeyFile{IDD_KEYFILE,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                  38, 28, 180, 129, "Select Key File", "", "System", 10,
                                  kKeyFileItems};

// ---- 130: Default CRC -----------------------------------------------------------
constexpr std::array kDefaultCrcItems = {
    DialogItemTemplate{IDOK, WC_BUTTON, "&OK", 82, 8, 40, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "&Cancel", 82, 24, 40, 12, WS_VISIBLE | kButton},
    DialogItemTemplate{IDC_METHOD, WC_LISTBOX, "", 10, 22, 64, 64, WS_VISIBLE | kListBox | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "", 6, 8, 68, 12, WS_VISIBLE | SS_BLACKFRAME},
    DialogItemTemplate{IDC_METHODNAME, WC_STATIC, "", 8, 10, 64, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP},
};
// IDC_METHOD is a list box here but a combo box in the main window, so this one answers LB_
// messages and that one CB_ messages. The black frame leaves two units on every side of the method
// name: 6 to 74 around 8 to 72 across, 8 to 20 around 10 to 18 down.
constexpr DialogTemplate kDefaultCrc{
    IDD_DEFAULTCRC, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    36, 43, 130, 92, "Default CRC", "", "System", 10, kDefaultCrcItems};

// ---- 140: About -----------------------------------------------------------------
constexpr std::array kAboutItems = {
    DialogItemTemplate{-1, WC_STATIC, "Brivox v1.0", 0, 8, 142, 8, WS_VISIBLE | SS_CENTER},
    DialogItemTemplate{-1, WC_STATIC, "Cyclical Redundancy Code", 0, 19, 142, 8, WS_VISIBLE | SS_CENTER},
    DialogItemTemplate{-1, WC_STATIC, "Generator for Windows", 0, 30, 142, 8, WS_VISIBLE | SS_CENTER},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "&OK", 51, 68, 40, 12, WS_VISIBLE | kButton | WS_GROUP},
};
// The text lines start at 0 and are 142 wide, the full width of the box, so SS_CENTER centres them
// in it; the button does the same with 51 + 40 + 51 = 142. Its OK button carries IDCANCEL, so a
// click and the Escape key arrive as the same command. Without DS_SETFONT the font name stays
// empty and the size 0.
constexpr DialogTemplate kAbout{IDD_ABOUT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                33, 47, 142, 86, "About", "", "", 0, kAboutItems};

// ---- 150: progress --------------------------------------------------------------
constexpr std::array kProgressItems = {
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "&Cancel", 106, 86, 30, 12, WS_VISIBLE | kButton | WS_GROUP},
    DialogItemTemplate{IDC_NEXT, WC_BUTTON, "&Next", 68, 86, 30, 12, WS_VISIBLE | kButton | WS_DISABLED},
    DialogItemTemplate{IDC_FINISH, WC_BUTTON, "&Finish", 30, 86, 30, 12, WS_VISIBLE | kButton | WS_DISABLED},
    DialogItemTemplate{-1, WC_STATIC, "Files Processed", 8, 52, 52, 8, WS_VISIBLE | SS_LEFT | WS_GROUP},
    DialogItemTemplate{-1, WC_STATIC, "Current File", 8, 38, 38, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, "Key File", 8, 10, 26, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, "Directory", 8, 24, 32, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_KEYNAME, WC_STATIC, "", 68, 10, 60, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX},
    DialogItemTemplate{IDC_CURFILE, WC_STATIC, "", 68, 38, 60, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX},
    // How far a large current file is read ("37 %"); a bar in a desktop window.
    DialogItemTemplate{IDC_FILEPERCENT, WC_STATIC, "", 138, 38, 27, 8,
                       WS_VISIBLE | SS_RIGHT | SS_NOPREFIX | SS_PERCENTBAR},
    DialogItemTemplate{IDC_COUNT, WC_STATIC, "", 68, 52, 34, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX},
    DialogItemTemplate{IDC_CURDIR, WC_STATIC, "", 68, 24, 92, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS},
    DialogItemTemplate{-1, WC_STATIC, "", 4, 4, 166, 76, WS_VISIBLE | SS_BLACKFRAME},
    DialogItemTemplate{IDC_MSGLABEL, WC_STATIC, "Message", 8, 66, 30, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, ":", 62, 10, 4, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, ":", 62, 24, 4, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, ":", 62, 38, 4, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{-1, WC_STATIC, ":", 62, 52, 4, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_MSGCOLON, WC_STATIC, ":", 62, 66, 4, 8, WS_VISIBLE | SS_LEFT},
    DialogItemTemplate{IDC_RESULT, WC_STATIC, "", 68, 66, 92, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX},
    // Lies over the Message label, its colon and the result; shown for the
    // 128-bit methods.
    DialogItemTemplate{IDC_WIDERESULT, WC_STATIC, "", 8, 66, 158, 8, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL},
};
// Has no WS_SYSMENU, so the caption offers no close box. The template is not visible by itself:
// StartGenerate first enables Next if no key file is open, swaps the message label and colon for
// the wide result when the method is MD4 or MD5, and only then shows the window, so the user never
// sees the controls change.
constexpr DialogTemplate kProgress{IDD_PROGRESS, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                                   11, 25, 173, 102, "", "", "System", 10, kProgressItems};

// ---- 160: Generate Options ------------------------------------------------------
constexpr std::array kGenOptionsItems = {
    DialogItemTemplate{IDC_NAMESONLY, WC_BUTTON, "Only Filenames in Key File", 12, 10, 92, 12,
                       WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDC_OVERWRITE, WC_BUTTON, "Overwrite existing Key File", 12, 26, 96, 12,
                       WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDOK, WC_BUTTON, "OK", 66, 48, 30, 12, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "Cancel", 20, 48, 30, 12, WS_VISIBLE | kButton},
    DialogItemTemplate{-1, WC_STATIC, "", 6, 7, 106, 36, WS_VISIBLE | SS_BLACKFRAME},
};
// These check boxes toggle themselves (BS_AUTOCHECKBOX), so GENOPSDLGPROC only sets them at the
// start and reads them on OK; the main window's BS_CHECKBOX boxes change only when its code sets
// them. Cancel stops the whole run, not just this box.
constexpr DialogTemplate kGenOptions{IDD_GENOPTIONS,
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 18, 18,
                                     118, 65, "Generate Options", "", "", 0, kGenOptionsItems};

// ---- Icon 100 -------------------------------------------------------------------
constexpr std::array<std::string_view, 4> kIcon = {
    "+------+",
    "|BRIVOX|",
    "| CRC \xE2\x9C\x93|",
    "+------+",
};

}  // namespace

// Everything passed on here has static storage, so templates, item arrays and icon rows stay valid
// until the program ends.
void InstallResources() {
    // The list holds pointers, so no template is copied for the loop. A new dialog must be added
    // here too, or it is defined but never registered.
    for (const DialogTemplate* t : {&kMain, &kKeyFile, &kDefaultCrc, &kAbout, &kProgress, &kGenOptions})
        RegisterDialogTemplate(*t);
    // Repeats the class name written in the main window's template; change both together.
    RegisterString(IDS_CLASSNAME, "BrivoxClass");
    // A method's string id is IDS_METHOD_FIRST plus its index in the engine's table: index 0 gives
    // 300, index 27 gives 327. Reordering that table therefore changes which name an id stands
    // for.
    for (int i = 0; i < kAllMethodCount; ++i) RegisterString(static_cast<UINT>(IDS_METHOD_FIRST + i), MethodName(i));
    // Shares the number 100 with the main dialog, which is why icons and dialogs are registered by
    // separate calls. The check mark in the third row takes three bytes but one character, so that
    // row is 10 bytes long and still 8 characters wide like the others.
    RegisterIcon(IDI_BRIVOX, kIcon);
}

}  // namespace brivox
