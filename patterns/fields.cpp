// The parts of the pattern selection that talk to the main window: reading
// the Include and Exclude fields and searching and selecting in the Files
// list.
#include "patterns/patterns.h"

#include <string>

#include "resources/resources.h"

namespace brivox {
namespace {

// Index of the first Files entry that begins with `name` (ASCII folded),
// searching after `after` (-1: from the top); LB_ERR when there is none.
LRESULT FindFilesEntry(HWND window, const std::string& name, LRESULT after) {
    return SendDlgItemMessage(window, IDC_FILES, LB_FINDSTRING, static_cast<WPARAM>(after), TextArg(name.c_str()));
}

std::string FilesEntryText(HWND window, LRESULT index) {
    std::string text;
    SendDlgItemMessage(window, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(index), OutArg(text));
    return text;
}

// The Files entry that stands for the found file `name`: the entry that
// equals it byte for byte when there is one (names that differ only in case
// are different files here), else the first entry that begins with it.
LRESULT FilesEntryOf(HWND window, const std::string& name) {
    const LRESULT first = FindFilesEntry(window, name, -1);
    for (LRESULT index = first; index != LB_ERR;) {
        if (FilesEntryText(window, index) == name) return index;
        LRESULT next = FindFilesEntry(window, name, index);
        if (next <= index) break;  // none left below, or the search wrapped
        index = next;
    }
    return first;
}

}  // namespace

void ParsePatternField(HWND window, int fieldId) {
    const bool include = fieldId == IDC_INCLUDE;
    PatternList& list = include ? IncludeList() : ExcludeList();
    list.fill(std::nullopt);
    HWND field = GetDlgItem(window, fieldId);
    if (!field) return;
    ParsePatternText(list, GetWindowText(field),
                     [&](const std::string& name) { SelectListName(window, name, include ? 1 : 0); });
}

void SelectListName(HWND window, std::string_view name, int flag) {
    LRESULT index = FindFilesEntry(window, std::string(name), -1);
    if (index == LB_ERR) return;
    SendDlgItemMessage(window, IDC_FILES, LB_SETSEL, static_cast<WPARAM>(flag), index);
}

int IsFileSelected(HWND window, std::string_view name) {
    bool selected = false;
    if (window) {
        LRESULT index = FilesEntryOf(window, std::string(name));
        selected = index != LB_ERR &&
                   SendDlgItemMessage(window, IDC_FILES, LB_GETSEL, static_cast<WPARAM>(index), 0) != 0;
    }
    return IsNameSelected(name, selected);
}

}  // namespace brivox
