// SPDX-License-Identifier: MIT
// Errors file: the byte-exact report of a Verify run.
#include "formats/errorsfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "formats/keyfile.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each test gets a fixture of its own, and with it a fresh directory. Neither the current
// directory nor the key file is created: their paths only appear as text in the report.
class ErrorsFileTest : public ::testing::Test {
protected:
    // Must stay above errorsPath, whose initializer uses it: members are set up in the order they
    // are declared.
    TempDir dir;
    std::string curDir = "/home/ann/cur/";
    std::string errorsPath = dir / "BRIVOX.ERR";
    std::string keyPath = "/home/ann/keys/DATA.KEY";
};

TEST_F(ErrorsFileTest, ReportHoldsHeaderKeyFileDirectoriesAndFailures) {
    // The earlier report is made longer on purpose at its second line: if creating did not empty
    // the file, its remains could show in the comparison below.
    WriteFile(errorsPath, "Brivox v1.0  --  Errors File\r\n/an/earlier/longer/report/that/must/disappear/entirely\r\n");
    HFILE file = CreateErrorsFile(errorsPath, keyPath).file;
    ASSERT_NE(file, HFILE_ERROR);
    // The directories as Verify resolves them: the header's empty line, then
    // a ".\" line written as the current directory.
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine("", curDir).directory));
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine(".\\", curDir).directory));
    // The padding follows the length of the name: "SEVEN.C" has 7 bytes and gets two TABs,
    // "EIGHT.TX" has 8 and gets one.
    EXPECT_TRUE(WriteFailureLine(file, "SEVEN.C", kReasonMismatch));
    EXPECT_TRUE(WriteFailureLine(file, "EIGHT.TX", kReasonNotFound));
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/sub dir/"));
    EXPECT_TRUE(WriteFailureLine(file, "my file.txt", "Can't read file"));
    // Closed before the file is read back, so that the comparison sees everything that was
    // written.
    _lclose(file);
    EXPECT_EQ(ReadFile(errorsPath),
              "Brivox v1.0  --  Errors File\r\n"
              "/home/ann/keys/DATA.KEY\r\n"
              "\r\n"
              "/home/ann/cur/\r\n"
              "\tSEVEN.C\t\tCRCs don't match\r\n"
              "\tEIGHT.TX\tCan't find file\r\n"
              "/data/sub dir/\r\n"
              "\tmy file.txt\tCan't read file\r\n");
}

// When no report could be created the caller holds HFILE_ERROR, and the writers take that as "no
// report wanted": they return success and write nothing. Verify can thus call them without asking
// first whether a report exists.
TEST_F(ErrorsFileTest, WithoutAReportNothingIsWritten) {
    errorsPath = dir / "no such dir/BRIVOX.ERR";
    HFILE file = CreateErrorsFile(errorsPath, keyPath).file;
    EXPECT_EQ(file, HFILE_ERROR);
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/"));
    EXPECT_TRUE(WriteFailureLine(file, "A.TXT", kReasonMismatch));
    EXPECT_FALSE(std::filesystem::exists(errorsPath));
    // A missing directory on the way to the report is not created either.
    EXPECT_FALSE(std::filesystem::exists(dir / "no such dir"));
}

// Only a report, or an empty file, is replaced: any other file at the path is
// refused and left as it was, unless replacing any file was asked for, and a
// link is never followed, whatever it points to.
TEST_F(ErrorsFileTest, OnlyAReportIsReplacedAndNoLinkIsFollowed) {
    const std::string target = dir / "victim.txt";
    const struct {
        const char* what;
        // Run inside the loop, after the paths were reset, and not when the table is built; the
        // lambdas refer to errorsPath and target.
        std::function<void()> arrange;
        bool replaceAny;
        ErrorsFileStatus status;
    } cases[] = {
        {"no file", [] {}, false, ErrorsFileStatus::Created},
        {"an empty file", [&] { WriteFile(errorsPath, ""); }, false, ErrorsFileStatus::Created},
        {"an earlier report", [&] { WriteFile(errorsPath, "Brivox v1.0  --  Errors File\r\n/k\r\n"); }, false,
         ErrorsFileStatus::Created},
        {"the user's notes", [&] { WriteFile(errorsPath, "notes\n"); }, false, ErrorsFileStatus::NotErrorsFile},
        {"the user's notes, replacing asked for", [&] { WriteFile(errorsPath, "notes\n"); }, true,
         ErrorsFileStatus::Created},
        {"a link to the user's file", [&] { std::filesystem::create_symlink(target, errorsPath); }, false,
         ErrorsFileStatus::NotErrorsFile},
        {"a link to a report", [&] {
             // The strictest row: the link leads to a real report and replacing any file is
             // allowed, yet the link is still refused.
             WriteFile(target, "Brivox v1.0  --  Errors File\r\n/k\r\n");
             std::filesystem::create_symlink(target, errorsPath);
         }, true, ErrorsFileStatus::NotErrorsFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target, "victim\n");
        // Removing a link deletes the link and not its target, so the victim written just above
        // survives from row to row.
        std::filesystem::remove(errorsPath);
        c.arrange();
        // Read after arrange(), since one row rewrites the target itself.
        const std::string before = ReadFile(target);
        const NewErrorsFile errors = CreateErrorsFile(errorsPath, keyPath, c.replaceAny);
        EXPECT_EQ(errors.status, c.status);
        // Handle and status must agree: there is an open file exactly when the status is Created.
        EXPECT_EQ(errors.file != HFILE_ERROR, c.status == ErrorsFileStatus::Created);
        if (errors.file != HFILE_ERROR) _lclose(errors.file);
        EXPECT_EQ(ReadFile(target), before) << "a link's target is never written";
        if (c.status == ErrorsFileStatus::Created) {
            EXPECT_EQ(ReadFile(errorsPath), "Brivox v1.0  --  Errors File\r\n/home/ann/keys/DATA.KEY\r\n");
        } else if (!std::filesystem::is_symlink(errorsPath)) {
            // The only refused row without a link is the one with the notes. For a link this read
            // would go through to the target, which was already compared above.
            EXPECT_EQ(ReadFile(errorsPath), "notes\n");
        }
    }
}

}  // namespace
}  // namespace brivox
