// SPDX-License-Identifier: MIT
// List boxes, combo boxes, edit fields and buttons, driven by their messages
// and by keyboard and mouse.
#include <random>

#include "os/text.h"
#include "window/device.h"
#include "window/screen.h"
#include "window/window.h"
#include "window/window_fixture.h"

namespace brivox::test {
namespace {

using Controls = WindowTest;

HWND MakeList(DWORD style, std::initializer_list<const char*> items) {
    HWND list = CreateWindow(WC_LISTBOX, "", WS_POPUP | WS_VISIBLE | style, 0, 0, 20, 5, HWND{}, 0, 0);
    for (const char* s : items) SendMessage(list, LB_ADDSTRING, 0, TextArg(s));
    return list;
}

HWND MakeCombo(std::initializer_list<const char*> items) {
    HWND combo = CreateWindow(WC_COMBOBOX, "", WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 20, 6, HWND{}, 0, 0);
    for (const char* s : items) SendMessage(combo, CB_ADDSTRING, 0, TextArg(s));
    return combo;
}

std::vector<std::string> Entries(HWND list) {
    std::vector<std::string> out;
    auto n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::string s;
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(s));
        out.push_back(s);
    }
    return out;
}

TEST_F(Controls, FindStringGivesTheFirstEntryInListOrderThatBeginsWithTheText) {
    struct Case {
        long start;
        const char* text;
        LRESULT expected;
    };
    const Case cases[] = {
        {-1, "READ", 0},          // prefix, case ignored: read.me comes first
        {-1, "readme", 1},        //
        {-1, "ALP", 2},           //
        {-1, "alpha.txt.", -1},   // longer than every entry
        {-1, "x", -1},            // not found
        {-1, "", 0},              // the empty text begins every entry
        {0, "read", 1},           // after the start entry...
        {1, "read", 0},           // ...wrapping round
        {-1, "\xC3\xA4", 3},      // non-ASCII bytes compare exactly
        {-1, "\xC3\x84", -1},     // and are not folded
    };
    HWND list = MakeList(0, {"read.me", "readme.txt", "Alpha.txt", "\xC3\xA4rger"});
    HWND combo = MakeCombo({"read.me", "readme.txt", "Alpha.txt", "\xC3\xA4rger"});
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(c.start), TextArg(c.text)), c.expected) << c.text;
        EXPECT_EQ(SendMessage(combo, CB_FINDSTRING, static_cast<WPARAM>(c.start), TextArg(c.text)), c.expected) << c.text;
    }
    HWND empty = MakeList(0, {});
    HWND emptyCombo = MakeCombo({});
    EXPECT_EQ(SendMessage(empty, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("")), LB_ERR);
    EXPECT_EQ(SendMessage(emptyCombo, CB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("a")), CB_ERR);
}

// A sorted list finds by binary search; it must answer exactly as a scan in
// list order would, for every start, also after an insertion out of order.
TEST_F(Controls, FindStringInASortedListAnswersAsAScanInListOrder) {
    std::mt19937 random(7);
    const std::string letters = "aAbB.1";
    auto randomText = [&](std::size_t maxLength) {
        std::string text(random() % (maxLength + 1), ' ');
        for (char& c : text) c = letters[random() % letters.size()];
        return text;
    };
    HWND list = MakeList(LBS_SORT, {});
    for (int i = 0; i < 300; ++i) SendMessage(list, LB_ADDSTRING, 0, TextArg(randomText(5).c_str()));
    auto scan = [](const std::vector<std::string>& entries, long start, const std::string& prefix) -> LRESULT {
        const long n = static_cast<long>(entries.size());
        const long first = start < 0 || start >= n ? 0 : start + 1;
        for (long k = 0; k < n; ++k)
            if (StartsWithNoCase(entries[static_cast<std::size_t>((first + k) % n)], prefix)) return (first + k) % n;
        return LB_ERR;
    };
    auto compareWithScan = [&] {
        const std::vector<std::string> entries = Entries(list);
        for (int i = 0; i < 400; ++i) {
            const std::string prefix = randomText(3);
            const long start = static_cast<long>(random() % (entries.size() + 2)) - 1;
            ASSERT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(start), TextArg(prefix.c_str())),
                      scan(entries, start, prefix))
                << "prefix '" << prefix << "' after " << start;
        }
    };
    compareWithScan();
    SendMessage(list, LB_INSERTSTRING, 0, TextArg("bbbb"));  // out of order at the top
    compareWithScan();
}

