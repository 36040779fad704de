// Errors file: the byte-exact report of a Verify run.
#include "formats/errorsfile.h"

#include <gtest/gtest.h>

#include "formats/keyfile.h"
#include "formats/tempdir.h"
#include "shell/state.h"

namespace brivox {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

class ErrorsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell = ShellState{};
        shell.curDir = "/home/ann/cur/";
        shell.errorsPath = dir / "BRIVOX.ERR";
        shell.keyPath = "/home/ann/keys/DATA.KEY";
    }
    void TearDown() override { shell = ShellState{}; }
    TempDir dir;
};

TEST_F(ErrorsFileTest, ReportHoldsHeaderKeyFileDirectoriesAndFailures) {
    WriteWholeFile(shell.errorsPath, "an earlier, longer report that must disappear entirely\r\n");
    HFILE file = CreateErrorsFile();
    ASSERT_NE(file, HFILE_ERROR);
    // The directories as Verify resolves them: the header's empty line, then
    // a ".\" line written as the current directory.
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine("", shell.curDir).directory));
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine(".\\", shell.curDir).directory));
    EXPECT_TRUE(WriteFailureLine(file, "SEVEN.C", kReasonMismatch));
    EXPECT_TRUE(WriteFailureLine(file, "EIGHT.TX", kReasonNotFound));
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/sub dir/"));
    EXPECT_TRUE(WriteFailureLine(file, "my file.txt", "Can't read file"));
    _lclose(file);
    EXPECT_EQ(ReadWholeFile(shell.errorsPath),
              "Brivox v1.0  --  Errors File\r\n"
              "/home/ann/keys/DATA.KEY\r\n"
              "\r\n"
              "/home/ann/cur/\r\n"
              "\tSEVEN.C\t\tCRCs don't match\r\n"
              "\tEIGHT.TX\tCan't find file\r\n"
              "/data/sub dir/\r\n"
              "\tmy file.txt\tCan't read file\r\n");
}

TEST_F(ErrorsFileTest, WithoutAReportNothingIsWritten) {
    shell.errorsPath = dir / "no such dir/BRIVOX.ERR";
    HFILE file = CreateErrorsFile();
    EXPECT_EQ(file, HFILE_ERROR);
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/"));
    EXPECT_TRUE(WriteFailureLine(file, "A.TXT", kReasonMismatch));
}

}  // namespace
}  // namespace brivox
