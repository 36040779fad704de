// SPDX-License-Identifier: MIT
// Modal loops, message boxes, the queue and destroyed windows.
#include <stdexcept>

#include "window/window.h"
#include "window/window_fixture.h"

namespace brivox::test {
namespace {

using Modal = WindowTest;

// Kept at file scope because a dialog procedure is a plain function and cannot capture a test's
// locals.
int modalResult = 0;
// Set only after DialogBox has returned, so the idle steps can check that the call is still
// waiting.
bool modalReturned = false;

// Ends the dialog with 7 on Cancel, whether that comes from the button or from Esc. DialogBox then
// returns this 7.
BOOL SmallProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return 1;
    if (msg == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dlg, 7);
        return 1;
    }
    return 0;
}

// Runs the modal loop from inside the handling of Apply, so that WM_COMMAND is not finished until
// the small dialog ends. Apply itself is not recorded; all other messages go to RecordingProc.
BOOL OwnerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && wParam == ID_APPLY) {
        modalResult = DialogBox(0, kSmallDialog, dlg, SmallProc);
        modalReturned = true;
        return 1;
    }
    return RecordingProc(dlg, msg, wParam, lParam);
}

TEST_F(Modal, DialogBoxReturnsOnlyAfterEndDialogWhileItsOwnerTakesNoInput) {
    modalReturned = false;
    HWND owner = CreateDialog(0, kTestDialog, HWND{}, OwnerProc);
    HWND apply = GetDlgItem(owner, ID_APPLY);
    HWND ok = GetDlgItem(owner, IDOK);
    // The steps are queued before the click because the modal loop runs inside PumpMessages below,
    // and the test has no other chance to act meanwhile. They capture locals by reference, which
    // stay alive until that call returns.
    driver::PushIdleStep([&] {
        EXPECT_FALSE(modalReturned);
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_TRUE(driver::ScreenContains("Small"));
        driver::Click(ok);  // the owner is disabled: ignored
        driver::Click(GetDlgItem(owner, ID_EDIT));
        driver::TypeText("xy");
    });
    // A separate step, so that the clicks and text of the first are handled while the dialog is
    // still open.
    driver::PushIdleStep([&] {
        EXPECT_FALSE(modalReturned);
        driver::PressKey(VK_ESCAPE);  // Cancel of the modal dialog: EndDialog(7)
    });
    driver::Click(apply);
    driver::PumpMessages();
    EXPECT_TRUE(modalReturned);
    EXPECT_EQ(modalResult, 7);
    // A click that got through to OK would have been recorded here, and the typed "xy" would show
    // in the edit field checked next.
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(GetWindowText(GetDlgItem(owner, ID_EDIT)), "");
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), apply);  // the focus comes back to where it was
    EXPECT_FALSE(driver::ScreenContains("Small"));
}

TEST_F(Modal, AnOwnerEnabledAfterItsPopupIsGoneTakesTheKeyboardBack) {
    HWND owner = OpenTestDialog();
    HWND popup = CreateDialog(0, kSmallDialog, owner, SmallProc);
    EnableWindow(owner, 0);
    // The small template is created hidden, so this call is what shows the popup and activates it.
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetFocus(), GetDlgItem(popup, IDCANCEL));
    // The popup goes while its owner is still disabled and cannot become active. Enabling the
    // owner afterwards has to bring back both activation and the old focus.
    DestroyWindow(popup);
    EnableWindow(owner, 1);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), GetDlgItem(owner, ID_EDIT));
}

TEST_F(Modal, AWaitWithNothingScriptedFailsLoudly) {
    // No idle step is queued, so nothing could ever end this loop; the driver throws instead of
    // hanging.
    EXPECT_THROW(DialogBox(0, kSmallDialog, HWND{}, SmallProc), std::runtime_error);
    // Clears what the interrupted DialogBox left behind before the second wait is tried.
    driver::ResetWindowSystem();
    RegisterDialogTemplate(kSmallTemplate);
    // A handler that returns false has no input to offer, so this wait must throw as well.
    driver::SetIdleHandler([] { return false; });
    MSG msg;
    EXPECT_THROW(GetMessage(&msg, HWND{}, 0, 0), std::runtime_error);
}

int procCalls = 0;
// Counts one private message only, so the messages that come with creating and destroying a window
// do not disturb the tests.
LRESULT CountingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 5) ++procCalls;
    return DefWindowProc(h, msg, w, l);
}

