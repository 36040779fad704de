// SPDX-License-Identifier: MIT
// A small dialog for the window layer's tests, and a procedure that records
// the commands it receives.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "headless/driver.h"
#include "window/window.h"

namespace brivox::test {

inline constexpr int kTestDialog = 900;
inline constexpr int kSmallDialog = 901;
// These stay clear of IDOK and IDCANCEL, which share the dialog, and of the ids 50 to 53 that the
// directory tests add.
inline constexpr int ID_EDIT = 10, ID_APPLY = 11, ID_SKIP = 12, ID_FLAG = 13, ID_LIST = 14, ID_COMBO = 15;

inline constexpr DWORD V = WS_VISIBLE;
// The order matters: it is the TAB order, and each WS_GROUP starts a group that runs to the next
// one, such as OK with Cancel. "&Name" must stay right before ID_EDIT, since Alt+N goes to the
// control after it.
inline constexpr std::array kTestItems = {
    DialogItemTemplate{-1, WC_STATIC, "&Name", 4, 6, 24, 8, V},
    DialogItemTemplate{ID_EDIT, WC_EDIT, "", 30, 4, 60, 12, V | WS_BORDER | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{ID_APPLY, WC_BUTTON, "&Apply", 100, 4, 40, 12, V | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{ID_SKIP, WC_BUTTON, "&Skip", 100, 20, 40, 12, V | WS_TABSTOP | WS_DISABLED},
    DialogItemTemplate{ID_FLAG, WC_BUTTON, "&Flag", 4, 24, 60, 12, V | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDOK, WC_BUTTON, "OK", 20, 84, 40, 12, V | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "Cancel", 70, 84, 40, 12, V | WS_TABSTOP},
    DialogItemTemplate{ID_LIST, WC_LISTBOX, "", 4, 40, 60, 32, V | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
    DialogItemTemplate{ID_COMBO, WC_COMBOBOX, "", 80, 40, 60, 40, V | CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP},
};
inline constexpr DialogTemplate kTestTemplate{kTestDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                              0, 0, 150, 100, "Test", "", "", 0, kTestItems};
inline constexpr std::array kSmallItems = {
    DialogItemTemplate{IDCANCEL, WC_BUTTON, "Close", 10, 10, 40, 12, V | WS_TABSTOP | WS_GROUP},
};
// Without WS_VISIBLE, a dialog made by CreateDialog stays hidden until ShowWindow.
inline constexpr DialogTemplate kSmallTemplate{kSmallDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 60,
                                               30, "Small", "", "", 0, kSmallItems};

// Commands received, as (id, notification code).
inline std::vector<std::pair<int, int>> commands;

// Returns 1 at WM_INITDIALOG so that the dialog places the focus itself. It never ends the dialog,
// so a test can send several commands to one window.
inline BOOL RecordingProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return 1;
    if (msg == WM_COMMAND) {
        // The id is the whole of wParam and the notification code is the high word of lParam.
        commands.emplace_back(static_cast<int>(wParam), HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 1;
    }
    return 0;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver::ResetWindowSystem();
        RegisterDialogTemplate(kTestTemplate);
        RegisterDialogTemplate(kSmallTemplate);
        // The recorder is a global of this header and would otherwise carry commands from one test
        // into the next.
        commands.clear();
    }
    void TearDown() override { driver::ResetWindowSystem(); }
    HWND OpenTestDialog() {
        HWND dlg = CreateDialog(0, kTestDialog, HWND{}, RecordingProc);
        // An ASSERT here would not compile, because it returns without a value. A failed creation
        // is therefore reported and the null handle is still returned.
        EXPECT_TRUE(dlg);
        return dlg;
    }
};

}  // namespace brivox::test
