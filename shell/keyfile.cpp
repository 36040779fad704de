// SPDX-License-Identifier: MIT
// The Select Key File dialog: pick an existing key file, or name a new one,
// moving between directories on the way. The dialog keeps its own directory
// and file filter between openings; it never creates or opens the file.
#include <filesystem>
#include <string>

#include "formats/checkfile.h"
#include "formats/keyfile.h"
#include "os/files.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {
namespace {

constexpr UINT kDirListAttributes = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;
// A filter is taken from the Filename edit only when it holds fewer
// characters than this.
constexpr int kFilterLimit = 12;

void ClearListSelection(HWND dialog, int listId) {
    SendDlgItemMessage(dialog, listId, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

bool HasListSelection(HWND dialog, int listId) {
    return SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0) != LB_ERR;
}

void ShowFilterSelected(HWND dialog) {
    SetDlgItemText(dialog, IDC_FILENAME, keyDialog.keyFilter);
    SendDlgItemMessage(dialog, IDC_FILENAME, EM_SETSEL, 0, -1);
}

// The Files list for the dialog's directory and filter.
void ListKeyFiles(HWND dialog) {
    std::string files = keyDialog.keyDialogDir + keyDialog.keyFilter;
    DlgDirList(dialog, files, IDC_FILES, 0, 0);
}

// A path that the platform cannot hold is refused where the user sees it.
void RefusePath(HWND dialog) {
    MessageBeep(0);
    MessageBox(dialog, "Invalid path and/or filename!", "Error", MB_OK);
}

constexpr std::string_view kNotKeyFileUseAnyway = "Not a Brivox Key File.  Use it anyway?";

// Whether `name` in `dir` may become the key file, asked over `owner`. A
// path the platform cannot hold is refused. A check file of the common tools
// is taken as it is: Verify reads it. Any other existing file that does not
// begin with the key file header is one of the user's own: it is taken only
// after a Yes (No is the default), since Generate would later offer to
// replace it.
bool MayBeKeyFile(HWND owner, const std::string& dir, const std::string& name) {
    if (dir.size() + name.size() > kMaxPath) {
        RefusePath(owner);
        return false;
    }
    return ReadKeyFileHeader(dir + name) != HeaderRead::Differs || IsCheckFile(dir + name) ||
           MessageBox(owner, kNotKeyFileUseAnyway, "Message", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Ends the dialog with `name` in `dir` as the key file. A new name was
// asked about already.
void ChooseKeyFile(HWND dialog, const std::string& dir, const std::string& name) {
    if (name.empty() || !MayBeKeyFile(dialog, dir, name)) return;
    keyDialog.keyChosen = true;
    shell.keyDir = dir;
    shell.keyName = name;
    EndDialog(dialog, 1);
}

// Whether `dir` holds an ordinary file named exactly `name`. The directory
// search folds case when it matches, so the found names are compared again.
bool OrdinaryFileExists(const std::string& dir, const std::string& name) {
    FindRecord record;
    for (int found = FindFirst(dir + name, 0, record); found == 0; found = FindNext(record)) {
        if (record.name == name) return true;
    }
    return false;
}

bool IsDirectory(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

// OK with no list selection: the typed text decides.
void TakeTypedPath(HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_FILENAME);
    keyDialog.keyWorkPath = GetWindowText(edit);
    Result<std::string> full = FullPath(keyDialog.keyWorkPath, keyDialog.keyDialogDir);
    if (!full) return;  // not a usable path: nothing happens
    PathParts parts = SplitPath(*full);
    std::string namePart = parts.name + parts.ext;
    std::string dirPart = parts.dir.empty() ? keyDialog.keyDialogDir : parts.dir;

    if (parts.wildcard) {
        keyDialog.keyFilter = namePart;
        keyDialog.keyWorkPath = dirPart;
        if (ChangeKeyDir(dialog)) ShowFilterSelected(dialog);
        return;
    }
    if (!namePart.empty() && OrdinaryFileExists(dirPart, namePart)) {
        ChooseKeyFile(dialog, dirPart, namePart);
        return;
    }
    keyDialog.keyWorkPath = *full;
    if (ChangeKeyDir(dialog)) {
        ShowFilterSelected(dialog);
        return;
    }
    if (!namePart.empty() && IsDirectory(dirPart)) {
        if (MessageBox(dialog, "File does not exist.  Create?", "Message", MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
            ChooseKeyFile(dialog, dirPart, namePart);
        }
        return;
    }
    MessageBeep(0);
    MessageBox(dialog, "Invalid path and/or filename!", "Error", MB_OK);
}

void OnDirsNotify(HWND dialog, WORD code);

void OnOk(HWND dialog) {
    if (HasListSelection(dialog, IDC_FILES)) {
        ChooseKeyFile(dialog, keyDialog.keyDialogDir, keyDialog.pickedKeyName);
        return;
    }
    // Enter in the Directories list acts on the entry drawn as current, also
    // before one was selected.
    HWND dirs = GetDlgItem(dialog, IDC_DIRS);
    if (GetFocus() == dirs && !HasListSelection(dialog, IDC_DIRS) && SelectDrawnEntry(dirs))
        OnDirsNotify(dialog, LBN_SELCHANGE);
    if (HasListSelection(dialog, IDC_DIRS)) {
        TakeKeyFilter(dialog, true);
        ChangeKeyDir(dialog);
    } else {
        TakeTypedPath(dialog);
    }
}

void OnCancel(HWND dialog) {
    shell.keyDir = keyDialog.savedKeyDir;
    shell.keyName = keyDialog.savedKeyName;
    EndDialog(dialog, 1);
}

void OnFilesNotify(HWND dialog, WORD code) {
    if (code == LBN_SELCHANGE) {
        std::string entry;
        BOOL isDirectory = DlgDirSelect(dialog, entry, IDC_FILES);
        keyDialog.pickedKeyName = entry;
        if (!isDirectory) {
            ClearListSelection(dialog, IDC_DIRS);
            SetDlgItemText(dialog, IDC_FILENAME, entry);
        }
    } else if (code == LBN_DBLCLK) {
        ChooseKeyFile(dialog, keyDialog.keyDialogDir, keyDialog.pickedKeyName);
    }
}

void OnDirsNotify(HWND dialog, WORD code) {
    if (code == LBN_SELCHANGE) {
        std::string entry;
        if (DlgDirSelect(dialog, entry, IDC_DIRS)) {
            ClearListSelection(dialog, IDC_FILES);
            ComposeKeyDir(entry);
        }
    } else if (code == LBN_DBLCLK) {
        TakeKeyFilter(dialog, true);
        ChangeKeyDir(dialog);
    }
}

BOOL OnInitDialog(HWND dialog) {
    keyDialog.oldEditProc = SetWindowLong(GetDlgItem(dialog, IDC_FILENAME), GWL_WNDPROC, &EDITSUBCLASSPROC);
    keyDialog.savedKeyDir = shell.keyDir;
    keyDialog.savedKeyName = shell.keyName;
    keyDialog.pickedKeyName.clear();
    // A directory that cannot be listed any more still opens the dialog.
    std::string dirs = keyDialog.keyDialogDir;
    DlgDirList(dialog, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes);
    ListKeyFiles(dialog);
    ShowFilterSelected(dialog);
    return 1;
}

}  // namespace

void SelectKeyFile(HWND window) {
    keyDialog.keyChosen = false;
    HINSTANCE instance = GetWindowWord(window, GWW_HINSTANCE);
    DialogBox(instance, IDD_KEYFILE, window, &KEYFILESEL);
    if (keyDialog.keyChosen) {
        EnableWindow(GetDlgItem(window, IDC_USEKEYFILE), 1);
        shell.keyPath = shell.keyDir + shell.keyName;
    }
}

void ChooseStartKeyFile(HWND window, const std::string& name) {
    if (name.empty() || !MayBeKeyFile(window, shell.curDir, name)) return;
    shell.keyDir = shell.curDir;
    shell.keyName = name;
    shell.keyPath = shell.keyDir + shell.keyName;
    EnableWindow(GetDlgItem(window, IDC_USEKEYFILE), 1);
    SetDlgItemText(window, IDC_KEYNAME, name);
}

BOOL KEYFILESEL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog(dialog);
    if (message == WM_KEYDOWN && wParam == VK_F5) {
        RelistKeyDir(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    WORD code = HIWORD(static_cast<std::uintptr_t>(lParam));
    switch (static_cast<int>(wParam)) {
        case IDC_FILENAME:
            if (code != KFN_EDITFOCUS) return 0;
            ClearListSelection(dialog, IDC_DIRS);
            ClearListSelection(dialog, IDC_FILES);
            return 1;
        case IDC_FILES: OnFilesNotify(dialog, code); return 1;
        case IDC_DIRS: OnDirsNotify(dialog, code); return 1;
        case IDOK: OnOk(dialog); return 1;
        case IDCANCEL: OnCancel(dialog); return 1;
        default: return 0;
    }
}

LRESULT EDITSUBCLASSPROC(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS) {
        // Sent, so the list selections are gone before the edit takes the
        // focus; the whole text is selected once the focus change is done.
        if (HWND parent = GetParent(edit)) {
            SendMessage(parent, WM_COMMAND, IDC_FILENAME, MAKELPARAM(LOWORD(edit.id), KFN_EDITFOCUS));
        }
        PostMessage(edit, EM_SETSEL, 0, 32767);
    }
    return CallWindowProc(keyDialog.oldEditProc, edit, message, wParam, lParam);
}

bool ComposeKeyDir(std::string_view entry) {
    std::optional<std::string> path = ComposeEntryPath(keyDialog.keyDialogDir, entry);
    if (!path) {
        keyDialog.keyWorkPath.clear();
        MessageBeep(0);
        return false;
    }
    keyDialog.keyWorkPath = std::move(*path);
    return true;
}

int ChangeKeyDir(HWND dialog) {
    std::string& work = keyDialog.keyWorkPath;
    if (work.empty()) return 0;
    if (work.back() != '/') work += '/';
    // The Files listing joins the directory and the filter; a join that the
    // platform cannot hold is refused before anything changes.
    if (work.size() + keyDialog.keyFilter.size() > kMaxPath) {
        MessageBeep(0);
        return 0;
    }
    std::string saved = keyDialog.keyDialogDir;
    keyDialog.keyDialogDir = work;
    std::string dirs = work;
    if (!DlgDirList(dialog, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes)) {
        keyDialog.keyDialogDir = std::move(saved);
        return 0;
    }
    ListKeyFiles(dialog);
    return 1;
}

void RelistKeyDir(HWND dialog) {
    std::string picked = SelectedEntry(dialog, IDC_FILES);
    std::string pending = SelectedEntry(dialog, IDC_DIRS);
    std::string dirs = keyDialog.keyDialogDir;
    if (!DlgDirList(dialog, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes)) {
        MessageBeep(0);  // gone or unreadable: the lists stay as they were
        return;
    }
    ListKeyFiles(dialog);
    if (int i = picked.empty() ? -1 : FindExactEntry(dialog, IDC_FILES, picked); i >= 0)
        SendDlgItemMessage(dialog, IDC_FILES, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    if (pending.empty()) return;
    if (int i = FindExactEntry(dialog, IDC_DIRS, pending); i >= 0) {
        SendDlgItemMessage(dialog, IDC_DIRS, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    } else {
        keyDialog.keyWorkPath.clear();  // the pending directory is gone
    }
}

int TakeKeyFilter(HWND dialog, bool reset) {
    HWND edit = GetDlgItem(dialog, IDC_FILENAME);
    if (GetWindowTextLength(edit) < kFilterLimit) {
        std::string text;
        GetDlgItemText(dialog, IDC_FILENAME, text, kFilterLimit);
        // A pattern with a '/' would list another directory than the one
        // the chosen name is joined to, so only plain patterns filter.
        bool wildcard = text.find_first_of("*?") != std::string::npos;
        if (wildcard && text.find('/') == std::string::npos) {
            keyDialog.keyFilter = text;
            return 1;
        }
    }
    if (reset) SetDlgItemText(dialog, IDC_FILENAME, keyDialog.keyFilter);
    return 0;
}

}  // namespace brivox
