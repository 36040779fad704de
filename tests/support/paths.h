// SPDX-License-Identifier: MIT
// Where the tests find the built programs and the source tree.
#pragma once

#include <string>

namespace brivox::test {

std::string BinDir();     // folder of brivox and brivox-cli
std::string SourceDir();  // root of the source tree

}  // namespace brivox::test