TEST_F(Controls, SortedListsIgnoreAsciiCaseAndBreakTiesInByteOrder) {
    HWND list = MakeList(LBS_SORT, {"b", "ab", "B", "_x", "a", "A", "\xC3\x84", "Ab"});
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A", "a", "Ab", "ab", "B", "b", "_x", "\xC3\x84"}));
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, TextArg("aB")), 3);  // the index it went to
}

TEST_F(Controls, DirectoryEntriesSortByTheNamesInTheirBrackets) {
    HWND list = MakeList(LBS_SORT, {"[fdinfo]", "[apt-transport-https]", "[FD]", "[..]", "[apt]", "[Apt.d]"});
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"[..]", "[apt]", "[apt-transport-https]", "[Apt.d]", "[FD]",
                                                       "[fdinfo]"}));
    // Out of text order, the list is searched entry by entry, with the
    // same answers.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("[apt-")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("[apt]")), 1);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), TextArg("[fdi")), 5);
}

TEST_F(Controls, TypedLettersFindNamesInsideBrackets) {
    HWND list = MakeList(LBS_SORT, {"[..]", "[apt]", "[fd]", "[fdinfo]", "[photos]"});
    SetFocus(list);
    struct Case {
        const char* typed;
        LRESULT selected;
    };
    // From the current entry on, wrapping round; "." and "[" match as text.
    for (Case c : {Case{"f", 2}, Case{"f", 3}, Case{"F", 2}, Case{"a", 1}, Case{".", 0}, Case{"[", 1}, Case{"z", 1}}) {
        driver::TypeText(c.typed);
        driver::PumpMessages();
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), c.selected) << c.typed;
    }
}

// The entry that a focused list draws as current is the one that keys move
// from, also while nothing is current yet (just after the list was filled,
// or scrolled): then the first entry shown.
TEST_F(Controls, KeysMoveFromTheEntryDrawnAsCurrent) {
    struct Case {
        const char* what;
        DWORD style;
        int top;  // scrolled to, nothing current
        int key;
        int drawnBefore;
        std::vector<int> selected;  // afterwards (the current entry, or the ticked ones)
    };
    const Case cases[] = {
        {"Down from the first", 0, 0, VK_DOWN, 0, {1}},
        {"Up from the first", 0, 0, VK_UP, 0, {0}},
        {"Down after scrolling", 0, 3, VK_DOWN, 3, {4}},
        {"Up after scrolling", 0, 3, VK_UP, 3, {2}},
        {"Page Down", 0, 3, VK_NEXT, 3, {7}},
        {"Page Up", 0, 3, VK_PRIOR, 3, {0}},
        {"End", 0, 3, VK_END, 3, {9}},
        {"Space ticks the entry drawn", LBS_MULTIPLESEL, 3, VK_SPACE, 3, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver::ResetWindowSystem();
        HWND list = MakeList(c.style, {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"});
        SetFocus(list);
        SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(c.top), 0);
        const std::vector<std::string> before = driver::ScreenLines();
        const int cursorRow = driver::GetMemoryScreen().CursorY();
        EXPECT_EQ(before.at(static_cast<std::size_t>(cursorRow)).substr(0, 2), "e" + std::to_string(c.drawnBefore));
        EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX, 0, 0), c.drawnBefore);

        driver::PressKey(c.key);
        driver::PumpMessages();
        std::vector<int> selected;
        for (int i = 0; i < 10; ++i)
            if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) selected.push_back(i);
        EXPECT_EQ(selected, c.selected);
    }
    // A multiple-selection list moves its mark without ticking.
    HWND files = MakeList(LBS_MULTIPLESEL, {"a", "b", "c"});
    SetFocus(files);
    driver::PressKey(VK_DOWN);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(files, LB_GETCARETINDEX, 0, 0), 1);
    EXPECT_EQ(SendMessage(MakeList(0, {}), LB_GETCARETINDEX, 0, 0), LB_ERR);
}

