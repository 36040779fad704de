// SPDX-License-Identifier: MIT
// The parts of the file selection that talk to the main window: reading the
// Include and Exclude fields into the pattern lists and selecting Files
// entries by plain names.
#include <string>

#include "patterns/patterns.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {

namespace {

std::string FieldText(HWND window, int fieldId) {
    HWND field = GetDlgItem(window, fieldId);
    return field ? GetWindowText(field) : std::string();
}

}  // namespace

void PreparePatternFields(HWND window) {
    PatternFields fields = PreparePatternFields(
        FieldText(window, IDC_INCLUDE), FieldText(window, IDC_EXCLUDE),
        [&](const std::string& name) { SelectListName(window, name, 1); },
        [&](const std::string& name) { SelectListName(window, name, 0); });
    IncludeList() = std::move(fields.include);
    ExcludeList() = std::move(fields.exclude);
}

void SelectListName(HWND window, std::string_view name, int flag) {
    LRESULT index = SendDlgItemMessage(window, IDC_FILES, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                       TextArg(std::string(name).c_str()));
    if (index == LB_ERR) return;
    SendDlgItemMessage(window, IDC_FILES, LB_SETSEL, static_cast<WPARAM>(flag), index);
}

}  // namespace brivox
