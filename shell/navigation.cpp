// SPDX-License-Identifier: MIT
// Moving the main window between directories: a selection in the
// Directories list composes the pending path, a double-click or Enter
// commits it.
#include <filesystem>
#include <string>
#include <vector>

#include "os/files.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {
namespace {

constexpr UINT kDirListAttributes = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;

}  // namespace

std::optional<std::string> ComposeEntryPath(std::string_view dir, std::string_view entry) {
    // A listing may give a directory entry with a trailing '/'.
    if (entry.size() > 1 && entry.back() == '/') entry.remove_suffix(1);
    if (entry == "/") return std::string(1, '/');
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    if (entry == "..") {
        // Cut after the '/' that opens the last name; the root stays.
        std::size_t cut = path.size() >= 2 ? path.rfind('/', path.size() - 2) : std::string::npos;
        path.resize(cut == std::string::npos ? 1 : cut + 1);
    } else {
        path += entry;
        path += '/';
    }
    if (path.size() > kMaxPath) return std::nullopt;
    return path;
}

bool SelectDrawnEntry(HWND list) {
    if (SendMessage(list, LB_GETCURSEL, 0, 0) != LB_ERR) return true;
    const LRESULT caret = SendMessage(list, LB_GETCARETINDEX, 0, 0);
    if (caret == LB_ERR) return false;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(caret), 0);
    return true;
}

LRESULT LBSUBCLASSPROC(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    // Enter commits the entry drawn as current, exactly as a double-click
    // would. The list takes the key-down itself: the release of an Enter
    // pressed in a dialog that has just closed may arrive here, and must
    // not move the main window.
    if (message == WM_GETDLGCODE) {
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        const LRESULT code = CallWindowProc(navigation.oldDirListProc, list, message, wParam, lParam);
        const bool enter = key && key->message == WM_KEYDOWN && key->wParam == static_cast<WPARAM>(VK_RETURN);
        return enter ? code | DLGC_WANTALLKEYS : code;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        HWND parent(static_cast<std::uint32_t>(GetWindowWord(list, GWW_HWNDPARENT)));
        const bool selected = SendMessage(list, LB_GETCURSEL, 0, 0) != LB_ERR;
        if (parent && SelectDrawnEntry(list)) {
            if (!selected) OnDirListNotify(parent, LBN_SELCHANGE);
            PostMessage(parent, WM_COMMAND, IDC_DIRS, MAKELPARAM(LOWORD(list.id), LBN_DBLCLK));
        }
        return 0;
    }
    return CallWindowProc(navigation.oldDirListProc, list, message, wParam, lParam);
}

void OnDirListNotify(HWND window, WORD code) {
    if (code == LBN_SELCHANGE) {
        std::string entry;
        if (DlgDirSelect(window, entry, IDC_DIRS)) ComposeDirPath(entry);
    } else if (code == LBN_DBLCLK) {
        ChangeDirectory(window);
    }
}

bool ComposeDirPath(std::string_view entry) {
    std::optional<std::string> path = ComposeEntryPath(shell.curDir, entry);
    if (!path) {
        // Too long for a path: refused with a beep, and nothing is pending,
        // so a commit cannot act on an older selection.
        navigation.workPath.clear();
        MessageBeep(0);
        return false;
    }
    navigation.workPath = std::move(*path);
    return true;
}

int ChangeDirectory(HWND window) {
    // Nothing selected since the last change: nothing to commit.
    if (navigation.workPath.empty()) return 0;
    if (navigation.workPath.back() != '/') navigation.workPath += '/';
    std::string saved = shell.curDir;
    shell.curDir = navigation.workPath;
    std::string dirs = navigation.workPath;
    if (!DlgDirList(window, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes)) {
        shell.curDir = std::move(saved);
        return 0;
    }
    std::string files = shell.curDir + "*.*";
    DlgDirList(window, files, IDC_FILES, 0, 0);
    navigation.workPath.clear();
    return 1;
}

void OnDrop(HWND window, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path dropped(path);
    const bool folder = std::filesystem::is_directory(dropped, ec);
    const bool file = !folder && std::filesystem::is_regular_file(dropped, ec);
    if (!folder && !file) {
        MessageBeep(0);
        return;
    }
    navigation.workPath = folder ? dropped.string() : dropped.parent_path().string();
    if (navigation.workPath.empty() || !ChangeDirectory(window)) {
        navigation.workPath.clear();
        MessageBeep(0);
        return;
    }
    if (file) ChooseStartKeyFile(window, dropped.filename().string());
}

int FindExactEntry(HWND dialog, int listId, std::string_view text) {
    auto count = SendDlgItemMessage(dialog, listId, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string entry;
        SendDlgItemMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(entry));
        if (entry == text) return static_cast<int>(i);
    }
    return -1;
}

std::string SelectedEntry(HWND dialog, int listId) {
    std::string entry;
    LRESULT sel = SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0);
    if (sel >= 0) SendDlgItemMessage(dialog, listId, LB_GETTEXT, static_cast<WPARAM>(sel), OutArg(entry));
    return entry;
}

namespace {

std::vector<std::string> SelectedFiles(HWND window) {
    std::vector<std::string> names;
    auto count = SendDlgItemMessage(window, IDC_FILES, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendDlgItemMessage(window, IDC_FILES, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        std::string name;
        SendDlgItemMessage(window, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(name));
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

void RelistDirectory(HWND window) {
    std::vector<std::string> picked = SelectedFiles(window);
    LRESULT top = SendDlgItemMessage(window, IDC_FILES, LB_GETTOPINDEX, 0, 0);
    std::string pending = SelectedEntry(window, IDC_DIRS);
    std::string dirs = shell.curDir;
    if (!DlgDirList(window, dirs, IDC_DIRS, IDC_CURDIR, kDirListAttributes)) {
        MessageBeep(0);  // the directory is gone or unreadable: the lists stay as they were
        return;
    }
    std::string files = shell.curDir + "*.*";
    DlgDirList(window, files, IDC_FILES, 0, 0);
    for (const std::string& name : picked) {
        int i = FindExactEntry(window, IDC_FILES, name);
        if (i >= 0) SendDlgItemMessage(window, IDC_FILES, LB_SETSEL, 1, i);
    }
    SendDlgItemMessage(window, IDC_FILES, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    if (pending.empty()) return;
    int i = FindExactEntry(window, IDC_DIRS, pending);
    if (i >= 0) {
        SendDlgItemMessage(window, IDC_DIRS, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    } else {
        navigation.workPath.clear();  // the pending directory is gone
    }
}

}  // namespace brivox
