// SPDX-License-Identifier: MIT
#include "support/paths.h"

namespace brivox::test {

std::string BinDir() { return BRIVOX_BIN_DIR; }
std::string SourceDir() { return BRIVOX_SOURCE_DIR; }

}  // namespace brivox::test
