// SPDX-License-Identifier: MIT
// The errors file: the report that every Verify run writes at the shell's
// errors path, replacing the previous one. Never read back by the program.
// Every line ends in CR LF:
//
//   Brivox v1.0  --  Errors File        header
//   /home/ann/keys/DATA.KEY             the key file verified
//                                       the key file header's empty line
//   /home/ann/data/                     each directory line, as resolved
//   <TAB>A.TXT<TAB><TAB>CRCs don't match  each failed file, with its reason
//   <TAB>LONGNAME.TXT<TAB>Can't find file
#pragma once

#include <string>
#include <string_view>

#include "os/files.h"
#include "os/result.h"

namespace brivox {

inline constexpr std::string_view kErrorsHeader = "Brivox v1.0  --  Errors File\r\n";

// Reasons of a failed file. The pass may give any other reason text.
inline constexpr std::string_view kReasonMismatch = "CRCs don't match";
inline constexpr std::string_view kReasonNotFound = "Can't find file";

// Whole lines, CR LF included.
std::string ErrorsFileStart(std::string_view keyPath);  // header and key file line
std::string ErrorsDirectoryLine(std::string_view directory);
// TAB, the name as the key file gives it, two TABs after a name of fewer than
// 8 bytes or one after a longer one, the reason. A name or directory holding
// LF or CR is written escaped as a GNU check file line escapes it ("\a\nb").
std::string FailureLine(std::string_view name, std::string_view reason);

// Creates the errors file at `errorsPath`, or replaces an earlier report
// there, and writes its header and the line naming `keyPath`. Only a report
// (a file beginning with the errors file header) or an empty file is
// replaced; any other existing file is refused and left untouched, unless
// `replaceAnyFile`. A symbolic link is never followed: it is refused too.
enum class ErrorsFileStatus { Created, NotErrorsFile, CannotCreate };
struct NewErrorsFile {
    HFILE file = HFILE_ERROR;  // open behind the first lines when Created
    ErrorsFileStatus status = ErrorsFileStatus::CannotCreate;
};
NewErrorsFile CreateErrorsFile(const std::string& errorsPath, const std::string& keyPath,
                               bool replaceAnyFile = false);
// The same into a file the caller opened and keeps (one in memory, say):
// emptied, then the first lines.
NewErrorsFile StartErrorsFile(HFILE file, const std::string& keyPath);
inline constexpr std::string_view kNotErrorsFile = "The errors file exists and is not an errors file.";

// Write one line whole. With the handle -1 (no report) they write nothing.
Status WriteErrorsDirectory(HFILE file, std::string_view directory);
Status WriteFailureLine(HFILE file, std::string_view name, std::string_view reason);

}  // namespace brivox