TEST_F(Controls, CutTextEndsInAMarkAndPathsKeepTheirEnd) {
    struct Case {
        const char* text;
        int width;
        CutAt where;
        bool utf8;
        const char* shown;
    };
    const Case cases[] = {
        {"report.txt", 10, CutAt::End, true, "report.txt"},                        // fits
        {"report-2024.txt", 10, CutAt::End, true, "report-20\xE2\x80\xA6"},       // report-20…
        {"report-2024.txt", 10, CutAt::End, false, "report-..."},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 3, CutAt::End, true, "\xC3\xA4\xC3\xA4\xE2\x80\xA6"},  // by characters
        {"/home/ann/photos/2024/", 15, CutAt::Start, true, "\xE2\x80\xA6/photos/2024/"},
        {"/home/ann/photos/2024/", 16, CutAt::Start, false, ".../photos/2024/"},
        {"/home/ann/a-long-name/", 10, CutAt::Start, true, "\xE2\x80\xA6ong-name/"},  // no '/' near: the last columns
        {"abc", 1, CutAt::End, true, "\xE2\x80\xA6"},
        {"abc", 2, CutAt::End, false, ".."},
        {"abc", 0, CutAt::End, true, ""},
        // Wide characters take two columns and are never split: one that
        // would take a column too many is left out whole.
        {"写真フォルダ", 7, CutAt::End, true, "写真フ\xE2\x80\xA6"},
        {"写真フォルダ", 8, CutAt::End, true, "写真フ\xE2\x80\xA6"},
        {"写真フォルダ", 6, CutAt::Start, true, "\xE2\x80\xA6ルダ"},
        {"📷📷📷", 5, CutAt::End, false, "📷..."},
        {"📷📷📷", 4, CutAt::End, false, "..."},
        {"写真フォルダ", 12, CutAt::End, true, "写真フォルダ"},
        // A combining mark takes none and stays with its character.
        {"e\u0301e\u0301e\u0301e\u0301", 4, CutAt::End, true, "e\u0301e\u0301e\u0301e\u0301"},
        {"e\u0301e\u0301e\u0301e\u0301", 3, CutAt::End, true, "e\u0301e\u0301\xE2\x80\xA6"},
        {"xe\u0301yz", 3, CutAt::Start, true, "\xE2\x80\xA6yz"},
    };
    for (const Case& c : cases) {
        driver::GetMemoryScreen().SetShowsUtf8(c.utf8);
        EXPECT_EQ(FitText(c.text, c.width, c.where), c.shown) << c.text << " in " << c.width;
    }
}

TEST(CellColumns, TextTakesTheColumnsATerminalGivesIt) {
    const std::pair<const char*, int> cases[] = {
        {"abc", 3},   {"写真", 4},   {"📷.jpg", 6},  {"e\u0301", 1},  {"\u00E4", 1},
        {"한국어", 6}, {"a\tb", 3},   {"", 0},
    };
    for (const auto& [text, columns] : cases) EXPECT_EQ(TextColumns(text), columns) << text;
    // A character that would turn the text round is shown as a sign, as a
    // control is, and a title gets neither.
    EXPECT_EQ(TextColumns("gpj\u202Eexe"), 7);
    EXPECT_EQ(InertText("photo\u202Egpj.exe\n\u0085\u2066x\u00E9"), "photo?gpj.exe???x\u00E9");
    EXPECT_EQ(MnemonicTextColumns("&写真"), 4);
}

// The painter keeps a wide character whole: it is drawn only where both its
// columns fit, a cell written over either half blanks the other, and a
// combining mark rides on its character.
TEST(CellColumns, ThePainterNeverLeavesHalfACharacter) {
    CellGrid grid(6, 1);
    Painter p(grid, Rect{0, 0, 6, 1}, 0, 0);
    EXPECT_EQ(p.Text(0, 0, "a写b", CellRole::Window), 4);
    EXPECT_EQ(grid.RowText(0), "a写b  ");
    EXPECT_EQ(grid.At(2, 0).ch, kWideTail);

    p.Put(2, 0, U'x', CellRole::Window);  // over the second half of 写
    EXPECT_EQ(grid.RowText(0), "a xb  ");
    EXPECT_EQ(p.Text(0, 0, "真真", CellRole::Window, 3), 2);  // the second one would need a fourth column
    EXPECT_EQ(grid.RowText(0), "真xb  ");
    p.Put(0, 0, U'y', CellRole::Window);  // over the first half of 真
    EXPECT_EQ(grid.RowText(0), "y xb  ");

    // Only three columns of a wider window are on the grid: 写 would
    // straddle its edge, so the column inside is blank.
    CellGrid narrow(3, 1);
    Painter clipped = Painter(narrow, Rect{0, 0, 3, 1}, 0, 0).Sub(0, 0, 6, 1);
    EXPECT_EQ(clipped.Text(0, 0, "ab写", CellRole::Window), 4);
    EXPECT_EQ(narrow.RowText(0), "ab ");

    CellGrid steering(6, 1);
    Painter(steering, Rect{0, 0, 6, 1}, 0, 0).Text(0, 0, "a\u202Eb\u0085c\u200F", CellRole::Window);
    EXPECT_EQ(steering.RowText(0), "a\u00B7b\u00B7c\u00B7");
    EXPECT_EQ(steering.At(0, 0).mark, 0u);

    CellGrid marks(3, 1);
    Painter(marks, Rect{0, 0, 3, 1}, 0, 0).Text(0, 0, "e\u0301\u0302x", CellRole::Window);
    EXPECT_EQ(marks.At(0, 0).mark, U'\u0301');  // one mark is kept
    EXPECT_EQ(marks.RowText(0), "e\u0301x ");
}

