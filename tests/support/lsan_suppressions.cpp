// SPDX-License-Identifier: MIT
// Leak reports that are not the program's, for the test binary itself when it
// is built with the address sanitizer: fontconfig keeps some of what its
// first match allocates until the process ends, unreachable from any root
// the leak checker sees, and SDL's X11 video, which the X error test starts
// in this process, leaves Xlib's, xcb's and D-Bus's (the same as
// tests/desktop/lsan.supp says for the programs the desktop tests start).
// Nothing of Brivox's own is suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libSDL2\n";
}
