// SPDX-License-Identifier: MIT
// Directory listings in list boxes, the selection read back from them, and
// the help window.
#include <filesystem>
#include <fstream>

#include "window/window.h"
#include "window/window_fixture.h"

namespace brivox::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory tree and three extra controls on the test dialog: a sorted list
// (50), an unsorted list (51) and a label (52). Tests pass these ids to DlgDirList and read the
// lists back with Entries.
class DirList : public WindowTest {
protected:
    void SetUp() override {
        // Must come first: it resets the window system and registers the template that
        // OpenTestDialog needs.
        WindowTest::SetUp();
        root = fs::temp_directory_path() / ("brivox-dirlist-" + std::to_string(::getpid()));
        // Clears leftovers of an earlier run that had the same process id; a missing directory is
        // not an error here.
        fs::remove_all(root);
        // The dot names must stay out of the listings, and the mixed case tells a byte-order
        // listing from one sorted with case ignored.
        for (const char* d : {"sub", "Other", ".hidden"}) fs::create_directories(root / d);
        for (const char* f : {"a.txt", "B.key", "c.key", "[x]", ".dot"}) std::ofstream(root / f) << "x";
        // The closing '/' makes the path name a directory, and it is the form the label is
        // expected to show.
        dir = root.string() + "/";
        dlg = OpenTestDialog();
        sorted = CreateWindow(WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_SORT, 0, 0, 10, 3, dlg, 50, 0);
        unsorted = CreateWindow(WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 3, dlg, 51, 0);
        // SS_NOPREFIX keeps an '&' in a path from being taken as a mnemonic mark.
        label = CreateWindow(WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 10, 1, dlg, 52, 0);
    }
    void TearDown() override {
        fs::remove_all(root);
        WindowTest::TearDown();
    }
    // Reads a list box through messages alone, in display order, so it shows what the control
    // holds and not what a test put in. An empty list gives an empty vector.
    std::vector<std::string> Entries(int id) {
        std::vector<std::string> out;
        auto n = SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            std::string s;
            SendDlgItemMessage(dlg, id, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(s));
            out.push_back(s);
        }
        return out;
    }
    fs::path root;
    std::string dir;
    HWND dlg, sorted, unsorted, label;
};

// DDL_EXCLUSIVE leaves ordinary files out, so a listing with this mask holds directories and
// drives only.
constexpr UINT kDirs = DDL_DIRECTORY | DDL_EXCLUSIVE | DDL_DRIVES;

TEST_F(DirList, ListsSubdirectoriesOrFilesAndNamesTheDirectory) {
    std::string path = dir;
    ASSERT_NE(DlgDirList(dlg, path, 50, 52, kDirs), 0);
    EXPECT_EQ(Entries(50), (std::vector<std::string>{"[..]", "[Other]", "[sub]"}));
    EXPECT_EQ(GetWindowText(label), dir);
    path = dir + "*.*";
    // A label id of 0 means no label is updated. The pattern "*.*" also matches "[x]", which has
    // no dot, but not ".dot".
    ASSERT_NE(DlgDirList(dlg, path, 51, 0, 0), 0);
    // The search order is byte order: 'B' (0x42), '[' (0x5B), 'a' (0x61), 'c' (0x63).
    EXPECT_EQ(Entries(51), (std::vector<std::string>{"B.key", "[x]", "a.txt", "c.key"}));  // search order
    ASSERT_NE(DlgDirList(dlg, path, 50, 0, 0), 0);
    // With case ignored B.key falls between a.txt and c.key. '[' comes after the letters, as it
    // does when they are compared in upper case: 'C' is 0x43 and '[' is 0x5B.
    EXPECT_EQ(Entries(50), (std::vector<std::string>{"a.txt", "B.key", "c.key", "[x]"}));  // sorted
    // The match ignores case too: "*.KEY" finds both .key files.
    path = "*.KEY";  // a bare pattern lists the directory listed last
    ASSERT_NE(DlgDirList(dlg, path, 51, 0, 0), 0);
    EXPECT_EQ(Entries(51), (std::vector<std::string>{"B.key", "c.key"}));
    path = dir + "sub";  // a directory named without its '/'
    ASSERT_NE(DlgDirList(dlg, path, 50, 52, kDirs), 0);
    EXPECT_EQ(Entries(50), (std::vector<std::string>{"[..]"}));
    EXPECT_EQ(GetWindowText(label), dir + "sub/");
    // The root has no parent, so no "[..]" entry may be offered.
    path = "/";
    ASSERT_NE(DlgDirList(dlg, path, 50, 0, kDirs), 0);
    EXPECT_EQ(SendMessage(sorted, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("[..]")), LB_ERR);
}

