// SPDX-License-Identifier: MIT
// The default method: read from the settings file at start-up, written by
// the Default CRC dialog, and the file itself created at the first start.
//
// The file lives in a folder of its own in the user's configuration
// directory, which the first start makes; files where earlier versions kept
// them are still read (see formats/settings.h). Nothing is ever written
// into the program's directory by a first start: an installed program's
// folder belongs to the system.
#include <filesystem>
#include <string>

#include "engine/methods.h"
#include "formats/settings.h"
#include "os/files.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {
namespace {

constexpr std::string_view kSection = kSettingsSection;
constexpr std::string_view kKey = kDefaultMethodKey;
constexpr std::string_view kDefaultValue = kDefaultMethodValue;
constexpr int kMethodNameBuffer = 24;  // method names as the dialog loads them
constexpr std::string_view kSettingsWriteError = "Cannot write the settings file.";

// Writes the dialog's method (the default value without a dialog) into a
// new settings file in its own folder, made when missing. `settingsPath`
// ends up naming the file written.
bool CreateSettingsFile(HWND dialog, std::string& settingsPath) {
    const std::string own = SettingsOwnDirectory();
    if (!EnsureDirectory(own)) return false;
    settingsPath = own + std::string(kSettingsFileName);
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(settingsPath, ec));
    if (WriteDefaultMethod(dialog, settingsPath)) return true;
    // A file made here and left empty by a failed write would be read first
    // from then on, hiding a file in an earlier place.
    if (!existed) std::filesystem::remove(settingsPath, ec);
    return false;
}

// OK of the Default CRC dialog. The choice holds for this session whether or
// not it could be stored; a failed write is said, never passed over.
void OnOptionsOk(HWND dialog) {
    LRESULT selected = SendDlgItemMessage(dialog, IDC_METHOD, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || selected == shell.defaultMethod) return;
    shell.defaultMethod = static_cast<int>(selected);
    // The file in use takes the choice. One in an earlier place that cannot
    // be written (the folder of a program installed by root) gives way to a
    // new one in its own folder, which is read first from then on.
    std::string settingsPath;
    const bool found = LocateSettingsFile(settingsPath) == 1;
    bool written = found && WriteDefaultMethod(dialog, settingsPath);
    if (!written && (!found || settingsPath != SettingsOwnDirectory() + std::string(kSettingsFileName)))
        written = CreateSettingsFile(dialog, settingsPath);
    if (!written) MessageBox(dialog, kSettingsWriteError, "Error", MB_OK);
}

void ShowSelectedMethodName(HWND dialog) {
    LRESULT selected = SendDlgItemMessage(dialog, IDC_METHOD, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) return;
    std::string name;
    SendDlgItemMessage(dialog, IDC_METHOD, LB_GETTEXT, static_cast<WPARAM>(selected), OutArg(name));
    SetDlgItemText(dialog, IDC_METHODNAME, name);
}

BOOL OnOptionsInit(HWND dialog) {
    HINSTANCE instance = GetWindowWord(dialog, GWW_HINSTANCE);
    for (int i = 0; i < kAllMethodCount; ++i) {
        std::string name;
        LoadString(instance, static_cast<UINT>(IDS_METHOD_FIRST + i), name, kMethodNameBuffer);
        SendDlgItemMessage(dialog, IDC_METHOD, LB_ADDSTRING, 0, TextArg(name.c_str()));
    }
    SendDlgItemMessage(dialog, IDC_METHOD, LB_SETCURSEL, static_cast<WPARAM>(shell.defaultMethod), 0);
    ShowSelectedMethodName(dialog);
    return 1;
}

}  // namespace

void LoadSettings(HWND window, HINSTANCE) {
    std::string settingsPath;
    if (LocateSettingsFile(settingsPath) == 1) {
        ReadDefaultMethod(window, settingsPath);
        return;
    }
    // The first start: the file gets "CRC-32", while this start shows the
    // first method, and the About box comes before the main window.
    shell.defaultMethod = 0;
    CreateSettingsFile(HWND{}, settingsPath);
    ShowAbout(window);
}

void ReadDefaultMethod(HWND window, const std::string& settingsPath) {
    std::string value = ReadDefaultMethodName(settingsPath);
    LRESULT found = SendDlgItemMessage(window, IDC_METHOD, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                       TextArg(value.c_str()));
    shell.defaultMethod = found == CB_ERR ? 0 : static_cast<int>(found);
}

bool WriteDefaultMethod(HWND dialog, const std::string& settingsPath) {
    if (settingsPath.empty()) return false;
    std::string name(kDefaultValue);
    if (dialog) {
        LRESULT selected = SendDlgItemMessage(dialog, IDC_METHOD, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) {
            SendDlgItemMessage(dialog, IDC_METHOD, LB_GETTEXT, static_cast<WPARAM>(selected), OutArg(name));
        }
    }
    // Make sure the file can be written. Only a missing file is created
    // empty: creating over a file that merely refused writing would wipe
    // the user's other settings in it.
    HFILE file = _lopen(settingsPath, OF_WRITE);
    if (file == HFILE_ERROR) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(settingsPath, ec))) return false;
        file = OpenFile(settingsPath, OF_CREATE);
        if (file == HFILE_ERROR) return false;
    }
    _lclose(file);
    return WritePrivateProfileString(kSection, kKey, name, settingsPath);
}

BOOL OPTIONS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnOptionsInit(dialog);
    if (message != WM_COMMAND) return 0;
    switch (static_cast<int>(wParam)) {
        case IDC_METHOD:
            // A double click only selects.
            if (HIWORD(static_cast<std::uintptr_t>(lParam)) != LBN_SELCHANGE) return 0;
            ShowSelectedMethodName(dialog);
            return 1;
        case IDOK:
            OnOptionsOk(dialog);
            EndDialog(dialog, 1);
            return 1;
        case IDCANCEL:
            EndDialog(dialog, 1);
            return 1;
        default:
            return 0;
    }
}

}  // namespace brivox
