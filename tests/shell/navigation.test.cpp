// SPDX-License-Identifier: MIT
// Moving the main window between directories with its Directories list.
#include <filesystem>

#include "shell_fixture.h"

namespace brivox::test {
namespace {

class NavigationTest : public ShellTest {
protected:
    // The base set-up comes first because work is used right after it, and the tree is made before
    // the window so that the first lists already show it.
    void SetUp() override {
        ShellTest::SetUp();
        MakeTree(work, {"alpha/inner/", "alpha/a.txt", "beta/", "top.txt"});
        window = OpenMainWindow();
        dirs = GetDlgItem(window, IDC_DIRS);
    }

    // What the window shows of its directory.
    struct View {
        // curDir is the program's state and shown is the text on screen; both are kept so that a
        // change to just one of them is noticed.
        std::string curDir, shown;
        std::vector<std::string> files, dirs;
        friend bool operator==(const View&, const View&) = default;
    };
    View Look() const {
        return {shell.curDir, ItemText(window, IDC_CURDIR), ListEntries(window, IDC_FILES),
                ListEntries(window, IDC_DIRS)};
    }

    // Takes the entry as the list displays it, brackets included, and leaves its path pending
    // without committing it.
    void SelectDir(const std::string& entry) {
        driver::ClickListEntry(dirs, ListIndex(window, IDC_DIRS, entry));
        driver::PumpMessages();
    }

