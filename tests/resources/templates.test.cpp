// SPDX-License-Identifier: MIT
// The program's dialog templates, created and drawn in memory: every text of
// a template shows, no two controls share a cell, the tab order is the
// template order and every dialog fits the 80 x 24 screen.
#include <gtest/gtest.h>

#include "engine/methods.h"
#include "headless/driver.h"
#include "window/window.h"
#include "resources/resources.h"

namespace brivox {
namespace {

// Passes every message to the default dialog procedure, so the tests see the templates without the
// program's own handling.
LRESULT MainClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(h, m, w, l); }

class Templates : public ::testing::TestWithParam<int> {
protected:
    // Resources and the window class must be in place before a test body calls CreateDialog. A
    // failed registration is a fatal failure here, and gtest then skips the body.
    void SetUp() override {
        driver::ResetWindowSystem();
        InstallResources();
        WNDCLASS wc;
        wc.lpfnWndProc = MainClassProc;
        wc.lpszClassName = "BrivoxClass";
        ASSERT_NE(RegisterClass(wc), 0);
    }
    void TearDown() override { driver::ResetWindowSystem(); }
};

// Drops every '&', so "E&xit" becomes "Exit", the form in which a label is looked up on the
// screen.
std::string WithoutMarks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

// The mask keeps only the kind bits, so other style bits on a static control don't hide that it is
// a frame. Frames may enclose other controls and are left out of the overlap check.
bool IsFrame(const DialogItemTemplate& it) {
    return it.className == WC_STATIC && (it.style & SS_KINDMASK) == SS_BLACKFRAME;
}

TEST_P(Templates, ShowEveryTextWithoutOverlapInTemplateTabOrder) {
    const DialogTemplate* t = FindDialogTemplate(GetParam());
    ASSERT_NE(t, nullptr);
    // Dialogs other than the main window open over it, as the program opens them.
    HWND owner = GetParam() == IDD_MAIN ? HWND{} : CreateDialog(0, IDD_MAIN, HWND{}, nullptr);
    if (owner) ShowWindow(owner, SW_SHOW);
    HWND dlg = CreateDialog(0, GetParam(), owner, nullptr);
    ASSERT_TRUE(dlg);
    ShowWindow(dlg, SW_SHOW);

    Rect r = driver::ScreenRect(dlg);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    // Right() and Bottom() lie one past the last cell, so 80 still fits: the last column is then
    // 79.
    EXPECT_LE(r.Right(), 80);
    EXPECT_LE(r.Bottom(), 24);

    // Rows are joined with newlines, so a text is found only if it stands whole on one row.
    std::string shown;
    for (const std::string& line : driver::WindowLines(dlg)) shown += line + "\n";
    if (!t->caption.empty()) {
        EXPECT_NE(shown.find(t->caption), std::string::npos) << shown;
    }

    std::vector<HWND> expectedTabOrder;
    std::vector<std::pair<Rect, std::string_view>> placed;
    HWND c = GetWindow(dlg, GW_CHILD);
    // Items and child windows advance in step, which holds only while the children keep the
    // template order.
    for (std::size_t i = 0; i < t->items.size(); ++i, c = GetWindow(c, GW_HWNDNEXT)) {
        const DialogItemTemplate& it = t->items[i];
        ASSERT_TRUE(c);
        EXPECT_EQ(GetDlgCtrlID(c), it.id);
        if (!it.text.empty()) {
            EXPECT_NE(shown.find(WithoutMarks(it.text)), std::string::npos) << it.text << "\n" << shown;
        }
        Rect cr = driver::ScreenRect(c);
        // The area inside the one-cell border: a 40 x 10 dialog at 0,0 leaves columns 1 to 38 and
        // rows 1 to 8.
        Rect client{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
        EXPECT_TRUE(client.Contains(cr.x, cr.y) && client.Contains(cr.Right() - 1, cr.Bottom() - 1))
            << "control " << i << " leaves the dialog";
        if ((it.style & WS_TABSTOP) && !(it.style & WS_DISABLED) && (it.style & WS_VISIBLE))
            expectedTabOrder.push_back(c);
        if (!IsFrame(it) && (it.style & WS_VISIBLE)) {
            // Comparing with the controls placed so far is enough to test each pair once.
            for (const auto& [other, text] : placed)
                EXPECT_FALSE(cr.Intersects(other)) << "'" << it.text << "' (" << it.id << ") overlaps '" << text << "'";
            placed.emplace_back(cr, it.text);
        }
    }
    std::vector<HWND> tabOrder;
    c = GetNextDlgTabItem(dlg, HWND{}, 0);
    // The search for the next tab stop wraps round, so the walk ends at the first control seen
    // before.
    while (c && std::find(tabOrder.begin(), tabOrder.end(), c) == tabOrder.end()) {
        tabOrder.push_back(c);
        c = GetNextDlgTabItem(dlg, c, 0);
    }
    EXPECT_EQ(tabOrder, expectedTabOrder);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, Templates,
                         ::testing::Values(IDD_MAIN, IDD_KEYFILE, IDD_DEFAULTCRC, IDD_ABOUT, IDD_PROGRESS,
                                           IDD_GENOPTIONS));

// TEST_F runs this once, without a parameter, so GetParam() must not be called here.
TEST_F(Templates, NamesWithAmpersandsShowAsTheyAre) {
    HWND main = CreateDialog(0, IDD_MAIN, HWND{}, nullptr);
    ShowWindow(main, SW_SHOW);
    SetDlgItemText(main, IDC_CURDIR, "/tmp/R&D/");
    SetDlgItemText(main, IDC_KEYNAME, "A&B.KEY");
    EXPECT_TRUE(driver::ScreenContains("/tmp/R&D/"));
    EXPECT_TRUE(driver::ScreenContains("A&B.KEY"));
}

TEST(StringTable, HoldsTheClassNameAndTheMethodNamesInListOrder) {
    // A plain TEST has no fixture, so it installs the resources itself.
    InstallResources();
    std::string s;
    EXPECT_EQ(LoadString(0, IDS_CLASSNAME, s, 40), 11);
    EXPECT_EQ(s, "BrivoxClass");
    for (int i = 0; i < kMethodCount; ++i) {
        LoadString(0, static_cast<UINT>(IDS_METHOD_FIRST + i), s, 40);
        EXPECT_EQ(s, methodNames[static_cast<std::size_t>(i)]);
    }
    // The size of 7 counts the terminator, which leaves 6 characters.
    EXPECT_EQ(LoadString(0, IDS_METHOD_FIRST + 8, s, 7), 6);  // cut to the buffer
    EXPECT_EQ(s, "CRC-16");
    EXPECT_EQ(LoadString(0, 299, s, 40), 0);
    EXPECT_NE(LoadIcon(0, IDI_BRIVOX), 0u);
    EXPECT_FALSE(GetIconRows(LoadIcon(0, IDI_BRIVOX)).empty());
}

}  // namespace
}  // namespace brivox
