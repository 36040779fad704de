// SPDX-License-Identifier: MIT
// Start-up, the main window's commands, the message loop, Help and About.
#include <unistd.h>

#include <cstdlib>

#include "shell_fixture.h"

namespace brivox::test {
namespace {

using MainWindowTest = ShellTest;

// The errors file goes into the start-up directory; started at a path (a
// folder or a key file, as a file manager starts the program), into the
// state location instead, never into the folder opened.
TEST_F(MainWindowTest, StartupPathsFollowTheWorkingDirectory) {
    // Only the folders are made; each case then enters one of them, or the root, before the paths
    // are worked out.
    MakeTree(work, {"data/sub/"});
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // The value is copied because setenv and unsetenv may invalidate the pointer that getenv
    // returned. From here on savedState only tells whether the variable was set at all.
    const std::string keptState = savedState ? savedState : "";
    struct Case {
        std::string cwd, curDir;
        bool startedAtPath;
        const char* stateHome;  // nullptr: unset, so ~/.local/state
        std::string errorsPath;
    };
    const std::string home = std::getenv("HOME") ? std::string(std::getenv("HOME")) + "/" : "";
    for (const Case& c : {
             // The root stays "/" and gains no second slash, while the other directories get one
             // appended. XDG_STATE_HOME counts only when started at a path, so the first case
             // ignores /srv/state. In the last case the value is relative and is passed over as if
             // unset: the expected path falls back to .local/state under the home directory.
             Case{"/", "/", false, "/srv/state", "/BRIVOX.ERR"},
             Case{work + "data/sub", work + "data/sub/", false, nullptr, work + "data/sub/BRIVOX.ERR"},
             Case{work + "data/sub", work + "data/sub/", true, "/srv/state", "/srv/state/brivox/BRIVOX.ERR"},
             Case{work + "data", work + "data/", true, "relative/state", home + ".local/state/brivox/BRIVOX.ERR"},
         }) {
        SCOPED_TRACE(c.cwd + (c.startedAtPath ? " (started at a path)" : ""));
        // The working directory, the variable and startedAtPath must all be in place before
        // InitStartupPaths, which derives the four paths checked below from them.
        ASSERT_EQ(::chdir(c.cwd.c_str()), 0);
        if (c.stateHome) ::setenv("XDG_STATE_HOME", c.stateHome, 1);
        else ::unsetenv("XDG_STATE_HOME");
        shell.startedAtPath = c.startedAtPath;
        InitStartupPaths();
        EXPECT_EQ(shell.curDir, c.curDir);
        EXPECT_EQ(shell.errorsPath, c.errorsPath);
        EXPECT_EQ(shell.keyDir, c.curDir);
        EXPECT_EQ(keyDialog.keyDialogDir, c.curDir);
    }
    // The environment belongs to the whole process, so later tests would otherwise see the last
    // case's value. A variable that was unset is removed again, not set to an empty string.
    if (savedState) ::setenv("XDG_STATE_HOME", keptState.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

TEST_F(MainWindowTest, OpensWithItsListsAndControlsInTheirStartState) {
    // The tree must exist before the window opens and lists it. The files are given out of order
    // so that the check on the Files list also shows the sorting.
    MakeTree(work, {"docs/", "lib/", "b.txt", "a.txt"});
    HWND window = OpenMainWindow();

    EXPECT_EQ(ItemText(window, IDC_KEYNAME), "<none>");
    EXPECT_EQ(ItemText(window, IDC_CURDIR), work);
    EXPECT_EQ(ListEntries(window, IDC_FILES), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(ListEntries(window, IDC_DIRS), (std::vector<std::string>{"[..]", "[docs]", "[lib]"}));
    EXPECT_EQ(SendDlgItemMessage(window, IDC_METHOD, CB_GETCOUNT, 0, 0), 32);  // 22 methods, 10 standard
    EXPECT_EQ(SelectedMethod(window), "CRC-32");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_VERIFY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_USEKEYFILE)));
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_SUBDIRS), BST_UNCHECKED);

    // The system menu offers neither Maximize nor Size.
    HMENU menu = GetSystemMenu(window, 0);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        std::string item = GetMenuItemText(menu, i);
        EXPECT_EQ(item.find("Maximize"), std::string::npos) << item;
        EXPECT_EQ(item.find("Size"), std::string::npos) << item;
    }
    // Finding Move also proves that the menu has entries; with an empty menu the loop above would
    // pass without checking anything.
    EXPECT_NE(GetMenuItemText(menu, 1).find("Move"), std::string::npos);
}

TEST_F(MainWindowTest, CheckBoxesKeepTheirFlagsAndVerifyFollowsUseKeyFile) {
    HWND window = OpenMainWindow();
    // A key file choice enables Use Key File; here it is enabled directly.
    EnableWindow(GetDlgItem(window, IDC_USEKEYFILE), 1);
    HWND verify = GetDlgItem(window, IDC_VERIFY);

    // Both flags start false, so the first click must give true and the second false. Verify is
    // enabled exactly while Use Key File is checked.
    for (bool expected : {true, false}) {
        driver::Click(GetDlgItem(window, IDC_USEKEYFILE));
        driver::PumpMessages();
        EXPECT_EQ(shell.useKeyFile, expected);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_USEKEYFILE), expected ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(IsWindowEnabled(verify) != 0, expected);
    }
    for (bool expected : {true, false}) {
        driver::Click(GetDlgItem(window, IDC_SUBDIRS));
        driver::PumpMessages();
        EXPECT_EQ(shell.includeSubdirs, expected);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_SUBDIRS), expected ? BST_CHECKED : BST_UNCHECKED);
    }
    // Only clicks flip a flag: another notification from the box does not.
    SendMessage(window, WM_COMMAND, IDC_SUBDIRS, MAKELPARAM(0, 5));
    // SendMessage returns after the window has handled the command, so no pumping is needed. The
    // two clicks left the flag false, and a wrong flip would show as true.
    EXPECT_FALSE(shell.includeSubdirs);
}

