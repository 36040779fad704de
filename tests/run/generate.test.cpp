// SPDX-License-Identifier: MIT
// Whole Generate runs through RunPass on small trees.
#include <algorithm>
#include <string>
#include <vector>

#include "run/run_fixture.h"

namespace brivox::test {
namespace {

using GenerateTest = RunTest;

TEST_P(GenerateTest, WritesDirectoriesDepthFirstWithTheirFileLines) {
    Write("ABCD.TXT", "one");
    Write("SEVEN.C", "");
    Write("sub/EIGHTCHR", "three");
    Write("sub/deep/x.y", "four");
    Write("empty/.hidden", "never");
    Write(".dot/A.TXT", "never");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    IncludeAll();
    shell.includeSubdirs = true;
    const std::string start = shell.curDir;
    AnswerOptions(false, true);

    RunPass(main, true);

    EXPECT_EQ(KeyFile(), std::string(kHeader) + "Method:CRC-32\r\n" + start + "\r\n" +
                             FileLine("ABCD.TXT", ChecksumOf(kCrc32, "one")) +
                             FileLine("SEVEN.C", ChecksumOf(kCrc32, "")) +
                             start + "empty/\r\n" +
                             start + "sub/\r\n" + FileLine("EIGHTCHR", ChecksumOf(kCrc32, "three")) +
                             start + "sub/deep/\r\n" + FileLine("x.y", ChecksumOf(kCrc32, "four")));
    EXPECT_EQ(shell.curDir, start);
    EXPECT_TRUE(driver::MessageBoxLog().empty());
    ExpectRunOver(true);
}

TEST_P(GenerateTest, NamesOnlyThenAppendedRunKeepsTheOldRun) {
    Write("A.TXT", "a");
    Write("sub/B.TXT", "b");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    IncludeAll();
    shell.includeSubdirs = true;

    AnswerOptions(true, true);
    RunPass(main, true);
    const std::string first = std::string(kHeader) + "Method:CRC-32\r\n.\\\r\n" +
                              FileLine("A.TXT", ChecksumOf(kCrc32, "a")) + ".\\sub/\r\n" +
                              FileLine("B.TXT", ChecksumOf(kCrc32, "b"));
    EXPECT_EQ(KeyFile(), first);
    ExpectRunOver(true);

    // The options are off again; the second run appends under its own method.
    SendDlgItemMessage(main, IDC_METHOD, CB_SETCURSEL, kSum16, 0);
    shell.includeSubdirs = false;
    driver::PushIdleStep([] {
        HWND dlg = GetActiveWindow();
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_NAMESONLY), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_OVERWRITE), BST_UNCHECKED);
        driver::PressKey(VK_RETURN);
    });
    RunPass(main, true);
    EXPECT_EQ(KeyFile(), first + "Method:Checksum 16\r\n" + shell.curDir + "\r\n" +
                             FileLine("A.TXT", ChecksumOf(kSum16, "a")));
    ExpectRunOver(true);
}

// Yes replaces the file only with a whole key file at the end of the run: a
// run cancelled before leaves the file as it was.
TEST_P(GenerateTest, YesToOverwriteThenCancelLeavesTheFileAsItWas) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "NOTKEY.TXT");
    std::ofstream(shell.keyPath) << "some other text\r\n";
    IncludeAll();
    AnswerOptions(true, true, /*cancel=*/true);

    RunPass(main, true);

    EXPECT_EQ(KeyFile(), "some other text\r\n");
    EXPECT_EQ(driver::MessageBoxLog(), std::vector<std::string>{"Message: Not a Brivox Key File.  Overwrite?"});
    EXPECT_EQ(runState, RUN_STOPPED);
    ExpectRunOver(true);
}

// The question comes with No as its default: neither Enter nor Esc may
// turn the user's file into a key file. The run goes on in display mode.
TEST_P(GenerateTest, EnterOrEscAtNotAKeyFileKeepsTheFile) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "NOTES.TXT");
    IncludeAll();
    driver::SetMessageBoxHandler(nullptr);  // the box shows and takes the key
    for (int key : {VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE(key);
        std::ofstream(shell.keyPath, std::ios::binary | std::ios::trunc) << "my notes\r\n";
        std::string shownAtPause;
        driver::PushIdleStep([key] {
            ASSERT_TRUE(driver::ScreenContains("Not a Brivox Key File.  Overwrite?"));
            driver::PressKey(key);
        });
        driver::PushIdleStep([&shownAtPause] {
            shownAtPause = Field(IDC_RESULT);
            driver::PressKey(VK_ESCAPE);  // Cancel at the display pause
        });

        RunPass(main, true);

        EXPECT_EQ(KeyFile(), "my notes\r\n");
        EXPECT_EQ(shownAtPause, ChecksumOf(kCrc32, "a"));
        ExpectRunOver(true);
    }
}

