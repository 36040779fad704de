// SPDX-License-Identifier: MIT
// Wildcard matching of file names against patterns, shared by the directory
// search, the directory listings and the include and exclude lists.
#pragma once

#include <string_view>

namespace brivox {

// 1 when `name` matches `pattern`, else 0. '?' stands for exactly one
// character of the name (a '.' included) and fails at the end of the name.
// A '*' takes the rest of the current part of the name; on names with several
// dots it lines the rest of the pattern up with the end of the name, so "*.*"
// matches every name, "*.GZ" and "*.TAR.GZ" match "A.TAR.GZ", and "*" and
// "*." match only names without a dot. ASCII letters are compared without
// regard to case; every other byte exactly.
int MatchPattern(std::string_view pattern, std::string_view name);

}  // namespace brivox