TEST_F(Controls, ListsAndTextsShowWhereTheyCutANameOrAPath) {
    HWND dirs = MakeList(LBS_SORT, {"[apt-transport-https]", "[a-long-file-name.txt"});
    HWND path = CreateWindow(WC_STATIC, "/home/ann/photos/2024/", WS_POPUP | WS_VISIBLE | SS_PATHELLIPSIS,
                             30, 0, 15, 1, HWND{}, 0, 0);
    HWND label = CreateWindow(WC_STATIC, "&Directories", WS_POPUP | WS_VISIBLE, 30, 2, 6, 1, HWND{}, 0, 0);
    ASSERT_TRUE(dirs && path && label);
    std::vector<std::string> lines = driver::ScreenLines();
    // 20 columns; a directory entry keeps its closing bracket.
    EXPECT_EQ(lines[0].substr(0, lines[0].find("  ")), "[a-long-file-name.t\xE2\x80\xA6");
    EXPECT_EQ(lines[1].substr(0, lines[1].find("  ")), "[apt-transport-htt\xE2\x80\xA6]");
    EXPECT_NE(lines[0].find("\xE2\x80\xA6/photos/2024/"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("Direc\xE2\x80\xA6"), std::string::npos) << lines[2];
}

TEST_F(Controls, MultipleSelection) {
    HWND list = MakeList(LBS_MULTIPLESEL | LBS_NOTIFY, {"a", "b", "c", "d"});
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
    SendMessage(list, LB_SETSEL, 1, -1);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 4);
    SendMessage(list, LB_SETSEL, 0, 2);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_GETSEL, 2, 0), 0);
    EXPECT_NE(SendMessage(list, LB_GETSEL, 3, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_GETSEL, 9, 0), LB_ERR);
    SendMessage(list, LB_SETSEL, 0, -1);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
    // Clicks and the space bar toggle entries.
    driver::ClickListEntry(list, 1);
    driver::PumpMessages();
    driver::PressKey(VK_DOWN);
    driver::PressKey(VK_SPACE);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_NE(SendMessage(list, LB_GETSEL, 2, 0), 0);
    driver::ClickListEntry(list, 1);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1);
    // A single-selection list has no selection count.
    HWND single = MakeList(0, {"a"});
    EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(Controls, SingleSelectionNotifiesItsParent) {
    HWND dlg = OpenTestDialog();
    HWND list = GetDlgItem(dlg, ID_LIST);
    for (const char* s : {"one", "two", "three", "four", "five", "six"}) SendMessage(list, LB_ADDSTRING, 0, TextArg(s));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    driver::ClickListEntry(list, 1);
    driver::DoubleClickListEntry(list, 5);  // below the visible rows: scrolled to first
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{
                            {ID_LIST, LBN_SELCHANGE}, {ID_LIST, LBN_SELCHANGE}, {ID_LIST, LBN_DBLCLK}}));
    commands.clear();
    driver::PressKey(VK_UP);
    driver::PressKey('T');  // the next entry that begins with the letter
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(commands.size(), 2u);
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(driver::ScreenContains("▲"));  // more entries than rows: a scroll indicator
}

