// SPDX-License-Identifier: MIT
// The Select Key File dialog: choosing, typing, filtering and cancelling.
#include <filesystem>

#include "shell_fixture.h"

namespace brivox::test {
namespace {

class KeyFileTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        MakeTree(work, {"alpha.key", "Beta.KEY", "notes.txt", "sub/", "sub/inner.key", "sub/deeper/"});
        // The .key files are key files; notes.txt is not.
        for (const char* key : {"alpha.key", "Beta.KEY", "sub/inner.key"})
            WriteFile(work + key, "Brivox v1.0 -- KeyFile\r\n\r\n");
        window = OpenMainWindow();
        driver::SetMessageBoxHandler([this](std::string_view, std::string_view, UINT) { return answer; });
    }

    // Opens the dialog from the Key File button and runs `steps` in it, each
    // with the dialog's handle, while it waits for input. A step that does
    // not end the dialog leaves it to the next one.
    void RunDialog(std::vector<std::function<void(HWND)>> steps) {
        for (auto& step : steps) {
            driver::PushIdleStep([step] { step(GetActiveWindow()); });
        }
        driver::Click(GetDlgItem(window, IDC_KEYFILE));
        driver::PumpMessages();
    }

    static void Type(HWND dialog, const std::string& text) { SetDlgItemText(dialog, IDC_FILENAME, text); }
    static void Press(HWND dialog, int id) { driver::Click(GetDlgItem(dialog, id)); }
    static void PickDir(HWND dialog, const std::string& entry, bool twice) {
        HWND list = GetDlgItem(dialog, IDC_DIRS);
        int index = ListIndex(dialog, IDC_DIRS, entry);
        twice ? driver::DoubleClickListEntry(list, index) : driver::ClickListEntry(list, index);
    }

    bool UseKeyFileEnabled() const { return IsWindowEnabled(GetDlgItem(window, IDC_USEKEYFILE)) != 0; }

    HWND window;
    int answer = IDYES;
};

TEST_F(KeyFileTest, DoubleClickingAListedFileChoosesIt) {
    std::vector<std::string> files;
    RunDialog({[&](HWND d) {
        files = ListEntries(d, IDC_FILES);
        EXPECT_EQ(ItemText(d, IDC_FILENAME), "*.key");
        EXPECT_EQ(ItemText(d, IDC_CURDIR), work);
        HWND list = GetDlgItem(d, IDC_FILES);
        driver::DoubleClickListEntry(list, ListIndex(d, IDC_FILES, "Beta.KEY"));
    }});
    EXPECT_EQ(files, (std::vector<std::string>{"alpha.key", "Beta.KEY"}));
    EXPECT_EQ(shell.keyName, "Beta.KEY");
    EXPECT_EQ(shell.keyDir, work);
    EXPECT_EQ(shell.keyPath, work + "Beta.KEY");
    EXPECT_EQ(ItemText(window, IDC_KEYNAME), "Beta.KEY");
    EXPECT_TRUE(UseKeyFileEnabled());
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_USEKEYFILE), BST_UNCHECKED);
}

TEST_F(KeyFileTest, OkTakesTheFilesSelectionFirstThenTheDirectoriesSelection) {
    RunDialog({
        [](HWND d) {
            PickDir(d, "[sub]", false);
            Press(d, IDOK);  // a directory selected: OK moves into it
        },
        [&](HWND d) {
            EXPECT_EQ(keyDialog.keyDialogDir, work + "sub/");
            EXPECT_EQ(ListEntries(d, IDC_FILES), (std::vector<std::string>{"inner.key"}));
            driver::ClickListEntry(GetDlgItem(d, IDC_FILES), 0);
        },
        [](HWND d) {
            EXPECT_EQ(ItemText(d, IDC_FILENAME), "inner.key");
            EXPECT_EQ(SendDlgItemMessage(d, IDC_DIRS, LB_GETCURSEL, 0, 0), LB_ERR);
            Press(d, IDOK);
        },
    });
    EXPECT_EQ(shell.keyPath, work + "sub/inner.key");
}

