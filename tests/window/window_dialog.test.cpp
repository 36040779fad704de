// SPDX-License-Identifier: MIT
// The dialog keyboard: TAB and Shift+TAB over tab stops, arrows within a
// group, Enter, Esc and Alt+letter.
#include "window/window.h"

#include "window/window_fixture.h"

namespace brivox::test {
namespace {

using Dialog = WindowTest;

// TAB order is the order of kTestItems, and opening the dialog puts the focus on ID_EDIT because
// RecordingProc returns 1 for WM_INITDIALOG. The static has no WS_TABSTOP and ID_SKIP is disabled,
// so neither may appear among the visited ids.
TEST_F(Dialog, TabVisitsTabStopsInTemplateOrderSkippingDisabledOnes) {
    HWND dlg = OpenTestDialog();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, ID_EDIT));  // WM_INITDIALOG answered 1
    std::vector<int> visited;
    // Seven presses for seven enabled tab stops: six reach the other controls and the seventh
    // wraps from ID_COMBO back to ID_EDIT.
    for (int i = 0; i < 7; ++i) {
        driver::PressKey(VK_TAB);
        driver::PumpMessages();
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(visited, (std::vector<int>{ID_APPLY, ID_FLAG, IDOK, IDCANCEL, ID_LIST, ID_COMBO, ID_EDIT}));
    driver::PressKey(VK_TAB, MOD_SHIFT);
    driver::PumpMessages();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), ID_COMBO);
    // Moving the focus alone must not send a WM_COMMAND that the recorder would see.
    EXPECT_TRUE(commands.empty());
}

TEST_F(Dialog, ArrowsMoveWithinTheGroup) {
    HWND dlg = OpenTestDialog();
    // IDOK carries WS_GROUP, IDCANCEL does not, and ID_LIST starts the next group, so the arrows
    // have just these two buttons to move between.
    SetFocus(GetDlgItem(dlg, IDOK));
    driver::PressKey(VK_RIGHT);
    driver::PumpMessages();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    driver::PressKey(VK_DOWN);  // wraps inside the group, never into the list
    driver::PumpMessages();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
}

TEST_F(Dialog, EnterGoesToTheFocusedButtonElseTheDefaultElseOk) {
    struct Case {
        const char* what;
        int focus;
        int defaultButton;  // 0: none
        int expected;
    };
    for (const Case& c : {Case{"focused push button", ID_APPLY, IDCANCEL, ID_APPLY},
                          Case{"default push button", ID_EDIT, IDCANCEL, IDCANCEL},
                          Case{"no default: OK", ID_EDIT, 0, IDOK},
                          Case{"check box focused: OK", ID_FLAG, 0, IDOK}}) {
        // Runs the fixture's setup again for each row. It resets the window system and empties the
        // recorder, so a default button set by the previous row is gone and the count of 1 below
        // holds.
        SetUp();
        HWND dlg = OpenTestDialog();
        // No button in the template has BS_DEFPUSHBUTTON, so a row with 0 really runs without a
        // default.
        if (c.defaultButton) SendDlgItemMessage(dlg, c.defaultButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, 0);
        SetFocus(GetDlgItem(dlg, c.focus));
        driver::PressKey(VK_RETURN);
        driver::PumpMessages();
        // Stops here when nothing was recorded, since the next line indexes the first element.
        ASSERT_EQ(commands.size(), 1u) << c.what;
        EXPECT_EQ(commands[0], std::make_pair(c.expected, 0)) << c.what;
    }
}

TEST_F(Dialog, EscGivesIdTwoUnlessCancelIsDisabled) {
    HWND dlg = OpenTestDialog();
    driver::PressKey(VK_ESCAPE);
    driver::PumpMessages();
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
    // RecordingProc records the command without ending the dialog, so the same window can take a
    // second Esc. With Cancel disabled, the count must stay at the 1 left by the first.
    EnableWindow(GetDlgItem(dlg, IDCANCEL), 0);
    driver::PressKey(VK_ESCAPE);
    driver::PumpMessages();
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(Dialog, AltLetterActsOnTheControlThatCarriesIt) {
    HWND dlg = OpenTestDialog();
    SetFocus(GetDlgItem(dlg, IDOK));
    driver::PressKey('A', MOD_ALT);  // push button: clicked
    driver::PumpMessages();
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{ID_APPLY, BN_CLICKED}}));
    driver::PressKey('N', MOD_ALT);  // static text: the next control that takes the focus
    driver::PumpMessages();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, ID_EDIT));
    driver::PressKey('F', MOD_ALT);  // automatic check box: focused and toggled
    driver::PumpMessages();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, ID_FLAG));
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_FLAG), BST_CHECKED);
    // Drops what the earlier letters recorded, so that the next comparison sees only the two
    // presses below.
    commands.clear();
    driver::PressKey('S', MOD_ALT);  // disabled: nothing
    driver::PressKey('A');           // a plain letter on a button acts as its mnemonic
    driver::PumpMessages();
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{ID_APPLY, BN_CLICKED}}));
    // The '&' is not shown; its letter is marked.
    std::string shown;
    // Rows are joined with a newline so that a match cannot run from the end of one row into the
    // next.
    for (const std::string& l : driver::WindowLines(dlg)) shown += l + "\n";
    EXPECT_NE(shown.find("Name"), std::string::npos);
    EXPECT_EQ(shown.find('&'), std::string::npos);
}

TEST_F(Dialog, SystemMenuCloseAndAltF4GiveCancel) {
    HWND dlg = OpenTestDialog();
    HMENU menu = GetSystemMenu(dlg, 0);
    ASSERT_TRUE(menu);
    // The deletions below go by position, so the item count is settled first.
    ASSERT_EQ(GetMenuItemCount(menu), 9);
    // The higher position goes first. Deleting 2 first would move Maximize from 4 to 3, and
    // position 4 would then be a separator.
    DeleteMenu(menu, 4, MF_BYPOSITION);  // Maximize
    DeleteMenu(menu, 2, MF_BYPOSITION);  // Size
    std::vector<std::string> items;
    // Separators read back as empty strings, which is why the expected list has two of them.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) items.push_back(GetMenuItemText(menu, i));
    EXPECT_EQ(items, (std::vector<std::string>{"&Restore", "&Move", "Mi&nimize", "", "&Close  Alt+F4", "",
                                               "S&witch To..."}));
    driver::PressKey(VK_F4, MOD_ALT);
    driver::PumpMessages();
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
    driver::PressKey(VK_SPACE, MOD_ALT);  // opens the menu on its first usable item, Close
    driver::PumpMessages();
    EXPECT_TRUE(driver::ScreenContains("Close  Alt+F4"));
    // Enter on Close sends the same cancel command as Alt+F4. The first one is still in the
    // recorder, hence the total of 2, and the menu must be gone from the screen.
    driver::PressKey(VK_RETURN);
    driver::PumpMessages();
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_FALSE(driver::ScreenContains("Close  Alt+F4"));
}

}  // namespace
}  // namespace brivox::test
