// SPDX-License-Identifier: MIT
// Whole Verify runs through RunPass against key files that Generate wrote or
// that the test writes by hand.
#include <algorithm>
#include <string>
#include <vector>

#include "run/run_fixture.h"

namespace brivox::test {
namespace {

class VerifyTest : public RunTest {
protected:
    // Notes each message box as "caption: text" and answers OK; each must
    // show over the main window, the progress dialog gone.
    static void AnswerBoxesOverTheMainWindow(std::vector<std::string>& seen) {
        driver::SetMessageBoxHandler([&seen](std::string_view text, std::string_view caption, UINT) {
            seen.push_back(std::string(caption) + ": " + std::string(text));
            EXPECT_FALSE(IsWindowVisible(ProgressDialog()));
            return std::optional<int>(IDOK);
        });
    }

    // A key file for the data directory, written by a Generate run.
    void Generate(HWND main, bool namesOnly = false, bool overwrite = true) {
        IncludeAll();
        AnswerOptions(namesOnly, overwrite);
        RunPass(main, true);
        driver::SetMessageBoxHandler(nullptr);
        boxes.clear();
        driver::SetMessageBoxHandler([this](std::string_view text, std::string_view caption, UINT) {
            boxes.push_back(std::string(caption) + ": " + std::string(text));
            return std::optional<int>(IDOK);
        });
    }
    // Each pause is answered by `answer` with the progress dialog; what the
    // dialog showed at each pause is kept in `pauses`.
    void OnPause(std::function<void(HWND)> answer) {
        driver::SetIdleHandler([this, answer] {
            HWND dlg = ProgressDialog();
            pauses.push_back(Field(IDC_CURFILE) + ": " + Field(IDC_RESULT));
            answer(dlg);
            return true;
        });
    }
    std::string ErrorsFile() const { return Read(shell.errorsPath); }
    std::string ErrorsStart() const {
        return "Brivox v1.0  --  Errors File\r\n" + shell.keyPath + "\r\n\r\n";
    }

    std::vector<std::string> boxes;
    std::vector<std::string> pauses;
};

TEST_P(VerifyTest, AllFilesPassWithoutPausing) {
    Write("A.TXT", "a");
    Write("sub/B.TXT", "b");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    shell.includeSubdirs = true;
    Generate(main);

    RunPass(main, false);  // no idle handler: a pause would throw

    EXPECT_EQ(boxes, std::vector<std::string>{"Message: All files verified OK."});
    EXPECT_EQ(ErrorsFile(), ErrorsStart() + shell.curDir + "\r\n" + shell.curDir + "sub/\r\n");
    EXPECT_EQ(SendDlgItemMessage(main, IDC_METHOD, CB_GETCURSEL, 0, 0), kCrc32);
    ExpectRunOver(false);
}

TEST_P(VerifyTest, EachKindOfFailureIsShownWrittenAndPaused) {
    for (std::string name : {"A.TXT", "CHANGED.TXT", "GONE.TXT", "UNREAD.TXT", "Z.TXT"}) Write(name, name);
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    Write("CHANGED.TXT", "changed");
    std::filesystem::remove(shell.curDir + "GONE.TXT");
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("UNREAD.TXT"); });
    OnPause([](HWND dlg) {
        EXPECT_EQ(GetWindowText(dlg), "Verifying");
        EXPECT_EQ(GetWindowText(GetDlgItem(dlg, IDC_KEYNAME)), "K.KEY");
        driver::Click(GetDlgItem(dlg, IDC_NEXT));
    });

    RunPass(main, false);