TEST_F(Modal, MessagesForDestroyedWindowsAreDropped) {
    WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "Counting";
    ASSERT_NE(RegisterClass(wc), 0);
    procCalls = 0;
    HWND a = CreateWindow("Counting", "", WS_POPUP, 0, 0, 5, 5, HWND{}, 0, 0);
    ASSERT_TRUE(PostMessage(a, WM_USER + 5, 0, 0));
    // The message is still queued at this point. It must vanish with its window, so the pump below
    // finds nothing to do.
    DestroyWindow(a);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(driver::PumpMessages(), 0);
    EXPECT_EQ(SendMessage(a, WM_USER + 5, 0, 0), 0);
    EXPECT_FALSE(PostMessage(a, WM_USER + 5, 0, 0));
    HWND b = CreateWindow("Counting", "", WS_POPUP, 0, 0, 5, 5, HWND{}, 0, 0);  // may reuse the slot
    // A handle has to differ even when its slot is used again, or an old handle would reach the
    // new window.
    EXPECT_NE(a, b);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(procCalls, 0);
    // Shows that the procedure does count, so the 0 above means the messages were dropped.
    SendMessage(b, WM_USER + 5, 0, 0);
    EXPECT_EQ(procCalls, 1);
}

TEST_F(Modal, PostedMessagesComeLaterSentOnesAtOnceAndQuitLast) {
    WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "Counting";
    RegisterClass(wc);
    procCalls = 0;
    HWND a = CreateWindow("Counting", "", WS_POPUP, 0, 0, 5, 5, HWND{}, 0, 0);
    // Posted before the ordinary message, yet it must be delivered after it.
    PostQuitMessage(3);
    PostMessage(a, WM_USER + 5, 0, 0);
    EXPECT_EQ(procCalls, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    // PeekMessage only takes the message off the queue; the procedure runs here.
    DispatchMessage(&msg);
    EXPECT_EQ(procCalls, 1);
    // GetMessage answers 0 for the quit message, and wParam carries the exit code 3. It is
    // delivered once, so the last peek finds nothing.
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(Modal, MessageBoxIsAnsweredByItsHandlerOrByKeys) {
    HWND owner = OpenTestDialog();
    // An answer from the handler is returned at once; nullopt lets the box appear on the screen
    // and wait for keys.
    driver::SetMessageBoxHandler([](std::string_view text, std::string_view, UINT) -> std::optional<int> {
        if (text == "answer me") return IDNO;
        return std::nullopt;
    });
    EXPECT_EQ(MessageBox(owner, "answer me", "Message", MB_YESNO), IDNO);

    struct Case {
        UINT type;
        int key;
        unsigned mods;
        int expected;
    };
    for (const Case& c : {Case{MB_YESNO | MB_ICONQUESTION, VK_RETURN, 0, IDYES},  // Yes is the default
                          Case{MB_YESNO, 'N', 0, IDNO}, Case{MB_YESNO, VK_ESCAPE, 0, IDNO},
                          Case{MB_YESNO, VK_TAB, 0, IDNO},  // TAB then Enter below: No has the focus
                          Case{MB_OK, VK_RETURN, 0, IDOK}, Case{MB_OK, VK_ESCAPE, 0, IDOK},
                          // No as the default: Enter and Esc both answer No; Yes
                          // takes its letter or TAB (which reaches it) and Enter.
                          Case{MB_YESNO | MB_DEFBUTTON2, VK_RETURN, 0, IDNO},
                          Case{MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, VK_ESCAPE, 0, IDNO},
                          Case{MB_YESNO | MB_DEFBUTTON2, 'Y', 0, IDYES},
                          Case{MB_YESNO | MB_DEFBUTTON2, VK_TAB, 0, IDYES}}) {
        // MessageBox blocks, so the keys must be scripted before the call. The step uses c by
        // reference, which is valid because it runs before this round of the loop ends.
        driver::PushIdleStep([&] {
            EXPECT_FALSE(IsWindowEnabled(owner));
            EXPECT_TRUE(driver::ScreenContains("File does not exist.  Create?"));
            driver::PressKey(c.key, c.mods);
            // TAB moves to the other button and Enter presses it: from Yes to No, or with
            // MB_DEFBUTTON2 from No around to Yes.
            if (c.key == VK_TAB) driver::PressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBox(owner, "File does not exist.  Create?", "Message", c.type), c.expected);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    // A box answered by the handler is logged too, as caption, colon and text.
    EXPECT_EQ(driver::MessageBoxLog().front(), "Message: answer me");
}

// The button that Enter presses is the one marked, Yes or No.
TEST_F(Modal, TheDefaultButtonOfAYesNoBoxIsTheOneMarked) {
    HWND owner = OpenTestDialog();
    struct Case {
        UINT type;
        const char* marked;
        const char* plain;
    };
    for (const Case& c : {Case{MB_YESNO, "►  Yes  ◄", "[  No   ]"},
                          Case{MB_YESNO | MB_DEFBUTTON2, "►  No   ◄", "[  Yes  ]"}}) {
        // Fresh for each row: if the step never ran, the text would be empty and both searches
        // below would fail.
        std::string screen;
        driver::PushIdleStep([&] {
            // The screen has to be read while the box is up; Esc then closes it, and its answer
            // does not matter here.
            screen = driver::ScreenText();
            driver::PressKey(VK_ESCAPE);
        });
        MessageBox(owner, "Overwrite?", "Message", c.type);
        EXPECT_NE(screen.find(c.marked), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.plain), std::string::npos) << screen;
    }
}

}  // namespace
}  // namespace brivox::test