TEST_F(Controls, ComboBoxDropsDownItsList) {
    HWND dlg = OpenTestDialog();
    HWND combo = GetDlgItem(dlg, ID_COMBO);
    for (const char* s : {"Checksum 8", "CRC-16", "CRC-16 Reverse"}) SendMessage(combo, CB_ADDSTRING, 0, TextArg(s));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    driver::PressKey(VK_DOWN, MOD_ALT);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_TRUE(driver::ScreenContains("CRC-16 Reverse"));
    driver::PressKey(VK_DOWN);
    driver::PressKey(VK_DOWN);
    driver::PressKey(VK_RETURN);  // taken by the open list, not by the dialog
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetWindowText(combo), "CRC-16 Reverse");
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{ID_COMBO, CBN_SELCHANGE}}));
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    std::string text;
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 1, OutArg(text)), 6);
    EXPECT_EQ(text, "CRC-16");
    // By mouse: a click drops the list down, a click on an entry takes it.
    Rect box = driver::ScreenRect(combo);
    driver::Click(combo);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    driver::ClickAt(box.x + 2, box.y + 2);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(Controls, EditKeepsItsLimitSelectionAndScroll) {
    HWND dlg = OpenTestDialog();
    HWND edit = GetDlgItem(dlg, ID_EDIT);
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    int beeps = driver::GetMemoryScreen().Beeps();
    driver::TypeText("abcdefg");
    driver::PumpMessages();
    EXPECT_EQ(GetWindowText(edit), "abcde");
    EXPECT_EQ(driver::GetMemoryScreen().Beeps(), beeps + 2);
    driver::PressKey(VK_LEFT);
    driver::PressKey(VK_BACK);
    driver::PressKey(VK_HOME);
    driver::PressKey(VK_DELETE);
    driver::PumpMessages();
    EXPECT_EQ(GetWindowText(edit), "bce");
    SendMessage(edit, EM_SETSEL, 0, 32767);  // all
    driver::TypeText("\xC3\xA9t\xC3\xA9");  // typing replaces the selection; UTF-8 kept whole
    driver::PressKey(VK_BACK);
    driver::PumpMessages();
    EXPECT_EQ(GetWindowText(edit), "\xC3\xA9t");
    std::string cut;
    EXPECT_EQ(GetWindowText(edit, cut, 2), 0);  // never half a character
    EXPECT_EQ(GetWindowText(edit, cut, 4), 3);

    SendMessage(edit, EM_LIMITTEXT, 300, 0);
    std::string longText(40, 'x');
    longText += "TAIL";
    SetWindowText(edit, longText);
    SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    driver::PressKey(VK_END);
    driver::PumpMessages();
    // Scrolled so that the caret, after the last character, is in the last cell.
    EXPECT_EQ(driver::WindowLines(edit).at(0), std::string(15, 'x') + "TAIL");
    EXPECT_EQ(GetWindowTextLength(edit), 44);
}

// Where the display has a clipboard (a desktop) Ctrl+C copies the
// selection, Ctrl+X cuts it and Ctrl+V pastes the clipboard's first line
// without control characters; where it has none (a terminal) these keys do
// nothing.
TEST_F(Controls, EditCutsCopiesAndPastesWhereTheDisplayHasAClipboard) {
    HWND dlg = OpenTestDialog();
    HWND edit = GetDlgItem(dlg, ID_EDIT);
    auto press = [](int vk, unsigned mods = MOD_CTRL) {
        driver::PressKey(vk, mods);
        driver::PumpMessages();
    };
    SetWindowText(edit, "alpha beta");
    SendMessage(edit, EM_SETSEL, 6, 10);
    for (int vk : {'C', 'X', 'V'}) press(vk);
    EXPECT_EQ(GetWindowText(edit), "alpha beta");

    driver::GetMemoryScreen().SetHasClipboard(true);
    Clipboard& clipboard = *driver::GetMemoryScreen().GetClipboard();
    press('C');
    EXPECT_EQ(clipboard.Text(), "beta");
    EXPECT_EQ(GetWindowText(edit), "alpha beta");
    press('X');
    EXPECT_EQ(GetWindowText(edit), "alpha ");
    press(VK_HOME, 0);
    press('V');
    EXPECT_EQ(GetWindowText(edit), "betaalpha ");
    press('C');  // nothing selected: the clipboard keeps its text
    EXPECT_EQ(clipboard.Text(), "beta");

    clipboard.SetText("one\ttwo\r\nthree");
    press('A');
    press('V');
    EXPECT_EQ(GetWindowText(edit), "onetwo");
    SendMessage(edit, EM_LIMITTEXT, 8, 0);
    clipboard.SetText("123");
    const int beeps = driver::GetMemoryScreen().Beeps();
    press('V');  // past the limit: refused whole
    EXPECT_EQ(GetWindowText(edit), "onetwo");
    EXPECT_EQ(driver::GetMemoryScreen().Beeps(), beeps + 1);
}