// A Generate that would choose no file ends at once with a message that
// says why, before any dialog: the key file is neither made nor touched.
// The search for a chosen file goes into subdirectories as the walk does.
TEST_P(GenerateTest, NothingChosenSaysWhyAndLeavesTheKeyFileAlone) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> include, exclude;
        bool subdirs;
        std::string box;  // empty: files are chosen and the run goes on
    };
    const std::string none = "Message: No files chosen.";
    for (const Case& c : {
             Case{"no pattern, no selection", {"A.TXT"}, {}, {}, false, none},
             Case{"the old star", {"A.TXT", "B.JPG"}, {"*"}, {}, false,
                  none + " \"*\" matches only names without a dot; \"*.*\" matches every name."},
             Case{"patterns matching nothing", {"A.TXT"}, {"*.XYZ", "DATA*", "*.ISO"}, {}, false,
                  none + " \"DATA*\" matches only names without a dot; \"*.*\" matches every name."
                         " \"*.XYZ\" and \"*.ISO\" match no file."},
             Case{"all excluded", {"A1.TXT", "AB.TXT"}, {"*.TXT"}, {"A*.TXT"}, false,
                  none + " Exclude leaves out every file that Include matches."},
             Case{"an empty folder", {}, {"*.*"}, {}, false, none},
             Case{"only the key file matches", {"K.KEY"}, {"*.KEY"}, {}, false, none},
             Case{"only a subdirectory's file, subdirectories off", {"sub/X.TXT"}, {"*.TXT"}, {}, false, none},
             Case{"only a subdirectory's file, subdirectories on", {"sub/X.TXT"}, {"*.TXT"}, {}, true, ""},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(shell.curDir);
        std::filesystem::create_directories(shell.curDir);
        for (const std::string& f : c.files) Write(f, "x");
        HWND main = MainWindow();
        UseKeyFile(shell.curDir, "K.KEY");
        const std::string before = "Brivox v1.0 -- KeyFile\r\n\r\nMethod:CRC-32\r\n";
        std::ofstream(shell.keyPath, std::ios::binary) << before;
        IncludeList() = {};
        ExcludeList() = {};
        for (const std::string& p : c.include) AddPattern(IncludeList(), p);
        for (const std::string& p : c.exclude) AddPattern(ExcludeList(), p);
        shell.includeSubdirs = c.subdirs;
        const std::size_t logged = driver::MessageBoxLog().size();
        if (c.box.empty()) AnswerOptions(false, false);

        RunPass(main, true);  // no idle step for a run that chooses nothing: a dialog would throw

        const std::vector<std::string> boxes(driver::MessageBoxLog().begin() + static_cast<long>(logged),
                                             driver::MessageBoxLog().end());
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(KeyFile(), before);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(KeyFile(), before);
            EXPECT_EQ(runState, RUN_STOPPED);
        }
        ExpectRunOver(true);
        DestroyWindow(main);
        mainWindow = HWND{};
    }
}

TEST_P(GenerateTest, SelectedFilesTakePartInTheStartDirectoryOnly) {
    Write("A.TXT", "a");
    Write("B.TXT", "b");
    Write("sub/A.TXT", "a2");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    shell.includeSubdirs = true;
    SendDlgItemMessage(main, IDC_FILES, LB_SETSEL, 1, 1);  // B.TXT
    AnswerOptions(false, true);

    RunPass(main, true);

    EXPECT_EQ(KeyFile(), std::string(kHeader) + "Method:CRC-32\r\n" + shell.curDir + "\r\n" +
                             FileLine("B.TXT", ChecksumOf(kCrc32, "b")) + shell.curDir + "sub/\r\n");
    ExpectRunOver(true);
}

TEST_P(GenerateTest, KeyFileIsSkippedInItsOwnDirectoryOnly) {
    Write("KEYS.KEY", "");
    Write("sub/KEYS.KEY", "k");
    HWND main = MainWindow();
    UseKeyFile(shell.curDir, "KEYS.KEY");
    IncludeAll();
    shell.includeSubdirs = true;
    AnswerOptions(false, false);

    RunPass(main, true);

    EXPECT_EQ(KeyFile(), std::string(kHeader) + "Method:CRC-32\r\n" + shell.curDir + "\r\n" + shell.curDir +
                             "sub/\r\n" + FileLine("KEYS.KEY", ChecksumOf(kCrc32, "k")));
}

