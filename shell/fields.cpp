// SPDX-License-Identifier: MIT
// The parts of the file selection that talk to the main window: reading the
// Include and Exclude fields into the pattern lists and selecting Files
// entries by plain names.
#include <string>

#include "patterns/patterns.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {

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
    LRESULT index = SendDlgItemMessage(window, IDC_FILES, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                       TextArg(std::string(name).c_str()));
    if (index == LB_ERR) return;
    SendDlgItemMessage(window, IDC_FILES, LB_SETSEL, static_cast<WPARAM>(flag), index);
}

}  // namespace brivox