TEST_F(KeyFileTest, ClickingIntoTheEditDropsBothSelectionsSoOkUsesTheTypedName) {
    RunDialog({
        [](HWND d) { driver::ClickListEntry(GetDlgItem(d, IDC_FILES), 0); },
        [](HWND d) {
            driver::Click(GetDlgItem(d, IDC_FILENAME));
        },
        [](HWND d) {
            EXPECT_EQ(SendDlgItemMessage(d, IDC_FILES, LB_GETCURSEL, 0, 0), LB_ERR);
            Type(d, "alpha.key");
            Press(d, IDOK);
        },
    });
    EXPECT_EQ(shell.keyPath, work + "alpha.key");
}

TEST_F(KeyFileTest, TypedNamesDecideByWhatTheyName) {
    struct Case {
        std::string typed;
        int answer;
        bool chosen;
        std::string keyPath, dialogDir, filter, message;
    };
    const Case cases[] = {
        // An existing key file, with the case it has on disk.
        {"sub/deeper/../inner.key", IDYES, true, work + "sub/inner.key", work, "*.key", ""},
        // An existing file that is no key file is taken only after a Yes.
        {"notes.txt", IDYES, true, work + "notes.txt", work, "*.key", "Message: Not a Brivox Key File.  Use it anyway?"},
        {"notes.txt", IDNO, false, "", work, "*.key", "Message: Not a Brivox Key File.  Use it anyway?"},
        // Names are not folded: NOTES.TXT is a new file.
        {"NOTES.TXT", IDYES, true, work + "NOTES.TXT", work, "*.key", "Message: File does not exist.  Create?"},
        {"brand-new-checksums.key", IDNO, false, "", work, "*.key", "Message: File does not exist.  Create?"},
        // A subdirectory moves the dialog into it.
        {"sub", IDYES, false, "", work + "sub/", "*.key", ""},
        // A pattern becomes the filter; a path before it moves there.
        {"*.txt", IDYES, false, "", work, "*.txt", ""},
        {"sub/*.k?y", IDYES, false, "", work + "sub/", "*.k?y", ""},
        {"missing/x.key", IDYES, false, "", work, "*.key", "Error: Invalid path and/or filename!"},
        // Above the root: nothing happens at all.
        {"../../../../../../../../../../../../../x.key", IDYES, false, "", work, "*.key", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        shell.keyName.clear();
        shell.keyPath.clear();
        keyDialog.keyDialogDir = work;
        keyDialog.keyFilter = "*.key";
        answer = c.answer;
        driver::ResetWindowSystem();  // forgets the message box log and handler
        driver::SetMessageBoxHandler([this](std::string_view, std::string_view, UINT) { return answer; });
        window = OpenMainWindow();
        bool open = true;
        std::string edit;
        RunDialog({[&](HWND d) {
                       Type(d, c.typed);
                       Press(d, IDOK);
                   },
                   [&](HWND d) {
                       // Still open unless a key file was chosen.
                       open = IsWindow(d) && GetWindowText(d) == "Select Key File";
                       edit = ItemText(d, IDC_FILENAME);
                       Press(d, IDCANCEL);
                   }});
        EXPECT_EQ(shell.keyPath, c.keyPath);
        EXPECT_EQ(keyDialog.keyDialogDir, c.dialogDir);
        EXPECT_EQ(keyDialog.keyFilter, c.filter);
        EXPECT_EQ(driver::MessageBoxLog(),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (!c.chosen) {
            EXPECT_TRUE(open);
            if (c.dialogDir != work || c.filter != "*.key") {
                EXPECT_EQ(edit, c.filter);
            }
        }
        EXPECT_EQ(UseKeyFileEnabled(), c.chosen);
        // The dialog never makes the file itself.
        if (c.chosen && c.typed == "NOTES.TXT") {
            EXPECT_FALSE(std::filesystem::exists(c.keyPath));
        }
    }
}

// The question about a file that is no key file has No as its default:
// Enter keeps the dialog open with nothing chosen; Yes (its letter) takes
// the file. A file picked from the list is asked about alike.
TEST_F(KeyFileTest, AFileThatIsNoKeyFileIsAskedAboutWithNoAsTheDefault) {
    WriteFile(work + "empty.key", "");
    driver::SetMessageBoxHandler(nullptr);  // the boxes show and take keys
    std::vector<bool> stillOpen;
    auto answerWith = [](int key) {
        return [key](HWND) {
            ASSERT_TRUE(driver::ScreenContains("Not a Brivox Key File.  Use it anyway?")) << driver::ScreenText();
            driver::PressKey(key);
        };
    };
    auto typeNotesAndOk = [&stillOpen](HWND d) {
        stillOpen.push_back(GetWindowText(d) == "Select Key File");
        Type(d, "notes.txt");
        Press(d, IDOK);
    };
    RunDialog({
        [](HWND d) { driver::DoubleClickListEntry(GetDlgItem(d, IDC_FILES), ListIndex(d, IDC_FILES, "empty.key")); },
        answerWith(VK_ESCAPE),
        [](HWND d) { driver::Click(GetDlgItem(d, IDC_FILENAME)); },  // drops the list selection
        typeNotesAndOk,
        answerWith(VK_RETURN),
        typeNotesAndOk,
        answerWith('Y'),
    });
    EXPECT_EQ(stillOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(shell.keyPath, work + "notes.txt");
    EXPECT_EQ(driver::MessageBoxLog().size(), 3u);
    EXPECT_EQ(ReadFile(work + "notes.txt"), "x");
}

// In the Directories list, Down and Enter start from the entry drawn as
// current, also right after a listing when nothing is selected yet.
TEST_F(KeyFileTest, DirectoryKeysStartFromTheEntryDrawnAsCurrent) {
    std::vector<std::string> dirs;
    RunDialog({
        [](HWND d) { PickDir(d, "[sub]", true); },
        [&](HWND) {
            dirs.push_back(keyDialog.keyDialogDir);
            driver::PressKey(VK_DOWN);  // from [..] to [deeper]
            driver::PressKey(VK_RETURN);
        },
        [&](HWND) {
            dirs.push_back(keyDialog.keyDialogDir);
            driver::PressKey(VK_RETURN);  // [..], drawn as current
        },
        [&](HWND d) {
            dirs.push_back(keyDialog.keyDialogDir);
            Press(d, IDCANCEL);
        },
    });
    EXPECT_EQ(dirs, (std::vector<std::string>{work + "sub/", work + "sub/deeper/", work + "sub/"}));
    EXPECT_EQ(shell.keyPath, "");
}

TEST_F(KeyFileTest, APatternBecomesTheFilterOnlyBelowTwelveCharacters) {
    struct Case {
        std::string typed, filter;
    };
    const Case cases[] = {
        {"abcdefg*.ke", "abcdefg*.ke"},  // 11 characters
        {"abcdefgh*.ke", "*.key"},       // 12 characters
        {"plain.key", "*.key"},          // no wildcard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        keyDialog.keyDialogDir = work;
        keyDialog.keyFilter = "*.key";
        std::string edit;
        RunDialog({[&](HWND d) {
                       Type(d, c.typed);
                       PickDir(d, "[sub]", true);
                   },
                   [&](HWND d) {
                       edit = ItemText(d, IDC_FILENAME);
                       Press(d, IDCANCEL);
                   }});
        EXPECT_EQ(keyDialog.keyDialogDir, work + "sub/");
        EXPECT_EQ(keyDialog.keyFilter, c.filter);
        EXPECT_EQ(edit, c.filter);
    }
}

TEST_F(KeyFileTest, CancelAfterNavigatingKeepsTheChoiceAndTheDialogsPlace) {
    RunDialog({[](HWND d) {
        Type(d, "alpha.key");
        Press(d, IDOK);
    }});
    ASSERT_EQ(shell.keyPath, work + "alpha.key");

    RunDialog({[](HWND d) {
                   Type(d, "*.txt");
                   PickDir(d, "[sub]", true);
               },
               [](HWND d) { Press(d, IDCANCEL); }});
    EXPECT_EQ(shell.keyName, "alpha.key");
    EXPECT_EQ(shell.keyDir, work);
    EXPECT_EQ(shell.keyPath, work + "alpha.key");
    EXPECT_EQ(ItemText(window, IDC_KEYNAME), "alpha.key");

    // The next opening starts where the last one was left, with its filter.
    std::string shown, edit;
    RunDialog({[&](HWND d) {
        shown = ItemText(d, IDC_CURDIR);
        edit = ItemText(d, IDC_FILENAME);
        Press(d, IDCANCEL);
    }});
    EXPECT_EQ(shown, work + "sub/");
    EXPECT_EQ(edit, "*.txt");
}

TEST_F(KeyFileTest, CancelWithNoChoiceEverShowsNone) {
    RunDialog({[](HWND d) { Press(d, IDCANCEL); }});
    EXPECT_EQ(ItemText(window, IDC_KEYNAME), "<none>");
    EXPECT_FALSE(UseKeyFileEnabled());
}

TEST_F(KeyFileTest, ChoosingAgainKeepsTheUseKeyFileState) {
    RunDialog({[](HWND d) {
        Type(d, "alpha.key");
        Press(d, IDOK);
    }});
    driver::Click(GetDlgItem(window, IDC_USEKEYFILE));
    driver::PumpMessages();
    ASSERT_TRUE(shell.useKeyFile);
    RunDialog({[](HWND d) {
        Type(d, "Beta.KEY");
        Press(d, IDOK);
    }});
    EXPECT_EQ(shell.keyPath, work + "Beta.KEY");
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_USEKEYFILE), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_VERIFY)));
}

