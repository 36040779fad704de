// SPDX-License-Identifier: MIT
// The description of the windows that the accessibility bus is given: roles,
// names, shortcuts and states read from the window layer, the actions
// carried out on it, and work handed to the window thread from another
// thread.
#include <gtest/gtest.h>

#include <thread>

#include "access/tree.h"
#include "window/window_fixture.h"

namespace brivox::test {
namespace {

using access::DescribeWindows;
using access::KeyOf;
using access::Node;
using access::Part;
using access::Role;
using access::Tree;

class AccessTree : public WindowTest {
protected:
    const Node& Of(const Tree& tree, HWND h, Part part = Part::Window, std::uint32_t index = 0) {
        const Node* n = tree.Find(KeyOf(h.id, part, index));
        EXPECT_NE(n, nullptr) << "no node for window " << h.id;
        static const Node none;
        return n ? *n : none;
    }
};

TEST_F(AccessTree, EachControlHasItsRoleNameAndShortcutAnEditTheLabelBeforeIt) {
    HWND dlg = OpenTestDialog();
    const Tree tree = DescribeWindows();
    ASSERT_EQ(tree.windows, std::vector<access::Key>{KeyOf(dlg.id)});
    EXPECT_EQ(Of(tree, dlg).role, Role::Frame);
    EXPECT_EQ(Of(tree, dlg).name, "Test");
    struct Want {
        int id;
        Role role;
        const char* name;
        const char* shortcut;
    };
    const Want wants[] = {
        {ID_EDIT, Role::Text, "Name", "Alt+N"},        // named by the static before it
        {ID_APPLY, Role::PushButton, "Apply", "Alt+A"},
        {ID_FLAG, Role::CheckBox, "Flag", "Alt+F"},
        {IDOK, Role::PushButton, "OK", ""},
        {ID_LIST, Role::List, "", ""},                 // a button before it is no label
        {ID_COMBO, Role::ComboBox, "", ""},
    };
    for (const Want& w : wants) {
        const Node& n = Of(tree, GetDlgItem(dlg, w.id));
        EXPECT_EQ(n.role, w.role) << w.id;
        EXPECT_EQ(n.name, w.name) << w.id;
        EXPECT_EQ(n.shortcut, w.shortcut) << w.id;
    }
    // The static itself: its text without the mnemonic mark, as text.
    const Node& label = Of(tree, GetWindow(dlg, GW_CHILD));
    EXPECT_EQ(label.role, Role::Label);
    EXPECT_TRUE(label.hasText);
    EXPECT_EQ(label.text, "Name");
    EXPECT_EQ(access::WithoutMnemonic("Save && &Quit&"), "Save & Quit");
}

TEST_F(AccessTree, StatesFollowFocusChecksSelectionAndWhatTakesInput) {
    HWND dlg = OpenTestDialog();
    HWND apply = GetDlgItem(dlg, ID_APPLY), list = GetDlgItem(dlg, ID_LIST);
    for (const char* entry : {"one", "two", "three"}) SendMessage(list, LB_ADDSTRING, 0, TextArg(entry));
    SendMessage(list, LB_SETCURSEL, 1, 0);
    CheckDlgButton(dlg, ID_FLAG, BST_CHECKED);
    SetFocus(apply);
    Tree tree = DescribeWindows();
    EXPECT_EQ(tree.focus, KeyOf(apply.id));
    EXPECT_EQ(tree.active, KeyOf(dlg.id));
    const std::uint32_t applyStates = Of(tree, apply).states;
    EXPECT_TRUE(applyStates & access::kFocused);
    EXPECT_TRUE(applyStates & access::kDefault);  // Enter presses the focused button
    EXPECT_TRUE(applyStates & access::kEnabled);
    EXPECT_FALSE(Of(tree, GetDlgItem(dlg, ID_SKIP)).states & access::kEnabled);
    EXPECT_TRUE(Of(tree, GetDlgItem(dlg, ID_SKIP)).states & access::kFocusable);
    EXPECT_TRUE(Of(tree, GetDlgItem(dlg, ID_FLAG)).states & access::kChecked);
    const Node& listNode = Of(tree, list);
    ASSERT_EQ(listNode.children.size(), 3u);
    EXPECT_EQ(Of(tree, list, Part::Entry, 1).name, "two");
    EXPECT_TRUE(Of(tree, list, Part::Entry, 1).states & access::kSelected);
    EXPECT_FALSE(Of(tree, list, Part::Entry, 0).states & access::kSelected);

    // The list with the focus marks its current entry as focused too.
    SetFocus(list);
    tree = DescribeWindows();
    EXPECT_FALSE(Of(tree, apply).states & access::kFocused);
    EXPECT_TRUE(Of(tree, list).states & access::kFocused);
    EXPECT_TRUE(Of(tree, list, Part::Entry, 1).states & access::kFocused);
}

TEST_F(AccessTree, ActionsPressTickAndActivateButNeverADisabledControl) {
    HWND dlg = OpenTestDialog();
    HWND list = GetDlgItem(dlg, ID_LIST);
    for (const char* entry : {"one", "two"}) SendMessage(list, LB_ADDSTRING, 0, TextArg(entry));
    access::Perform(KeyOf(GetDlgItem(dlg, ID_SKIP).id));  // disabled: nothing
    access::Perform(KeyOf(GetDlgItem(dlg, ID_APPLY).id));
    access::Perform(KeyOf(GetDlgItem(dlg, ID_FLAG).id));
    access::Perform(KeyOf(list.id, Part::Entry, 1));
    access::Perform(KeyOf(list.id, Part::Entry, 7));  // no such entry: nothing
    const std::vector<std::pair<int, int>> want{
        {ID_APPLY, BN_CLICKED}, {ID_FLAG, BN_CLICKED}, {ID_LIST, LBN_SELCHANGE}, {ID_LIST, LBN_DBLCLK}};
    EXPECT_EQ(commands, want);
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_FLAG), BST_CHECKED);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list);
}

TEST_F(AccessTree, AMessageBoxIsAnAlertThatSaysItsText) {
    Tree seen;
    driver::PushIdleStep([&] {
        seen = DescribeWindows();
        driver::PressKey(VK_RETURN);
    });
    MessageBox(HWND{}, "Key File not found.", "Error", MB_OK | MB_ICONSTOP);
    ASSERT_EQ(seen.windows.size(), 1u);
    const Node* box = seen.Find(seen.windows[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role, Role::Alert);
    EXPECT_EQ(box->name, "Error");
    // Its description is the message (after the icon's meaning, where the
    // display shows an icon).
    EXPECT_EQ(box->description, "Key File not found.");
    EXPECT_TRUE(box->states & access::kModal);
}

// Work from another thread (the bus's) runs in the window thread's loop, and
// a modal loop sees at once that the work ended its dialog.
TEST_F(AccessTree, WorkPostedFromAnotherThreadRunsInTheLoopAndCanEndAModalDialog) {
    HWND seenOn;
    std::thread::id ranOn;
    driver::PushIdleStep([&] {
        HWND dlg = GetActiveWindow();
        std::thread([&, dlg] {
            PostToWindowThread([&, dlg] {
                ranOn = std::this_thread::get_id();
                seenOn = dlg;
                EndDialog(dlg, 5);
            });
        }).join();
    });
    EXPECT_EQ(DialogBox(0, kSmallDialog, HWND{}, RecordingProc), 5);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(seenOn);
}

}  // namespace
}  // namespace brivox::test
