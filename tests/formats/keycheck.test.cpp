// Key file header test: what Generate and Verify find at the key path, the
// questions they ask and what each answer leaves on disk.
#include "formats/keycheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "formats/keyfile.h"
#include "formats/tempdir.h"
#include "headless/driver.h"
#include "shell/state.h"

namespace brivox {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

// 22 bytes of title and two line ends of 2 bytes each make 26, so the 25-byte row further down is
// one byte short of a header.
constexpr std::string_view kHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";
constexpr std::string_view kKeyFile = "Brivox v1.0 -- KeyFile\r\n\r\nMethod:MD5\r\n/data/\r\n";
// Longer than the header, so that it is turned down for what it says and not for its length.
constexpr std::string_view kForeign = "Dear diary, today I wrote no checksums at all.\r\n";

class KeyFileHeaderTest : public ::testing::Test {
protected:
    // The shell state and the window system outlive a test, so both are reset before each one. The
    // temporary directory is a member and already exists at this point.
    void SetUp() override {
        driver::ResetWindowSystem();
        shell = ShellState{};
        shell.useKeyFile = true;
        shell.keyPath = dir / "DATA.KEY";
    }
    // The message box handler holds a pointer to this fixture, and the faults stay set until they
    // are cleared. Left in place they would reach into later tests, the handler through a dead
    // object.
    void TearDown() override {
        driver::SetMessageBoxHandler(nullptr);
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
        shell = ShellState{};
    }
    // Answers every message box with `answer`, noting its type.
    void Answer(int answer) {
        driver::SetMessageBoxHandler([this, answer](std::string_view, std::string_view, UINT type) {
            boxTypes.push_back(type);
            return std::optional<int>(answer);
        });
    }
    // Asks the disk and not the code under test, so a file created or removed by mistake is
    // noticed.
    bool KeyFileExists() const { return std::filesystem::exists(shell.keyPath); }

    TempDir dir;
    std::vector<UINT> boxTypes;
};

// Generate may create a missing file, and replaces a foreign one only after a Yes; Verify never
// changes the disk. A missing file passes without a message in both modes.
TEST_F(KeyFileHeaderTest, QuestionsAndAnswers) {
    struct Case {
        const char* what;
        // Here and in `after`, no value means that no file is there, which is different from an
        // empty file.
        std::optional<std::string_view> before;  // nothing: no file
        bool forGenerate;
        int answer;
        bool expected;
        std::vector<std::string> boxes;  // "caption: text"
        std::optional<std::string_view> after;
    } cases[] = {
        {"missing, Generate creates it", std::nullopt, true, IDYES, true, {}, kHeader},
        {"missing, Verify is refused silently", std::nullopt, false, IDOK, false, {}, std::nullopt},
        {"key file, Generate", kKeyFile, true, IDYES, true, {}, kKeyFile},
        {"key file, Verify", kKeyFile, false, IDOK, true, {}, kKeyFile},
        {"bare header, Verify", kHeader, false, IDOK, true, {}, kHeader},
        {"foreign, Generate, Yes replaces it by the header", kForeign, true, IDYES, true,
         {"Message: Not a Brivox Key File.  Overwrite?"}, kHeader},
        {"foreign, Generate, No leaves it", kForeign, true, IDNO, false,
         {"Message: Not a Brivox Key File.  Overwrite?"}, kForeign},
        {"foreign, Verify", kForeign, false, IDOK, false, {"Verify Error: Not a Brivox Key File."}, kForeign},
        {"shorter than the header, Verify", kHeader.substr(0, 25), false, IDOK, false,
         {"Verify Error: Not a Brivox Key File."}, kHeader.substr(0, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a file, as the one before may have left its own at the same
        // path.
        std::filesystem::remove(shell.keyPath);
        if (c.before) WriteWholeFile(shell.keyPath, *c.before);
        // The log must hold this row's boxes alone: two Generate rows in succession show the same
        // question, and each expects it once.
        driver::ResetWindowSystem();
        boxTypes.clear();
        Answer(c.answer);

        EXPECT_EQ(CheckKeyFileHeader(HWND{}, c.forGenerate), c.expected);
        EXPECT_EQ(driver::MessageBoxLog(), c.boxes);
        // Generate asks with Yes and No, Verify only informs with OK. With no boxes the loop
        // checks nothing, so it is the log above that proves how many there were.
        for (UINT type : boxTypes) EXPECT_EQ(type, c.forGenerate ? MB_YESNO : MB_OK);
        // Stops the test before a missing file is read.
        ASSERT_EQ(KeyFileExists(), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(ReadWholeFile(shell.keyPath), *c.after);
        }
    }
}

// With the option off the answer is a refusal in both modes, whatever is on disk. The first call
// finds no file and the other two a foreign one; the answer is Yes, so a question asked by mistake
// would get leave to overwrite.
TEST_F(KeyFileHeaderTest, UseKeyFileOffTouchesNothing) {
    shell.useKeyFile = false;
    Answer(IDYES);
    EXPECT_FALSE(CheckKeyFileHeader(HWND{}, true));
    WriteWholeFile(shell.keyPath, kForeign);
    EXPECT_FALSE(CheckKeyFileHeader(HWND{}, true));
    EXPECT_FALSE(CheckKeyFileHeader(HWND{}, false));
    EXPECT_TRUE(driver::MessageBoxLog().empty());
    EXPECT_EQ(ReadWholeFile(shell.keyPath), kForeign);
}

TEST_F(KeyFileHeaderTest, AKeyFileThatCannotBeCreatedIsRefusedSilently) {
    shell.keyPath = dir / "no such dir/DATA.KEY";
    Answer(IDYES);
    // Calls the inner test for its detailed result, as CheckKeyFileHeader gives only true or
    // false.
    EXPECT_EQ(TestKeyFileHeader(HWND{}, true), HeaderTest::Refused);
    EXPECT_TRUE(driver::MessageBoxLog().empty());
}

// A file that exists but cannot be opened or read may well be a key file:
// it is refused with a message, never emptied.
TEST_F(KeyFileHeaderTest, AnUnreadableFileIsNeverReplaced) {
    // Two kinds of failure and two modes make four rounds, and all of them must end in the same
    // message and the same bytes.
    for (bool failOpen : {true, false}) {
        for (bool forGenerate : {true, false}) {
            SCOPED_TRACE(std::string(failOpen ? "open" : "read") + (forGenerate ? " Generate" : " Verify"));
            driver::ResetWindowSystem();
            WriteWholeFile(shell.keyPath, kKeyFile);
            // The fault is tied to the end of the path, so other files still open and read as
            // usual.
            auto isKey = [](std::string_view path) { return path.ends_with("DATA.KEY"); };
            if (failOpen)
                SetOpenFaultForTesting(isKey);
            else
                SetReadFaultForTesting(isKey);
            // Yes is the dangerous answer: if the overwrite question came up here, the key file
            // would be lost.
            Answer(IDYES);
            EXPECT_FALSE(CheckKeyFileHeader(HWND{}, forGenerate));
            // Cleared in every round; an open fault left over from the first rounds would hide the
            // read fault that the later ones are meant to test.
            SetOpenFaultForTesting(nullptr);
            SetReadFaultForTesting(nullptr);
            EXPECT_EQ(driver::MessageBoxLog(), std::vector<std::string>{"Error: Cannot read the Key File."});
            EXPECT_EQ(ReadWholeFile(shell.keyPath), kKeyFile);
        }
    }
}

}  // namespace
}  // namespace brivox