// A listing of many names in a sorted list comes out in the order that
// adding them one by one gives, case ignored and ties in byte order.
TEST_F(DirList, ALongListingSortsAsNamesAddedOneByOne) {
    const fs::path many = root / "many";
    fs::create_directories(many);
    const std::string letters = "aAbBzZ_1";
    for (int i = 0; i < 500; ++i) {
        std::string name;
        // Writes i in base 8 with the eight letters, at least two characters long, shifting the
        // choice by position. i = 0 gives "aA" and i = 15 gives "Aa"; both get the suffix 0, so
        // "aA0" and "Aa0" tie when case is ignored. As 7 is odd, different digits give different
        // letters at a position, and the 500 names stay distinct.
        for (int n = i; name.size() < 2 || n > 0; n /= static_cast<int>(letters.size()))
            name += letters[static_cast<std::size_t>(n * 7 + static_cast<int>(name.size())) % letters.size()];
        std::ofstream(many / (name + std::to_string(i % 3))) << "x";
    }
    std::string path = many.string() + "/*.*";
    ASSERT_NE(DlgDirList(dlg, path, 50, 0, 0), 0);
    HWND oneByOne = CreateWindow(WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_SORT, 0, 0, 10, 3, dlg, 53, 0);
    // The iterator's order is unspecified, so the names go in unsorted and LBS_SORT has to place
    // each one.
    for (const auto& entry : fs::directory_iterator(many))
        SendMessage(oneByOne, LB_ADDSTRING, 0, TextArg(entry.path().filename().c_str()));
    const std::vector<std::string> filled = Entries(50);
    EXPECT_EQ(filled.size(), static_cast<std::size_t>(SendMessage(oneByOne, LB_GETCOUNT, 0, 0)));
    EXPECT_EQ(filled, Entries(53));
}

TEST_F(DirList, AFailedListingChangesNothing) {
    std::string path = dir;
    ASSERT_NE(DlgDirList(dlg, path, 50, 52, kDirs), 0);
    // Three ways to fail: a name that does not exist, a regular file used as a directory, and a
    // descriptor that is not open. After each one the list and the label must still show the good
    // listing above.
    for (std::string bad : {dir + "missing/", dir + "a.txt/", std::string("/proc/self/fd/999999/")}) {
        EXPECT_EQ(DlgDirList(dlg, bad, 50, 52, kDirs), 0) << bad;
        EXPECT_EQ(Entries(50), (std::vector<std::string>{"[..]", "[Other]", "[sub]"}));
        EXPECT_EQ(GetWindowText(label), dir);
    }
    // The remembered directory survives as well, so a later bare pattern would still list dir.
    EXPECT_EQ(GetListingDirectory(), dir);
}

TEST_F(DirList, SelectGivesTheEntryWithoutBracketsAndTellsDirectoriesFromFiles) {
    std::string path = dir;
    DlgDirList(dlg, path, 51, 0, DDL_DIRECTORY);  // directories and files together
    std::string out = "old";
    // 0 is also the answer for a file, so the emptied string is what shows that nothing was
    // selected.
    EXPECT_EQ(DlgDirSelect(dlg, out, 51), 0);  // nothing selected
    EXPECT_EQ(out, "");
    struct Case {
        const char* entry;
        BOOL isDir;
        const char* text;
    };
    // "[x]" is a file whose real name has brackets. The entry text alone cannot decide, and only a
    // directory loses its brackets.
    for (const Case& c : {Case{"[..]", 1, ".."}, Case{"[sub]", 1, "sub"}, Case{"[x]", 0, "[x]"},
                          Case{"a.txt", 0, "a.txt"}}) {
        auto i = SendMessage(unsorted, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg(c.entry));
        ASSERT_GE(i, 0) << c.entry;
        SendMessage(unsorted, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        EXPECT_EQ(DlgDirSelect(dlg, out, 51), c.isDir) << c.entry;
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(DirList, HelpWindowShowsTheHelpFileAndCloses) {
    ASSERT_NE(WinHelp(dlg, "BRIVOX.HLP", HELP_INDEX, 0), 0);  // the one shipped next to the programs
    EXPECT_TRUE(driver::ScreenContains("Brivox Help"));
    WinHelp(dlg, "BRIVOX.HLP", HELP_QUIT, 0);
    std::ofstream(root / "BRIVOX.HLP") << "Brivox help\r\n";
    {
        // The inner block closes the stream, so all lines are on disk before WinHelp reads the
        // file.
        std::ofstream more(root / "BRIVOX.HLP", std::ios::app);
        for (int i = 1; i <= 60; ++i) more << "line " << i << "\n";
    }
    driver::SetHelpDirectories({dir + "missing/"});
    EXPECT_EQ(WinHelp(dlg, "BRIVOX.HLP", HELP_INDEX, 0), 0);
    // A directory without the file is passed over and the search goes on to the next one.
    driver::SetHelpDirectories({dir + "missing/", dir});
    ASSERT_NE(WinHelp(dlg, "BRIVOX.HLP", HELP_INDEX, 0), 0);
    EXPECT_TRUE(driver::ScreenContains("Brivox help"));
    driver::PressKey(VK_NEXT);
    driver::PumpMessages();
    EXPECT_FALSE(driver::ScreenContains("Brivox help"));
    EXPECT_TRUE(driver::ScreenContains("line 30"));
    WinHelp(dlg, "BRIVOX.HLP", HELP_QUIT, 0);
    EXPECT_FALSE(driver::ScreenContains("line 30"));
    EXPECT_EQ(GetActiveWindow(), dlg);
}

TEST_F(DirList, OnlyChangedCellsReachTheScreen) {
    // The counter has to be read with nothing left to draw, or the repaint below would raise it.
    driver::ScreenText();
    long before = driver::GetMemoryScreen().CellsWritten();
    RepaintScreen();
    EXPECT_EQ(driver::GetMemoryScreen().CellsWritten(), before);
    SetWindowText(label, "ab");
    RepaintScreen();
    // The label was empty and is 10 cells wide. Only the cells of 'a' and 'b' differ, so the count
    // rises by 2 and not by 10.
    EXPECT_EQ(driver::GetMemoryScreen().CellsWritten(), before + 2);
}

}  // namespace
}  // namespace brivox::test
