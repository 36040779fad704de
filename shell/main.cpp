// The dialog program: the window system on the terminal, the resources, and
// the shell's entry point. It reads no command line.
#include <cstdio>

#include "resources/resources.h"
#include "shell/shell.h"

int main() {
    std::fputs("brivox: the terminal screen is not available in this build\n", stderr);
    return 1;
}
