#include <cstdio>

// Placeholder until the dialog program lands: points to the command line front end.
int main() {
    std::fputs("brivox: the dialog program is not built yet; try brivox-cli methods\n", stderr);
    return 1;
}