    EXPECT_EQ(pauses, (std::vector<std::string>{"CHANGED.TXT: CRCs don't match", "GONE.TXT: Can't find file",
                                                "UNREAD.TXT: Can't read file"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Warning: 3 error(s) detected."});
    EXPECT_EQ(ErrorsFile(), ErrorsStart() + shell.curDir + "\r\n" + "\tCHANGED.TXT\tCRCs don't match\r\n" +
                                "\tGONE.TXT\tCan't find file\r\n" + "\tUNREAD.TXT\tCan't read file\r\n");
    ExpectRunOver(false);
}

TEST_P(VerifyTest, FinishBeforeTheFirstFailureStopsAllPauses) {
    for (std::string name : {"A.TXT", "B.TXT", "C.TXT"}) Write(name, name);
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    for (std::string name : {"B.TXT", "C.TXT"}) Write(name, "changed");
    // Finish is pressed while A.TXT, which passes, is being read, on the
    // run's thread.
    shell.runThreads = 1;
    SetReadFaultForTesting([](std::string_view path) {
        if (path.ends_with("A.TXT")) driver::Click(GetDlgItem(ProgressDialog(), IDC_FINISH));
        return false;
    });
    bool nextEnabled = true;
    driver::SetMessageBoxHandler([&](std::string_view text, std::string_view caption, UINT) {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        nextEnabled = IsWindowEnabled(GetDlgItem(ProgressDialog(), IDC_NEXT));
        return std::optional<int>(IDOK);
    });

    RunPass(main, false);  // no idle handler: a pause would throw

    EXPECT_EQ(runState, RUN_NOPAUSE);
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(boxes, std::vector<std::string>{"Warning: 2 error(s) detected."});
    EXPECT_EQ(ErrorsFile(), ErrorsStart() + shell.curDir + "\r\n" + "\tB.TXT\t\tCRCs don't match\r\n" +
                                "\tC.TXT\t\tCRCs don't match\r\n");
}

TEST_P(VerifyTest, EscDuringAPauseEndsTheRunWithItsErrorCount) {
    for (std::string name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) Write(name, name);
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    for (std::string name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) Write(name, "changed");
    OnPause([this](HWND dlg) {
        if (pauses.size() < 3) {
            driver::Click(GetDlgItem(dlg, IDC_NEXT));
        } else {
            driver::PressKey(VK_ESCAPE);
        }
    });

    RunPass(main, false);

    EXPECT_EQ(pauses.size(), 3u);
    EXPECT_EQ(boxes, std::vector<std::string>{"Warning: Verify cancelled.  3 error(s) detected."});
    EXPECT_EQ(ErrorsFile().find("D.TXT"), std::string::npos);
    ExpectRunOver(false);
}

// Cancel before any failure says that the run did not finish, rather than
// nothing at all or "All files verified OK.".
TEST_P(VerifyTest, CancelWithoutFailuresSaysTheRunWasCancelled) {
    Write("BIG.BIN", std::string(1 << 20, 'x'));
    Write("Z.TXT", "z");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    shell.runThreads = 1;  // Esc arrives while BIG.BIN is read, on the run's thread
    SetReadFaultForTesting([](std::string_view path) {
        if (path.ends_with("BIG.BIN")) driver::PressKey(VK_ESCAPE);
        return false;
    });

    RunPass(main, false);

    EXPECT_EQ(boxes, std::vector<std::string>{"Message: Verify cancelled."});
    ExpectRunOver(false);
}

// A key file that is gone by the time Verify runs is said, over the main
// window; nothing is verified or written.
TEST_P(VerifyTest, AMissingKeyFileIsSaid) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "GONE.KEY");
    std::vector<std::string> seen;
    AnswerBoxesOverTheMainWindow(seen);

    RunPass(main, false);

    EXPECT_EQ(seen, std::vector<std::string>{"Verify Error: Key File not found."});
    EXPECT_FALSE(std::filesystem::exists(shell.keyPath));
    EXPECT_FALSE(std::filesystem::exists(shell.errorsPath));
    ExpectRunOver(false);
}

// Hand-written lines: a name without a checksum fails as never checked, a
// file listed twice is checked twice, lower-case digits match, and a line
// whose path is too long fails visibly.
TEST_P(VerifyTest, HandWrittenFileLines) {
    Write("A.TXT", "a");
    Write("B.TXT", "b");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    std::string lower = ChecksumOf(kCrc32, "a");
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string tooLong(kMaxPath, 'x');
    std::ofstream(shell.keyPath, std::ios::binary)
        << kHeader << "Method:CRC-32\r\n" << shell.curDir << "\r\n"
        << "\tNOSUM.TXT\r\n"
        << "\tA.TXT\t\t" << lower << "\r\n"
        << "\tB.TXT\t\t00000000\r\n"
        << "\tB.TXT\t\t00000000\r\n"
        << "\t" << tooLong << "\t00000000\r\n";
    boxes.clear();
    driver::SetMessageBoxHandler([this](std::string_view text, std::string_view caption, UINT) {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return std::optional<int>(IDOK);
    });
    OnPause([this](HWND dlg) {
        pauses.back() += " " + Field(IDC_COUNT);
        driver::Click(GetDlgItem(dlg, IDC_NEXT));
    });

    RunPass(main, false);

    // A line without a checksum fails as such: it was never checked.
    ASSERT_EQ(pauses.size(), 4u);
    EXPECT_EQ(pauses[0], "NOSUM.TXT: No checksum 1");
    EXPECT_EQ(pauses[1], "B.TXT: CRCs don't match 3");
    EXPECT_EQ(pauses[2], "B.TXT: CRCs don't match 4");
    EXPECT_EQ(pauses[3], tooLong + ": Can't find file 5");
    EXPECT_EQ(boxes, std::vector<std::string>{"Warning: 4 error(s) detected."});
}

TEST_P(VerifyTest, AppendedRunsAreVerifiedEachWithItsOwnMethod) {
    Write("A.TXT", "a");
    HWND main = MainWindow(kMd4);
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    SendDlgItemMessage(main, IDC_METHOD, CB_SETCURSEL, kSum16, 0);
    Generate(main, false, /*overwrite=*/false);
    ASSERT_NE(KeyFile().find("Method:Checksum 16"), std::string::npos);
    SendDlgItemMessage(main, IDC_METHOD, CB_SETCURSEL, kCrc32, 0);

    RunPass(main, false);

    EXPECT_EQ(boxes, std::vector<std::string>{"Message: All files verified OK."});
    EXPECT_EQ(SendDlgItemMessage(main, IDC_METHOD, CB_GETCURSEL, 0, 0), kCrc32);
}

TEST_P(VerifyTest, NamesOnlyKeyFileVerifiesTheCurrentDirectory) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main, /*namesOnly=*/true);
    shell.curDir = root + "copy/";
    std::filesystem::create_directories(shell.curDir);
    std::filesystem::copy_file(root + "data/A.TXT", shell.curDir + "A.TXT");

    RunPass(main, false);

    EXPECT_EQ(boxes, std::vector<std::string>{"Message: All files verified OK."});
    EXPECT_EQ(ErrorsFile(), ErrorsStart() + shell.curDir + "\r\n");
}

