// SPDX-License-Identifier: MIT
// The progress dialog points a terminal's cursor, which screen readers
// follow, at the line that just changed; a key gives it back to the focus.
#include <gtest/gtest.h>

#include "headless/driver.h"
#include "resources/resources.h"
#include "run/run.h"
#include "window/window.h"

namespace brivox::test {
namespace {

TEST(ProgressCursor, RestsOnTheFileOrDirectoryJustStartedUntilAKey) {
    driver::ResetWindowSystem();
    InstallResources();
    HWND dlg = CreateDialog(0, IDD_PROGRESS, HWND{}, GENVERDLGPROC);
    ASSERT_TRUE(dlg);
    ShowWindow(dlg, SW_SHOW);
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    auto cursorOn = [&](int id) {
        driver::ScreenLines();  // painted
        const MemoryScreen& screen = driver::GetMemoryScreen();
        const Rect at = driver::ScreenRect(GetDlgItem(dlg, id));
        return screen.CursorVisible() && screen.CursorX() == at.x && screen.CursorY() == at.y;
    };
    EXPECT_FALSE(cursorOn(IDC_CURFILE));
    SendMessage(dlg, GVM_FILE, 0, TextArg("photo.jpg"));
    EXPECT_TRUE(cursorOn(IDC_CURFILE));
    SendMessage(dlg, GVM_DIRECTORY, 0, TextArg("/data/"));
    EXPECT_TRUE(cursorOn(IDC_CURDIR));
    driver::PressKey(VK_TAB);
    driver::PumpMessages();
    EXPECT_FALSE(cursorOn(IDC_CURDIR));
    DestroyWindow(dlg);
    driver::ResetWindowSystem();
}

}  // namespace
}  // namespace brivox::test