    HWND window, dirs;
};

TEST_F(NavigationTest, SelectingComposesAndDoubleClickCommits) {
    View before = Look();
    SelectDir("[alpha]");
    EXPECT_EQ(navigation.workPath, work + "alpha/");
    EXPECT_EQ(Look(), before);  // a selection alone moves nowhere

    driver::DoubleClickListEntry(dirs, ListIndex(window, IDC_DIRS, "[alpha]"));
    driver::PumpMessages();
    View after = Look();
    EXPECT_EQ(after.curDir, work + "alpha/");
    EXPECT_EQ(after.shown, work + "alpha/");
    EXPECT_EQ(after.files, (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(after.dirs, (std::vector<std::string>{"[..]", "[inner]"}));
    // The old selection must not carry over, since its index would now mean an entry of the new
    // directory.
    EXPECT_EQ(SendMessage(dirs, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(NavigationTest, F5KeepsThePendingDirectoryOnlyWhileItExists) {
    SelectDir("[beta]");
    driver::PressKey(VK_F5);
    driver::PumpMessages();
    EXPECT_EQ(navigation.workPath, work + "beta/");
    EXPECT_EQ(SendMessage(dirs, LB_GETCURSEL, 0, 0), ListIndex(window, IDC_DIRS, "[beta]"));

    // [beta] was at index 2, after [..] and [alpha]. With beta gone and gamma added, index 2 is
    // [gamma], so restoring the selection by position would pick the wrong directory.
    std::filesystem::remove(work + "beta");
    MakeTree(work, {"gamma/"});
    driver::PressKey(VK_F5);
    driver::PumpMessages();
    EXPECT_EQ(ListEntries(window, IDC_DIRS), (std::vector<std::string>{"[..]", "[alpha]", "[gamma]"}));
    EXPECT_TRUE(navigation.workPath.empty());
    EXPECT_EQ(ChangeDirectory(window), 0);  // nothing pending: nowhere to go
    EXPECT_EQ(shell.curDir, work);
}

TEST_F(NavigationTest, EnterOnTheParentEntryMovesUp) {
    SelectDir("[alpha]");
    // Returns 1 for a move made and 0 when nothing changes; the path comes from the selection just
    // before.
    ASSERT_EQ(ChangeDirectory(window), 1);

    SetFocus(dirs);
    SelectDir("[..]");
    driver::PressKey(VK_RETURN);
    driver::PumpMessages();
    EXPECT_EQ(shell.curDir, work);
    EXPECT_EQ(ListEntries(window, IDC_FILES), (std::vector<std::string>{"top.txt"}));
}

// Right after a change of directory nothing is selected, and the list
// draws its first entry, [..], as current: Down goes on from there to the
// first subdirectory, and Enter takes the entry drawn.
TEST_F(NavigationTest, KeysAfterAChangeStartFromTheEntryDrawnAsCurrent) {
    // With a second subdirectory the list reads [..], [inner], [more], so one Down from the top
    // reaches [inner] and two reach [more].
    MakeTree(work, {"alpha/more/"});
    struct Case {
        std::vector<int> keys;
        std::string to;
    };
    const Case cases[] = {
        {{VK_DOWN, VK_RETURN}, "alpha/inner/"},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, "alpha/more/"},
        {{VK_RETURN}, ""},  // [..]
        {{VK_DOWN, VK_UP, VK_RETURN}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to + " after " + std::to_string(c.keys.size()) + " keys");
        // The previous case may have ended in another directory, so the way back to work is set as
        // the pending path directly, without a selection.
        navigation.workPath = work;
        ASSERT_EQ(ChangeDirectory(window), 1);
        driver::DoubleClickListEntry(dirs, ListIndex(window, IDC_DIRS, "[alpha]"));
        driver::PumpMessages();
        ASSERT_EQ(shell.curDir, work + "alpha/");
        // The keys below go to the control with the focus, so the list must have kept it through
        // the change of directory.
        ASSERT_EQ(GetFocus(), dirs);
        for (int key : c.keys) driver::PressKey(key);
        driver::PumpMessages();
        EXPECT_EQ(shell.curDir, work + c.to);
        EXPECT_EQ(ItemText(window, IDC_CURDIR), work + c.to);
    }
}

// The release of an Enter pressed in a dialog that closes on it reaches the
// Directories list, which has the focus again: it moves nowhere.
TEST_F(NavigationTest, EnterThatClosedADialogMovesNowhere) {
    // Leaves beta pending, so a stray Enter reaching the list would have somewhere to go and the
    // move would show.
    SelectDir("[beta]");
    const View before = Look();
    driver::PushIdleStep([] { driver::PressKey(VK_RETURN); });
    ShowAbout(window);
    driver::PumpMessages();
    EXPECT_EQ(GetFocus(), dirs);
    EXPECT_EQ(Look(), before);
}

TEST_F(NavigationTest, ArrowKeysAloneChangeNothing) {
    View before = Look();
    SetFocus(dirs);
    driver::PressKey(VK_DOWN);
    driver::PressKey(VK_DOWN);
    driver::PumpMessages();
    // The arrows do move the selection and so compose a path; it is only the commit that is
    // missing.
    EXPECT_FALSE(navigation.workPath.empty());
    EXPECT_EQ(Look(), before);
}

TEST_F(NavigationTest, EnterInAnotherControlChangesNoDirectory) {
    // A path is pending here too, so it is the focus on another control that must keep Enter from
    // committing it.
    SelectDir("[beta]");
    View before = Look();
    SetFocus(GetDlgItem(window, IDC_INCLUDE));
    driver::PressKey(VK_RETURN);
    driver::PumpMessages();
    EXPECT_EQ(Look(), before);
}

TEST_F(NavigationTest, ADirectoryThatCannotBeListedLeavesEverythingAsItWas) {
    SelectDir("[beta]");
    // Removed after the selection, so the list still shows [beta] and the failure comes only at
    // the commit.
    std::filesystem::remove(work + "beta");
    View before = Look();
    EXPECT_EQ(ChangeDirectory(window), 0);
    EXPECT_EQ(Look(), before);

    // The next selection composes afresh from the unchanged directory.
    SelectDir("[alpha]");
    EXPECT_EQ(navigation.workPath, work + "alpha/");
}

TEST_F(NavigationTest, ACommitWithNothingSelectedDoesNothing) {
    View before = Look();
    // Sends the double-click notification by itself, since a simulated double-click would also
    // select an entry.
    SendMessage(window, WM_COMMAND, IDC_DIRS, MAKELPARAM(LOWORD(dirs.id), LBN_DBLCLK));
    EXPECT_EQ(Look(), before);

    // Nor does a second commit after a change: it needs a new selection.
    SelectDir("[alpha]");
    ASSERT_EQ(ChangeDirectory(window), 1);
    View moved = Look();
    // The first commit used up the pending path. Were it kept, this call would report another
    // move.
    EXPECT_EQ(ChangeDirectory(window), 0);
    EXPECT_EQ(Look(), moved);
}

TEST(ComposeEntryPath, JoinsNamesAndStepsUp) {
    struct Case {
        std::string dir, entry;
        std::optional<std::string> path;
    };
    // 4002 bytes long. A name of 92 and the closing slash make 4095, the longest path accepted; a
    // name of 93 makes 4096 and gives no path.
    const std::string longDir = "/" + std::string(4000, 'd') + "/";
    const Case cases[] = {
        {"/data/", "sub", "/data/sub/"},
        {"/data", "sub", "/data/sub/"},
        {"/", "sub", "/sub/"},
        {"/data/sub/", "..", "/data/"},
        {"/data/", "..", "/"},
        {"/", "..", "/"},
        {"/data/", "sub/", "/data/sub/"},
        {"/data/", "/", "/"},
        {"/data/", "..x", "/data/..x/"},  // only ".." itself is the parent
        {longDir, std::string(92, 'n'), longDir + std::string(92, 'n') + "/"},  // 4095 bytes
        {longDir, std::string(93, 'n'), std::nullopt},                        // one more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.substr(0, 20) + " + " + c.entry.substr(0, 20));
        EXPECT_EQ(ComposeEntryPath(c.dir, c.entry), c.path);
    }
}

TEST_F(NavigationTest, APathTooLongIsRefusedAndNothingIsPending) {
    // Puts a valid path in workPath first, so the refusal must clear it and not merely leave it
    // unset.
    SelectDir("[alpha]");
    // 4092 bytes; "longname" and a slash would bring it to 4101, over the limit of 4095.
    shell.curDir = "/" + std::string(4090, 'd') + "/";
    EXPECT_FALSE(ComposeDirPath("longname"));
    EXPECT_TRUE(navigation.workPath.empty());
    EXPECT_EQ(ChangeDirectory(window), 0);
}

}  // namespace
}  // namespace brivox::test
