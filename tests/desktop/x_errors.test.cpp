// SPDX-License-Identifier: MIT
// X errors on a real X server (Xvfb), in this process: an error on a window
// the program closed is logged and passed over; any other stays with the
// handler that was there before (Xlib's, which ends the program).
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>

#include "desktop/desktop_fixture.h"
#include "desktop/x_wait.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the headers above.
#include <X11/Xlib.h>

namespace brivox::test {
namespace {

struct Fatal {
    int count = 0;
    unsigned long id = 0;
};
Fatal fatal;

int RecordFatal(::Display*, XErrorEvent* error) {
    ++fatal.count;
    fatal.id = error->resourceid;
    return 0;
}

// What SDL's wake-up does: a ClientMessage sent to `target` on a
// connection of its own, waited for.
void SendTo(::Display* x, ::Window target) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.format = 32;
    XSendEvent(x, target, 0, 0, &e);
    XSync(x, 0);
}

TEST(XErrors, AnEventSentToAClosedWindowIsLoggedAndOtherErrorsStayWithTheOldHandler) {
    if (!Xvfb::Available()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server(320, 240);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    XSetErrorHandler(RecordFatal);  // stands for Xlib's default, which would end the test
    desktop::InstallXErrorHandler();
    const char* before = std::getenv("DISPLAY");
    const std::string display = before ? before : "";
    setenv("DISPLAY", server.Display().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ::Display* x = XOpenDisplay(server.Display().c_str());
    ASSERT_TRUE(x);

    SDL_Window* closed = SDL_CreateWindow("closed", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
    SDL_Window* open = SDL_CreateWindow("open", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(closed && open) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(closed, &info));
    const ::Window closedId = info.info.x11.window;
    desktop::NoteClosingWindow(closed);
    SDL_DestroyWindow(closed);
    SDL_PumpEvents();  // the destruction reaches the server

    SendTo(x, closedId);
    EXPECT_EQ(fatal.count, 0) << "an event sent to a closed window ended the program";
    EXPECT_TRUE(desktop::IgnorableXError(BadWindow, closedId));
    EXPECT_FALSE(desktop::IgnorableXError(BadAtom, closedId));

    // A window that was never the program's: the error is not swallowed.
    const ::Window stranger = closedId + 0x1000;
    SendTo(x, stranger);
    EXPECT_EQ(fatal.count, 1);
    EXPECT_EQ(fatal.id, stranger);

    XCloseDisplay(x);
    SDL_DestroyWindow(open);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (before) setenv("DISPLAY", display.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
}  // namespace brivox::test