// Measures of a display whose units are finer than cells: lines two units
// high, characters three units wide, scroll bars two wide, edits' text and
// lists' entries one unit inside their edge, no frames drawn round windows, a dialog font six
// units wide and sixteen high.
class FineMetrics : public Device {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    int LineHeight() const override { return 2; }
    int ScrollBarWidth() const override { return 2; }
    int TextWidth(std::string_view utf8, unsigned) const override { return 3 * TextColumns(utf8); }
    std::string Fit(std::string_view utf8, int, CutAt) const override { return std::string(utf8); }
    Rect Interior(Rect r, EdgeKind) const override { return Rect{r.x + 1, r.y, r.w - 2, r.h}; }
    Rect CheckBox(Rect area) const override { return area; }
    int FrameWidth() const override { return 0; }
    std::optional<DialogBase> DialogUnits() const override { return DialogBase{6, 16}; }
    void FillRect(Rect, CellRole) override {}
    void DrawEdge(Rect, EdgeKind, unsigned, CellRole) override {}
    int DrawText(int, int, std::string_view, CellRole, int, unsigned) override { return 0; }
    void DrawFocus(Rect) override {}
    void DrawCheck(Rect, bool, CellRole, CellRole, bool) override {}
    void DrawScrollBar(Rect, ScrollInfo, CellRole) override {}
    void DrawArrow(Rect, ArrowKind, CellRole) override {}
    void DrawIcon(Rect, IconKind) override {}
    void DrawProgress(Rect, int, std::string_view) override {}
    void DrawCaret(int, int) override {}
    void DrawSeparator(Rect, CellRole) override {}
    void DrawFrame(Rect, std::string_view, FrameLook) override {}
    std::unique_ptr<Device> Sub(Rect) const override { return std::make_unique<FineMetrics>(); }
};

