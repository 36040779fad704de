// SPDX-License-Identifier: MIT
// Directory listings in list boxes: the subdirectories or the files of one
// directory, and the entry selected in such a list.
#include <dirent.h>
#include <sys/stat.h>

#include "os/files.h"
#include "window/window_internal.h"

namespace brivox {

namespace {

// Item data that marks a directory entry, so that a file whose name is
// written in brackets is never taken for a directory.
constexpr LPARAM kDirectoryEntry = 1;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CanList(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    ::closedir(d);
    return true;
}

// Splits the path into a full directory (ending in '/') and a pattern.
bool ResolveListing(const std::string& path, std::string& dir, std::string& pattern) {
    const std::string& base = wnd::Sys().listingDir;
    pattern = "*.*";
    std::string head;
    if (path.empty()) {
        head = base;
    } else if (path.back() == '/') {
        head = path;
    } else {
        std::size_t slash = path.rfind('/');
        std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
        head = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string asDir = (head.empty() || head[0] != '/') ? base + head + last : head + last;
        if (!HasWildcard(last) && last != "." && IsDirectory(asDir)) {
            head += last + "/";
        } else {
            pattern = last;
        }
    }
    Result<std::string> full = FullPath(head.empty() ? std::string_view(".") : std::string_view(head), base);
    if (!full) return false;
    dir = *full;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return true;
}

}  // namespace

int DlgDirList(HWND dlg, std::string& path, int listId, int staticId, UINT attrs) {
    std::string dir, pattern;
    if (!ResolveListing(path, dir, pattern) || !CanList(dir)) return 0;
    // A directory of a hundred thousand files makes these lists megabytes
    // long: the entries are made once, sized from the search, which is let
    // go before the list box takes them over.
    std::vector<wnd::ListEntry> entries;
    if (attrs & DDL_DIRECTORY) {
        FindRecord rec;
        for (int r = FindFirst(dir + "*.*", FA_DIREC, rec); r == 0; r = FindNext(rec)) {
            if (!(rec.attrib & FA_DIREC) || rec.name == ".") continue;
            entries.push_back(wnd::ListEntry{"[" + rec.name + "]", kDirectoryEntry});
        }
    }
    if (!(attrs & DDL_EXCLUSIVE) || !(attrs & DDL_DIRECTORY)) {
        FindRecord rec;
        int r = FindFirst(dir + pattern, 0, rec);
        entries.reserve(entries.size() + rec.entries.size());
        for (; r == 0; r = FindNext(rec)) entries.push_back(wnd::ListEntry{std::move(rec.name), 0});
    }
    if (HWND list = listId ? GetDlgItem(dlg, listId) : HWND{}) wnd::ListBoxFill(list, std::move(entries));
    if (staticId) SetDlgItemText(dlg, staticId, dir);
    wnd::Sys().listingDir = dir;
    return 1;
}

BOOL DlgDirSelect(HWND dlg, std::string& out, int listId) {
    out.clear();
    HWND list = GetDlgItem(dlg, listId);
    if (!list) return 0;
    LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (sel < 0) return 0;
    std::string text;
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(sel), OutArg(text));
    if (SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0) == kDirectoryEntry && text.size() >= 2 &&
        text.front() == '[' && text.back() == ']') {
        out = text.substr(1, text.size() - 2);
        return 1;
    }
    out = text;
    return 0;
}

std::string GetListingDirectory() { return wnd::Sys().listingDir; }

}  // namespace brivox
