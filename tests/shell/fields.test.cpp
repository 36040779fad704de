// SPDX-License-Identifier: MIT
// The file selection functions that read the main window's fields and search and
// select in its Files list, driven through the headless window system.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "patterns/patterns.h"
#include "headless/driver.h"
#include "window/window.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox {
namespace {

// A stand-in for the main window: the two fields and the Files list, with
// the Files list's styles.
constexpr int kTestDialog = 990;
constexpr std::array kTestItems = {
    DialogItemTemplate{IDC_INCLUDE, WC_EDIT, "", 4, 2, 60, 12, WS_VISIBLE | ES_AUTOHSCROLL},
    DialogItemTemplate{IDC_EXCLUDE, WC_EDIT, "", 4, 16, 60, 12, WS_VISIBLE | ES_AUTOHSCROLL},
    DialogItemTemplate{IDC_FILES, WC_LISTBOX, "", 4, 30, 60, 80, WS_VISIBLE | LBS_SORT | LBS_MULTIPLESEL},
};
constexpr DialogTemplate kTest{kTestDialog, WS_POPUP, 0, 0, 120, 120, "Test", "", "System", 10, kTestItems};

BOOL TestDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class PatternFieldsTest : public testing::Test {
protected:
    void SetUp() override {
        driver::ResetWindowSystem();
        RegisterDialogTemplate(kTest);
        window = CreateDialog(0, kTestDialog, HWND{}, TestDlgProc);
        ASSERT_TRUE(window);
        IncludeList().fill(std::nullopt);
        ExcludeList().fill(std::nullopt);
        shell = ShellState{};
    }
    void TearDown() override {
        DestroyWindow(window);
        IncludeList().fill(std::nullopt);
        ExcludeList().fill(std::nullopt);
        shell = ShellState{};
    }

    void FillFiles(const std::vector<std::string>& names, const std::set<std::string>& selected) {
        SendDlgItemMessage(window, IDC_FILES, LB_RESETCONTENT, 0, 0);
        for (const auto& name : names) SendDlgItemMessage(window, IDC_FILES, LB_ADDSTRING, 0, TextArg(name.c_str()));
        for (const auto& name : selected) SetSelected(name, 1);
    }
    void SetSelected(const std::string& name, int flag) {
        LRESULT count = SendDlgItemMessage(window, IDC_FILES, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::string text;
            SendDlgItemMessage(window, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(text));
            if (text == name) SendDlgItemMessage(window, IDC_FILES, LB_SETSEL, static_cast<WPARAM>(flag), i);
        }
    }
    std::set<std::string> SelectedFiles() {
        std::set<std::string> selected;
        LRESULT count = SendDlgItemMessage(window, IDC_FILES, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            if (SendDlgItemMessage(window, IDC_FILES, LB_GETSEL, static_cast<WPARAM>(i), 0) == 0) continue;
            std::string text;
            SendDlgItemMessage(window, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(text));
            selected.insert(text);
        }
        return selected;
    }
    // The preparation that the main window makes at Generate.
    void Prepare(const std::string& include, const std::string& exclude) {
        SetDlgItemText(window, IDC_INCLUDE, include);
        SetDlgItemText(window, IDC_EXCLUDE, exclude);
        PreparePatternFields(window);
    }

    HWND window;
};

TEST_F(PatternFieldsTest, PlainNamesSelectAndDeselectFilesEntries) {
    const std::vector<std::string> files = {"read.me", "readme.txt", "zeta"};
    const struct {
        std::string include, exclude;
        std::set<std::string> before, after;
        bool includeEmpty;
    } cases[] = {
        // The first entry that begins with the name, without regard to case.
        {"READ", "", {}, {"read.me"}, true},
        {"readme.txt", "", {}, {"readme.txt"}, true},
        {"*.ME zeta", "", {}, {"zeta"}, false},
        {"nosuch", "", {"zeta"}, {"zeta"}, true},
        // Exclude deselects, also what the user or the Include field selected.
        {"", "README.TXT", {"readme.txt", "zeta"}, {"zeta"}, true},
        {"readme.txt", "readme.txt", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("include '" + c.include + "' exclude '" + c.exclude + "'");
        FillFiles(files, c.before);
        Prepare(c.include, c.exclude);
        EXPECT_EQ(SelectedFiles(), c.after);
        EXPECT_EQ(IsPatternListEmpty(IncludeList()), c.includeEmpty);
    }
}

TEST_F(PatternFieldsTest, FieldsBecomeListsAndAMissingFieldEmptiesItsList) {
    FillFiles({}, {});
    Prepare("a*.txt *.txt", "*.exe");
    EXPECT_EQ(IncludeList()[0], "*.TXT");
    EXPECT_FALSE(IncludeList()[1]);
    EXPECT_EQ(ExcludeList()[0], "*.EXE");
    PreparePatternFields(HWND{});
    EXPECT_TRUE(IsPatternListEmpty(IncludeList()));
    EXPECT_TRUE(IsPatternListEmpty(ExcludeList()));
}

TEST_F(PatternFieldsTest, FilesSelectionDecidesInTheTopDirectoryOnly) {
    FillFiles({"A.TXT", "B.TXT", "DATA.TXT", "data.txt", "KEYS.KEY"}, {"A.TXT", "data.txt", "KEYS.KEY"});
    Prepare("", "*.*");
    FilesList list;
    const LRESULT count = SendDlgItemMessage(window, IDC_FILES, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        ListedFile entry;
        SendDlgItemMessage(window, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(entry.name));
        entry.selected = SendDlgItemMessage(window, IDC_FILES, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
        list.push_back(entry);
    }
    const struct {
        bool topDirectory;
        std::string name;
        int expected;
    } cases[] = {
        // Selected files take part despite the exclude pattern, the key file too.
        {true, "A.TXT", 1},
        {true, "KEYS.KEY", 1},
        {true, "B.TXT", 0},
        // Names that differ only in case are different files.
        {true, "data.txt", 1},
        {true, "DATA.TXT", 0},
        // A name the list does not hold goes by the first entry that begins with it.
        {true, "KEYS", 1},
        {true, "data.t", 0},
        // Below the top directory the Files list is not consulted.
        {false, "A.TXT", 0},
        {false, "data.txt", 0},
    };
    // The index a run builds once decides as the list itself does.
    const FilesListOf view(list);
    const FilesListIndex index(view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.topDirectory ? " in the top directory" : " in a subdirectory"));
        EXPECT_EQ(IsFileSelected(c.topDirectory ? &list : nullptr, c.name, IncludeList(), ExcludeList()), c.expected);
        EXPECT_EQ(IsFileSelected(c.topDirectory ? &index : nullptr, c.name, IncludeList(), ExcludeList()), c.expected);
    }
}

}  // namespace
}  // namespace brivox
