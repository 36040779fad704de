// SPDX-License-Identifier: MIT
#include "desktop/x_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace brivox::desktop {
namespace {

// The X ids of windows the program has closed. The window code and the error handler share them
// and may run on different threads, hence the mutex.
struct ClosedWindows {
    std::mutex mutex;
    std::set<unsigned long> ids;
};
ClosedWindows& Closed() {
    static ClosedWindows closed;
    return closed;
}

XErrorHandler previousHandler = nullptr;
bool installed = false;

unsigned long XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// Called by Xlib with its display locked: no requests from here.
int OnXError(::Display* display, XErrorEvent* error) {
    if (IgnorableXError(error->error_code, error->resourceid)) {
        std::fprintf(stderr, "brivox: X error %d (request %d) on window 0x%lx, closed already: ignored\n",
                     error->error_code, error->request_code, error->resourceid);
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// The pipe that wakes the wait: [0] read by the wait, [1] written by pushes.
int* WakePipe() {
    static int fds[2] = {-1, -1};
    static std::once_flag made;
    std::call_once(made, [] {
        // Non-blocking, so that a push never stalls on a full pipe and the draining read stops at
        // an empty one.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    });
    return fds;
}

}  // namespace

void InstallXErrorHandler() {
    // A second installation would store OnXError as its own previous handler, and an error passed
    // on would then recurse without end.
    if (installed) return;
    installed = true;
    previousHandler = XSetErrorHandler(OnXError);
}

// Has to run while the window still exists, since its id is looked up through SDL. A window
// without an X id gives 0 and is not noted.
void NoteClosingWindow(SDL_Window* window) {
    if (const unsigned long id = XWindowOf(window)) {
        std::lock_guard lock(Closed().mutex);
        Closed().ids.insert(id);
    }
}

void NoteOpenedWindow(SDL_Window* window) {
    // The server may give a closed window's id to a new one.
    if (const unsigned long id = XWindowOf(window)) {
        std::lock_guard lock(Closed().mutex);
        Closed().ids.erase(id);
    }
}

bool IgnorableXError(unsigned char errorCode, unsigned long xid) {
    if (errorCode != BadWindow && errorCode != BadDrawable) return false;
    std::lock_guard lock(Closed().mutex);
    return Closed().ids.contains(xid);
}

int XConnectionOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

void PushEvent(SDL_Event& event) {
    // The event is queued before the byte is written; the other way round, the waiter could wake,
    // find nothing and go back to sleep.
    SDL_PushEvent(&event);
    const int fd = WakePipe()[1];
    if (fd < 0) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);  // full: a wake-up is waiting already
}

bool SleepOnX(int xfd, int timeoutMs) {
    const int wake = WakePipe()[0];
    pollfd fds[2] = {{xfd, POLLIN, 0}, {wake, POLLIN, 0}};
    // Without a pipe only the X connection is watched. A signal counts as a wake-up, not as a
    // failure.
    if (poll(fds, wake >= 0 ? 2 : 1, timeoutMs) < 0) return errno == EINTR;
    if (wake >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        // Empties the pipe, so several pushes can end in a single wake-up; the caller has to take
        // every queued event before it sleeps again.
        while (read(wake, drain, sizeof drain) > 0) {
        }
    }
    return true;
}

}  // namespace brivox::desktop
