// SPDX-License-Identifier: MIT
// The list that `generate --files-from` reads: file names one a line, or
// NUL-separated as `find -print0` and `fpart -0` write them (a list holding
// a NUL byte is taken as NUL-separated throughout). Private to cli/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"

namespace brivox::cli {

// The entries of a list's bytes, in order; empty entries are dropped.
std::vector<std::string> SplitFileList(std::string_view bytes);

// The bytes of the list at `path`, "-" being standard input. The error, the
// message for the user, says that it could not be opened or that a read
// failed, after any number of bytes.
Result<std::string> ReadFileListBytes(const std::string& path);

// The full paths of the files that the entries name, relative entries taken
// against `dir` (a full path ending in '/'), in order; entries that name a
// directory are passed over, since their files are listed on their own
// lines. With `underDir`, a path outside `dir` is an error (names-only key
// files hold paths below the run's directory only). The error is the
// message for the user.
Result<std::vector<std::string>> ListedFilePaths(const std::vector<std::string>& entries, const std::string& dir,
                                                 bool underDir);

}  // namespace brivox::cli
