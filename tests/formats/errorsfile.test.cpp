// Errors file: the byte-exact report of a Verify run.
#include "formats/errorsfile.h"

#include <gtest/gtest.h>

#include "formats/keyfile.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class ErrorsFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string curDir = "/home/ann/cur/";
    std::string errorsPath = dir / "BRIVOX.ERR";
    std::string keyPath = "/home/ann/keys/DATA.KEY";
};

TEST_F(ErrorsFileTest, ReportHoldsHeaderKeyFileDirectoriesAndFailures) {
    WriteFile(errorsPath, "an earlier, longer report that must disappear entirely\r\n");
    HFILE file = CreateErrorsFile(errorsPath, keyPath);
    ASSERT_NE(file, HFILE_ERROR);
    // The directories as Verify resolves them: the header's empty line, then
    // a ".\" line written as the current directory.
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine("", curDir).directory));
    EXPECT_TRUE(WriteErrorsDirectory(file, ClassifyKeyLine(".\\", curDir).directory));
    EXPECT_TRUE(WriteFailureLine(file, "SEVEN.C", kReasonMismatch));
    EXPECT_TRUE(WriteFailureLine(file, "EIGHT.TX", kReasonNotFound));
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/sub dir/"));
    EXPECT_TRUE(WriteFailureLine(file, "my file.txt", "Can't read file"));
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

TEST_F(ErrorsFileTest, WithoutAReportNothingIsWritten) {
    errorsPath = dir / "no such dir/BRIVOX.ERR";
    HFILE file = CreateErrorsFile(errorsPath, keyPath);
    EXPECT_EQ(file, HFILE_ERROR);
    EXPECT_TRUE(WriteErrorsDirectory(file, "/data/"));
    EXPECT_TRUE(WriteFailureLine(file, "A.TXT", kReasonMismatch));
    EXPECT_FALSE(std::filesystem::exists(errorsPath));
    EXPECT_FALSE(std::filesystem::exists(dir / "no such dir"));
}

}  // namespace
}  // namespace brivox