TEST_P(VerifyTest, AKeyFileThatCannotBeReadIsNeverReportedAsVerified) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    // The header test reads the key file; the reads of the pass then fail.
    int opens = 0;
    SetReadFaultForTesting([&](std::string_view path) { return path == shell.keyPath && ++opens == 2; });

    RunPass(main, false);

    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Cannot read the Key File."});
    ExpectRunOver(false);
}

TEST_P(VerifyTest, NotAKeyFileDoesNotRun) {
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    std::ofstream(shell.keyPath) << "brivox v1.0 -- keyfile\r\n\r\n";
    std::vector<std::string> seen;
    AnswerBoxesOverTheMainWindow(seen);

    RunPass(main, false);

    EXPECT_EQ(seen, std::vector<std::string>{"Verify Error: Not a Brivox Key File."});
    EXPECT_FALSE(std::filesystem::exists(shell.errorsPath));
    ExpectRunOver(false);
}

// Where the report goes: at the errors path while it can be written there;
// else in the state location, whose folder is made, and the closing message
// names it; a report placed there from the start is named too. Only when
// neither place takes it does Verify refuse to run.
TEST_P(VerifyTest, TheReportGoesWhereItCanBeWrittenAndIsNamedOutsideTheStartDirectory) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    Generate(main);
    const std::string startDir = root + "start/BRIVOX.ERR", state = root + "state/brivox/BRIVOX.ERR";
    struct Case {
        const char* name;
        std::string errorsPath;
        std::vector<std::string> unwritable;
        std::string expectedAt;  // empty: no report
        std::string box;
    };
    const std::string ok = "Message: All files verified OK.";
    for (const Case& c : {
             Case{"the start directory takes it", startDir, {}, startDir, ok},
             Case{"a read-only start directory", startDir, {startDir}, state, ok + "\nErrors report: " + state},
             Case{"started at a path", state, {}, state, ok + "\nErrors report: " + state},
             Case{"neither place", startDir, {startDir, state}, "", "Error: Can't write the errors file."},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "start");
        std::filesystem::remove_all(root + "state");
        std::filesystem::create_directories(root + "start");
        shell.errorsPath = c.errorsPath;
        shell.errorsFallbackPath = state;
        SetOpenFaultForTesting([&](std::string_view path) {
            return std::find(c.unwritable.begin(), c.unwritable.end(), path) != c.unwritable.end();
        });
        boxes.clear();

        RunPass(main, false);

        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        for (const std::string& path : {startDir, state})
            EXPECT_EQ(std::filesystem::exists(path), path == c.expectedAt) << path;
        if (!c.expectedAt.empty()) {
            EXPECT_EQ(Read(c.expectedAt), ErrorsStart() + shell.curDir + "\r\n");
        }
    }
    SetOpenFaultForTesting(nullptr);
    ExpectRunOver(false);
}

INSTANTIATE_TEST_SUITE_P(Threads, VerifyTest, ::testing::Values(1u, 4u), RunThreadsName);

}  // namespace
}  // namespace brivox::test
