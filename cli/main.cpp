// SPDX-License-Identifier: MIT
// brivox-cli: computes checksums of files from the command line.
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) { return brivox::cli::Main(argc, argv, {std::cout, std::cerr}); }