TEST_P(GenerateTest, DisplayModeShowsEachChecksumAndWaitsForNext) {
    Write("A.TXT", "abc");
    Write("B.TXT", "message digest");
    HWND main = MainWindow(kMd4);
    IncludeAll();
    std::vector<std::string> shown;
    driver::SetIdleHandler([&] {
        HWND dlg = ProgressDialog();
        EXPECT_TRUE(IsWindowVisible(dlg));
        EXPECT_EQ(GetWindowText(dlg), "Generating");
        EXPECT_EQ(Field(IDC_KEYNAME), "<none>");
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_WIDERESULT)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_MSGLABEL)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_FINISH)));
        shown.push_back(Field(IDC_CURFILE) + " " + Field(IDC_COUNT) + " " + Field(IDC_WIDERESULT));
        driver::Click(GetDlgItem(dlg, IDC_NEXT));
        return true;
    });

    RunPass(main, true);

    EXPECT_EQ(shown, (std::vector<std::string>{"A.TXT 1 A448017AAF21D8525FC10AE87AA6729D",
                                               "B.TXT 2 D9130A8164549FE818874806E1C7014B"}));
    ExpectRunOver(true);
}

// Finish at the first checksum shows the others without a pause: one stop
// for three files, and the run ends by itself.
TEST_P(GenerateTest, FinishInDisplayModeShowsTheRestWithoutPausing) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) Write(name, name);
    HWND main = MainWindow(kMd4);
    IncludeAll();
    std::vector<std::string> stops;
    driver::SetIdleHandler([&] {
        HWND dlg = ProgressDialog();
        stops.push_back(Field(IDC_CURFILE));
        driver::Click(GetDlgItem(dlg, IDC_FINISH));
        return true;
    });

    RunPass(main, true);

    EXPECT_EQ(stops, std::vector<std::string>{"A.TXT"});
    ExpectRunOver(true);
}

// A file from 4 MiB on shows how far it is read, beside its name, while it
// is read; a smaller one shows nothing, also right after a large one.
TEST_P(GenerateTest, ALargeFileShowsHowFarItIsRead) {
    Write("BIG.BIN", std::string(8u << 20, 'x'));
    Write("sub/SMALL.TXT", std::string(1u << 20, 's'));  // walked after BIG.BIN
    HWND main = MainWindow();
    IncludeAll();
    shell.includeSubdirs = true;
    shell.runThreads = 1;  // the reads happen on this thread, between the dialog's updates
    std::vector<std::string> whileRead;
    SetSlowReadForTesting([&whileRead](std::string_view path) {
        if (path.ends_with("BIG.BIN")) whileRead.push_back(Field(IDC_FILEPERCENT));
    });
    std::vector<std::string> atPauses;
    driver::SetIdleHandler([&atPauses] {
        atPauses.push_back(Field(IDC_CURFILE) + ": " + Field(IDC_FILEPERCENT));
        driver::Click(GetDlgItem(ProgressDialog(), IDC_NEXT));
        return true;
    });

    RunPass(main, true);
    SetSlowReadForTesting(nullptr);

    EXPECT_EQ(atPauses, (std::vector<std::string>{"BIG.BIN: 100 %", "SMALL.TXT: "}));
    ASSERT_GE(whileRead.size(), 3u);
    EXPECT_EQ(whileRead.front(), "");  // nothing read yet
    EXPECT_NE(std::find(whileRead.begin(), whileRead.end(), "50 %"), whileRead.end());
    int last = 0;
    for (std::size_t i = 1; i < whileRead.size(); ++i) {
        ASSERT_TRUE(whileRead[i].ends_with(" %")) << whileRead[i];
        const int percent = std::stoi(whileRead[i]);
        EXPECT_GE(percent, last);
        last = percent;
    }
    ExpectRunOver(true);
}

TEST_P(GenerateTest, CancelInTheMiddleOfALargeFileWritesNoLineForIt) {
    Write("A.TXT", "a");
    Write("BIG.BIN", std::string(1 << 20, 'x'));
    Write("C.TXT", "c");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    IncludeAll();
    AnswerOptions(false, false);
    // Esc arrives while the large file is being read, on the run's thread.
    shell.runThreads = 1;
    SetReadFaultForTesting([](std::string_view path) {
        if (path.ends_with("BIG.BIN")) driver::PressKey(VK_ESCAPE);
        return false;
    });

    RunPass(main, true);

    // The key file was new: a cancelled run leaves none.
    EXPECT_FALSE(std::filesystem::exists(shell.keyPath));
    EXPECT_EQ(runState, RUN_STOPPED);
    ExpectRunOver(true);
}

