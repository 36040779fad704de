// SPDX-License-Identifier: MIT
// Leak reports that are not the program's, for the test binary itself when it
// is built with the address sanitizer: fontconfig keeps some of what its
// first match allocates until the process ends, unreachable from any root
// the leak checker sees (the same as tests/desktop/lsan.supp says for the
// programs the desktop tests start). Tests that measure fonts in this
// process meet it; nothing of Brivox's own is suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