TEST_F(MainWindowTest, ClrEmptiesOnlyItsOwnField) {
    HWND window = OpenMainWindow();
    // Both fields are filled first, so that a button clearing the wrong field, or both, would be
    // noticed.
    SetDlgItemText(window, IDC_INCLUDE, "*.txt");
    SetDlgItemText(window, IDC_EXCLUDE, "*.bak");
    driver::Click(GetDlgItem(window, IDC_CLEARINCLUDE));
    driver::PumpMessages();
    EXPECT_EQ(ItemText(window, IDC_INCLUDE), "");
    EXPECT_EQ(ItemText(window, IDC_EXCLUDE), "*.bak");
    driver::Click(GetDlgItem(window, IDC_CLEAREXCLUDE));
    driver::PumpMessages();
    EXPECT_EQ(ItemText(window, IDC_EXCLUDE), "");
}

TEST_F(MainWindowTest, EscNeverEndsTheProgram) {
    bool survived = false;
    // Steps are queued before BrivoxMain, which does not return until the window is closed. Esc in
    // a dialog customarily arrives as IDCANCEL, which is also the id of the Exit button here, so
    // the two have to be told apart.
    driver::PushIdleStep([] { driver::PressKey(VK_ESCAPE); });
    driver::PushIdleStep([] {
        // Esc again, in another control.
        SetFocus(GetDlgItem(mainWindow.window, IDC_DIRS));
        driver::PressKey(VK_ESCAPE);
    });
    // This last step records that the window outlived both Esc keys, then presses Exit; without
    // that the loop would go on waiting.
    driver::PushIdleStep([&] {
        survived = IsWindowVisible(mainWindow.window) != 0;
        driver::Click(GetDlgItem(mainWindow.window, IDCANCEL));
    });
    EXPECT_EQ(BrivoxMain(), 0);
    EXPECT_TRUE(survived);
}

TEST_F(MainWindowTest, ExitAndCloseEndTheLoopAndDestroyTheWindow) {
    struct Case {
        const char* name;
        std::function<void(HWND)> end;
    };
    const Case cases[] = {
        {"Exit", [](HWND w) { driver::Click(GetDlgItem(w, IDCANCEL)); }},
        {"Close", [](HWND w) { PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND) { driver::PressKey(VK_F4, MOD_ALT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver::ResetWindowSystem();
        HWND seen;
        driver::PushIdleStep([&] {
            // The handle is kept for the check after BrivoxMain returns, when the window itself
            // must be gone.
            seen = mainWindow.window;
            c.end(seen);
        });
        EXPECT_EQ(BrivoxMain(), 0);
        // An unset handle would pass the next check too, so this makes sure the step really ran
        // and saw a window.
        EXPECT_TRUE(seen);
        EXPECT_FALSE(IsWindow(seen));
    }
}

TEST_F(MainWindowTest, HelpShowsTheTextAndIsClosedAtTheEnd) {
    // The text has to be in the help directory before the Help button is pressed.
    WriteFile(helpDir + "BRIVOX.HLP", "HELP FOR THE TEST\nsecond line\n");
    HWND help;
    driver::PushIdleStep([] { driver::Click(GetDlgItem(mainWindow.window, IDC_HELP)); });
    driver::PushIdleStep([&] {
        help = GetActiveWindow();
        EXPECT_NE(help, mainWindow.window);
        EXPECT_TRUE(driver::ScreenContains("HELP FOR THE TEST"));
        EXPECT_TRUE(mainWindow.helpOpened);
        // Help is the active window now, so the exit command is posted straight to the main
        // window. Nothing here closes Help; that must follow from the main window's end.
        PostMessage(mainWindow.window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(BrivoxMain(), 0);
    EXPECT_TRUE(driver::MessageBoxLog().empty());
    EXPECT_FALSE(IsWindow(help));
    EXPECT_FALSE(mainWindow.helpOpened);
}

TEST_F(MainWindowTest, HelpWithoutItsTextSaysSo) {
    // The handler answers the error box at once, so the test needs no step to dismiss it.
    driver::SetMessageBoxHandler([](std::string_view, std::string_view, UINT) { return IDOK; });
    HWND window = OpenMainWindow();
    driver::Click(GetDlgItem(window, IDC_HELP));
    driver::PumpMessages();
    EXPECT_EQ(driver::MessageBoxLog(), (std::vector<std::string>{"Error: Cannot access help!"}));
    EXPECT_FALSE(mainWindow.helpOpened);
    // Closing the main window when Help never opened must leave the flag false as well.
    DestroyWindow(window);
    EXPECT_FALSE(mainWindow.helpOpened);
}

TEST_F(MainWindowTest, AboutShowsItsLinesUntilOk) {
    HWND window = OpenMainWindow();
    bool shown = false;
    // The step is queued before the click because it is what closes the box. Its findings go into
    // shown, which stays false if the step never runs.
    driver::PushIdleStep([&] {
        HWND about = GetActiveWindow();
        shown = GetWindowText(about) == "About" && driver::ScreenContains("Cyclical Redundancy Code") &&
                driver::ScreenContains("Generator for Windows");
        driver::Click(GetDlgItem(about, IDCANCEL));
    });
    driver::Click(GetDlgItem(window, IDC_ABOUT));
    driver::PumpMessages();
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetActiveWindow(), window);
}

}  // namespace
}  // namespace brivox::test