TEST_F(KeyFileTest, ADirectoryTooLongForTheFilterIsRefused) {
    keyDialog.keyDialogDir = work;
    keyDialog.keyWorkPath = "/" + std::string(4088, 'd') + "/";
    EXPECT_EQ(ChangeKeyDir(HWND{}), 0);
    EXPECT_EQ(keyDialog.keyDialogDir, work);
}

// A key file named on the command line is chosen over the main window as
// the dialog chooses one; the dialog then opens in the start directory.
TEST_F(KeyFileTest, AKeyFileNamedAtStartIsChosenAsTheDialogChoosesOne) {
    struct Case {
        std::string name;
        int answer;
        bool chosen;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"Beta.KEY", IDNO, true, {}},
        {"notes.txt", IDYES, true, {"Message: Not a Brivox Key File.  Use it anyway?"}},
        {"notes.txt", IDNO, false, {"Message: Not a Brivox Key File.  Use it anyway?"}},
        {std::string(4095, 'k'), IDYES, false, {"Error: Invalid path and/or filename!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        ResetShellForTesting();
        driver::ResetWindowSystem();
        answer = c.answer;
        driver::SetMessageBoxHandler([this](std::string_view, std::string_view, UINT) { return answer; });
        window = OpenMainWindow();
        ChooseStartKeyFile(window, c.name);
        EXPECT_EQ(driver::MessageBoxLog(), c.messages);
        EXPECT_EQ(shell.keyPath, c.chosen ? work + c.name : "");
        EXPECT_EQ(ItemText(window, IDC_KEYNAME), c.chosen ? c.name : "<none>");
        EXPECT_EQ(UseKeyFileEnabled(), c.chosen);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_USEKEYFILE), BST_UNCHECKED);
        EXPECT_EQ(keyDialog.keyDialogDir, work);
    }
}

}  // namespace
}  // namespace brivox::test