// Lists, edits and combo boxes find entries and characters in the display's
// units: a click's row is its height over the line height, a click in an
// edit goes to the nearest character boundary, the scroll bar's arrows are
// as high as it is wide and the track pages towards the click from the
// thumb, a combo box closes to 12 dialog units, as high as an edit.
// A name cut to fit its control shows whole on demand: in the title of its
// window while it is the focused entry, and where the pointer rests on it
// (a display of desktop windows reports that), over the cut text, wrapped
// when the screen is narrower; any key or a move off the entry takes it away.
TEST_F(Controls, ACutNameShowsWholeInTheTitleWhileFocusedAndWhereThePointerRests) {
    const std::string iso = "distro-12.5.0-amd64-netinst.iso";
    const std::string huge = "photo-" + std::string(150, 'x') + ".jpg";
    HWND dlg = OpenTestDialog();
    HWND list = GetDlgItem(dlg, ID_LIST);
    for (const std::string& s : {iso, std::string("short.txt"), huge}) SendMessage(list, LB_ADDSTRING, 0, TextArg(s.c_str()));
    HWND combo = GetDlgItem(dlg, ID_COMBO);
    SendMessage(combo, CB_ADDSTRING, 0, TextArg("SHA-512/256 as sha512sum -a"));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    HWND path = CreateWindow(WC_STATIC, "/home/ann/photos/2024/", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, 1, 9, 15,
                             1, dlg, 0, 0);

    SetFocus(list);
    EXPECT_EQ(GetShownTitle(dlg), iso + " \xE2\x80\x94 Test");
    EXPECT_EQ(GetWindowText(dlg), "Test");
    const auto frame = static_cast<std::size_t>(driver::ScreenRect(dlg).y);
    EXPECT_NE(driver::ScreenLines()[frame].find(iso + " \xE2\x80\x94 Test"), std::string::npos) << driver::ScreenText();
    driver::PressKey(VK_DOWN);
    driver::PumpMessages();
    EXPECT_EQ(GetShownTitle(dlg), "Test");  // short.txt shows whole
    driver::PressKey(VK_DOWN);
    driver::PumpMessages();
    EXPECT_EQ(GetShownTitle(dlg), huge + " \xE2\x80\x94 Test");
    const std::string caption = driver::ScreenLines()[frame];  // too long for the caption row: cut with a mark
    EXPECT_NE(caption.find("photo-xxxxxxxxxx"), std::string::npos) << caption;
    EXPECT_NE(caption.find("x\xE2\x80\xA6 "), std::string::npos) << caption;
    SetFocus(combo);
    EXPECT_EQ(GetShownTitle(dlg), "SHA-512/256 as sha512sum -a \xE2\x80\x94 Test");
    driver::GetMemoryScreen().SetShowsUtf8(false);
    EXPECT_EQ(GetShownTitle(dlg), "SHA-512/256 as sha512sum -a - Test");
    driver::GetMemoryScreen().SetShowsUtf8(true);
    SetFocus(GetDlgItem(dlg, ID_EDIT));
    EXPECT_EQ(GetShownTitle(dlg), "Test");

    const Rect rows = driver::ScreenRect(list);
    auto rest = [](int x, int y) {
        InputEvent ev;
        ev.kind = InputKind::Hover;
        ev.x = x;
        ev.y = y;
        InjectInput(ev);
        driver::PumpMessages();
    };
    auto tip = [&] {
        RECT r{};
        std::string text;
        return GetShownTip(dlg, &r, &text) ? text + " @" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                                                 std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top)
                                           : std::string("none");
    };
    const std::string at = std::to_string(rows.x) + "," + std::to_string(rows.y) + " ";
    rest(rows.x + 3, rows.y);
    EXPECT_EQ(tip(), iso + " @" + at + "31x1");
    EXPECT_NE(driver::ScreenLines()[static_cast<std::size_t>(rows.y)].find(iso), std::string::npos) << driver::ScreenText();
    InputEvent move;
    move.kind = InputKind::MouseMove;
    move.x = rows.x + 10;
    move.y = rows.y;
    InjectInput(move);  // along the same entry: the tip stays
    driver::PumpMessages();
    EXPECT_EQ(tip(), iso + " @" + at + "31x1");
    driver::PressKey(VK_TAB);
    driver::PumpMessages();
    EXPECT_EQ(tip(), "none");
    rest(rows.x + 3, rows.y + 1);
    EXPECT_EQ(tip(), "none");  // short.txt is not cut
    rest(rows.x + 3, rows.y + 2);
    EXPECT_EQ(tip(), huge + " @0," + std::to_string(rows.y + 2) + " 80x2");  // 160 columns on an 80-column screen
    move.y = rows.y + 1;
    InjectInput(move);
    driver::PumpMessages();
    EXPECT_EQ(tip(), "none");
    const Rect p = driver::ScreenRect(path);
    rest(p.x + 1, p.y);
    EXPECT_EQ(tip(), "/home/ann/photos/2024/ @" + std::to_string(p.x) + "," + std::to_string(p.y) + " 22x1");
    EnableWindow(dlg, 0);
    driver::ClickAt(0, 23);
    driver::PumpMessages();
    rest(p.x + 1, p.y);
    EXPECT_EQ(tip(), "none");  // a window that takes no input shows none
}