TEST_P(GenerateTest, UnreadableFilesGetNoLineAndTheRestOfTheDirectoryGoesOn) {
    for (std::string name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) Write(name, name);
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    IncludeAll();
    AnswerOptions(false, true);
    SetOpenFaultForTesting([](std::string_view path) { return path.ends_with("/B.TXT"); });
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("/D.TXT"); });
    std::string count;
    driver::SetMessageBoxHandler([&](std::string_view, std::string_view, UINT) {
        count = Field(IDC_COUNT);
        return std::optional<int>(IDOK);
    });

    RunPass(main, true);

    EXPECT_EQ(KeyFile(), std::string(kHeader) + "Method:CRC-32\r\n" + shell.curDir + "\r\n" +
                             FileLine("A.TXT", ChecksumOf(kCrc32, "A.TXT")) +
                             FileLine("C.TXT", ChecksumOf(kCrc32, "C.TXT")) +
                             FileLine("E.TXT", ChecksumOf(kCrc32, "E.TXT")));
    EXPECT_EQ(driver::MessageBoxLog(), std::vector<std::string>{"Warning: 2 file(s) could not be read."});
    EXPECT_EQ(count, "5");  // unreadable files are counted as started
    ExpectRunOver(true);
}

// A key file write that fails, at any line, ends the run with a message and
// leaves the key file as it was before the run: absent when it was new, its
// old runs when the run was to be appended.
TEST_P(GenerateTest, FailedKeyFileWriteLeavesTheKeyFileAsItWas) {
    Write("A.TXT", "a");
    Write("B.TXT", "b");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    const std::string old = std::string(kHeader) + "Method:CRC-32\r\n/old/\r\n\tOLD.TXT\t\t3AB551CE\r\n";
    // Writes: 1 the header or the old runs, 2 the method line, 3 the
    // directory line, 4 and 5 the file lines.
    for (const bool existing : {false, true}) {
        for (const int failingWrite : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(existing ? "appending, write " : "new, write ") + std::to_string(failingWrite));
            std::filesystem::remove(shell.keyPath);
            if (existing) std::ofstream(shell.keyPath, std::ios::binary) << old;
            IncludeAll();
            AnswerOptions(false, false);
            int writes = 0;
            SetWriteFaultForTesting([&](std::string_view path) {
                return path == shell.keyPath && ++writes == failingWrite;
            });
            std::vector<std::string> boxes;
            driver::SetMessageBoxHandler([&](std::string_view text, std::string_view caption, UINT) {
                boxes.push_back(std::string(caption) + ": " + std::string(text));
                return std::optional<int>(IDOK);
            });

            RunPass(main, true);

            EXPECT_EQ(std::filesystem::exists(shell.keyPath), existing);
            if (existing) {
                EXPECT_EQ(KeyFile(), old);
            }
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "keys/"), {}), existing ? 1 : 0)
                << "no other file beside it";
            EXPECT_EQ(boxes, std::vector<std::string>{"Error: Can't write key file."});
            ExpectRunOver(true);
            SetWriteFaultForTesting(nullptr);
        }
    }
}

// Another writer on the key file: a run while another run holds it ends at
// once; one whose key file another program wrote during the run (here while
// the Generate Options wait) leaves that version and keeps its own beside
// it. Each says so in a message box.
TEST_P(GenerateTest, AnotherWriterOnTheKeyFileIsToldAndNothingIsLost) {
    Write("A.TXT", "a");
    HWND main = MainWindow();
    UseKeyFile(root + "keys/", "K.KEY");
    const std::string old = std::string(kHeader) + "Method:CRC-32\r\n/old/\r\n\tOLD.TXT\t\t3AB551CE\r\n";
    const std::string theirs = old + "/theirs/\r\n";
    std::vector<std::string> boxes;
    driver::SetMessageBoxHandler([&](std::string_view text, std::string_view caption, UINT) {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return std::optional<int>(IDOK);
    });
    std::ofstream(shell.keyPath, std::ios::binary) << old;

    {
        WriterLock other = WriterLock::Take(shell.keyPath, false);
        ASSERT_EQ(other.state(), WriterLock::State::Held);
        IncludeAll();
        RunPass(main, true);
        EXPECT_EQ(boxes, std::vector<std::string>{"Error: Another run is writing the Key File."});
        EXPECT_EQ(KeyFile(), old);
        ExpectRunOver(true);
    }

    boxes.clear();
    IncludeAll();
    driver::PushIdleStep([&] {
        std::ofstream(shell.keyPath, std::ios::binary | std::ios::app) << "/theirs/\r\n";
        driver::PressKey(VK_RETURN);
    });
    RunPass(main, true);
    EXPECT_EQ(KeyFile(), theirs);
    // The run read the key file after the other program wrote it: its
    // version holds that, and its own run.
    EXPECT_EQ(Read(shell.keyPath + ".new"),
              theirs + "Method:CRC-32\r\n" + shell.curDir + "\r\n" + FileLine("A.TXT", ChecksumOf(kCrc32, "a")));
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: The Key File was changed by another program during the run; it is "
                                              "left as it is.  This run's Key File is kept as " +
                                              shell.keyPath + ".new."});
    ExpectRunOver(true);
}

INSTANTIATE_TEST_SUITE_P(Threads, GenerateTest, ::testing::Values(1u, 4u), RunThreadsName);

}  // namespace
}  // namespace brivox::test
