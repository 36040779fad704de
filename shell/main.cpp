// The dialog program: the window system on the terminal, the resources, and
// the shell's entry point. It reads no command line.
#include <cstdio>

#include "terminal/terminal.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace {
// Every dialog of the program fits a screen of this size.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;
}  // namespace

int main() {
    auto session = brivox::StartTerminal();
    if (!session) {
        std::fprintf(stderr, "brivox: %s\n", session.error().c_str());
        return 1;
    }
    (*session)->SetMinimumSize(kScreenColumns, kScreenRows);
    brivox::InstallResources();
    return brivox::BrivoxMain();
}