TEST_F(Controls, ClicksFindEntriesAndCharactersInTheDisplaysUnits) {
    FineMetrics fine;
    driver::GetMemoryScreen().SetMetrics(&fine);
    HWND list = CreateWindow(WC_LISTBOX, "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 20, 10, HWND{}, 0, 0);
    for (const char* s : {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"})
        SendMessage(list, LB_ADDSTRING, 0, TextArg(s));
    const struct {
        int x, y;
        LRESULT top, cur;
    } clicks[] = {
        {3, 5, 0, 2},    // the third line: units 4 and 5
        {18, 9, 1, 2},   // the down arrow, two units high: one line on
        {18, 8, 2, 2},   // still the arrow
        {18, 7, 5, 2},   // the track below the thumb (units 3 to 5): a page on, as far as the last entry
        {16, 0, 5, 5},   // left of the scroll bar: an entry again
        {18, 1, 4, 5},   // the up arrow
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        driver::ClickAt(c.x, c.y);
        driver::PumpMessages();
        EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), c.top);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), c.cur);
    }
    DestroyWindow(list);

    HWND edit = CreateWindow(WC_EDIT, "abcdef", WS_POPUP | WS_VISIBLE, 0, 0, 30, 2, HWND{}, 0, 0);
    for (const auto& [x, caret] : {std::pair{8, 2}, {9, 3}, {1, 0}, {29, 6}}) {
        driver::ClickAt(x, 0);  // the text starts one unit in; characters are three wide
        driver::PumpMessages();
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(SendMessage(edit, EM_GETSEL, 0, 0))), caret) << x;
    }
    DestroyWindow(edit);

    // A combo box 34 units high: a closed box of 12 dialog units (24 units)
    // and a list of five lines below it.
    HWND combo = CreateWindow(WC_COMBOBOX, "", WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 20, 34, HWND{}, 0, 0);
    for (const char* s : {"m0", "m1", "m2", "m3", "m4", "m5", "m6"}) SendMessage(combo, CB_ADDSTRING, 0, TextArg(s));
    EXPECT_EQ(driver::ScreenRect(combo), (Rect{0, 0, 20, 24}));
    driver::ClickAt(3, 1);
    driver::PumpMessages();
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    // No room below on this small screen: the list opens over the box,
    // from the screen's top; its fifth line is the last one shown.
    EXPECT_EQ(driver::ScreenRect(combo).y, 0);
    driver::ClickAt(3, 2 * 4 + 1);
    driver::PumpMessages();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
    driver::GetMemoryScreen().SetMetrics(nullptr);
}

// With a dialog font of its own a display gets every control where its
// dialog units put it: four units to the font's width, eight to its height;
// a line of text is never less than a line of the font high.
TEST_F(Controls, DialogsMapTheirUnitsThroughTheDisplaysDialogFont) {
    FineMetrics fine;
    driver::GetMemoryScreen().SetMetrics(&fine);
    HWND dlg = OpenTestDialog();  // 150 x 100 units; the screen is smaller, so it sits at 0, 0
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 225);
    EXPECT_EQ(client.bottom, 200);
    const struct {
        int id;
        Rect expected;
    } items[] = {
        {ID_EDIT, {45, 8, 90, 24}},    // 30, 4, 60 x 12 units
        {ID_APPLY, {150, 8, 60, 24}},  // 100, 4, 40 x 12
        {ID_LIST, {6, 80, 90, 64}},    // 4, 40, 60 x 32
        {ID_COMBO, {120, 80, 90, 24}},  // 80, 40, 60 x 40: closed, 12 units high
    };
    for (const auto& it : items) EXPECT_EQ(driver::ScreenRect(GetDlgItem(dlg, it.id)), it.expected) << it.id;
    EXPECT_EQ(driver::ScreenRect(GetWindow(dlg, GW_CHILD)), (Rect{6, 12, 36, 16}));  // "&Name": 4, 6, 24 x 8
    DestroyWindow(dlg);

    // A font whose line, its deepest stroke included, is taller than eight
    // units: a static's line of text is a whole line high, so that an
    // underscore is not cut off under it.
    struct TallLines : FineMetrics {
        int LineHeight() const override { return 18; }
    } tall;
    driver::GetMemoryScreen().SetMetrics(&tall);
    dlg = OpenTestDialog();
    EXPECT_EQ(driver::ScreenRect(GetWindow(dlg, GW_CHILD)), (Rect{6, 12, 36, 18}));
    driver::GetMemoryScreen().SetMetrics(nullptr);
}

TEST_F(Controls, CheckBoxesPlainAndAutomatic) {
    HWND dlg = OpenTestDialog();
    HWND flag = GetDlgItem(dlg, ID_FLAG);
    driver::Click(flag);
    driver::PumpMessages();
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_FLAG), BST_CHECKED);
    SendMessage(flag, BM_SETSTYLE, BS_CHECKBOX, 0);  // plain: the program toggles it
    driver::Click(flag);
    driver::PumpMessages();
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_FLAG), BST_CHECKED);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{ID_FLAG, BN_CLICKED}, {ID_FLAG, BN_CLICKED}}));
    CheckDlgButton(dlg, ID_FLAG, BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_FLAG), BST_UNCHECKED);
    EnableWindow(flag, 0);
    driver::Click(flag);
    driver::PumpMessages();
    EXPECT_EQ(commands.size(), 2u);
}

}  // namespace
}  // namespace brivox::test
