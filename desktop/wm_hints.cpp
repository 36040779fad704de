// SPDX-License-Identifier: MIT
#include "desktop/wm_hints.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace brivox::desktop {

namespace {

// The property _MOTIF_WM_HINTS: five 32-bit items (longs to Xlib), of which
// the first says which of the next two are given.
constexpr unsigned long kHintsFunctions = 1UL << 0;    // `functions` holds
constexpr unsigned long kHintsDecorations = 1UL << 1;  // `decorations` holds
// Functions: what the frame and its menu may do to the window.
constexpr unsigned long kFunctionMove = 1UL << 2;
constexpr unsigned long kFunctionMinimise = 1UL << 3;
// Resizing (bit 1) and maximising (bit 4) are left out, and so is bit 0, which in the Motif
// convention turns the list into one of exceptions.
constexpr unsigned long kFunctionClose = 1UL << 5;
// Decorations: the parts of the frame.
constexpr unsigned long kDecorBorder = 1UL << 1;
constexpr unsigned long kDecorTitle = 1UL << 3;
constexpr unsigned long kDecorMenu = 1UL << 4;
constexpr unsigned long kDecorMinimise = 1UL << 5;

// The top-level client windows: the window manager's list where one runs,
// else the root's children.
std::vector<::Window> ClientWindows(::Display* display) {
    std::vector<::Window> windows;
    const ::Window root = DefaultRootWindow(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for at most 4096 ids. A property that is absent or of another type yields no items, and
    // the root's children are then used instead.
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // For format 32 Xlib returns an array of longs, eight bytes each on 64-bit Linux, so the
        // ids cannot be read as 32-bit integers.
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        windows.assign(list, list + count);
    }
    if (data) XFree(data);
    if (!windows.empty()) return windows;
    ::Window parent = 0, rootBack = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, root, &rootBack, &parent, &children, &n) && children) {
        windows.assign(children, children + n);
        XFree(children);
    }
    return windows;
}

// While this handler is installed, a request on a window that has gone makes the Xlib call report
// failure to its caller instead of ending the program. Xlib ignores the value returned here.
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

// The class half of WM_CLASS, or an empty string when the window has none. Xlib allocates both
// halves, so both are freed though only one is used.
std::string ClassOf(::Display* display, ::Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display, w, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

// A window shows its title, or a focused entry's whole name before it
// ("long-name.iso — Brivox").
bool IsTitled(std::string_view shown, std::string_view title) {
    if (shown == title) return true;
    for (std::string_view dash : {" \u2014 ", " - "}) {
        const std::size_t tail = dash.size() + title.size();
        // The comparison is strict, so a title with nothing before the dash does not match. For
        // "a.iso - Brivox" (14 bytes) and "Brivox" the tail is 3 + 6 = 9: the dash is looked for
        // at byte 5 and the title at byte 8. The em dash form counts 5 bytes, as the dash itself
        // takes three in UTF-8.
        if (shown.size() > tail && shown.substr(shown.size() - tail, dash.size()) == dash &&
            shown.substr(shown.size() - title.size()) == title)
            return true;
    }
    return false;
}

// A window's title in UTF-8: _NET_WM_NAME, else WM_NAME.
std::string TitleOf(::Display* display, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

}  // namespace

void FocusWithoutManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the structure, so it has to be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // An EWMH manager keeps this property on the root window, so one item read back is taken to
    // mean that a manager runs.
    const bool manager = XGetWindowProperty(display, DefaultRootWindow(display),
                                            XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                            XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                         count == 1;
    if (data) XFree(data);
    XWindowAttributes attributes{};
    // The server answers a focus request on a window that is not viewable with BadMatch, so the
    // state is checked first.
    if (manager || !XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        attributes.map_state != IsViewable)
        return;
    XSetInputFocus(display, info.info.x11.window, RevertToParent, CurrentTime);
    XFlush(display);
}

int OtherInstances(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    ::Display* display = info.info.x11.display;
    const std::string ours = ClassOf(display, info.info.x11.window);
    // Other programs' windows may go while they are asked about: an error
    // then only means one window fewer (Xlib's handler would end the
    // program). No other thread speaks X meanwhile.
    XSync(display, False);
    // The handler belongs to the whole process. The sync before this line lets errors of earlier
    // requests still reach the old handler.
    const XErrorHandler before = XSetErrorHandler(IgnoreError);
    int others = 0;
    for (::Window w : ClientWindows(display)) {
        if (w == info.info.x11.window) continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable) continue;
        if (IsTitled(TitleOf(display, w), title) && ClassOf(display, w) == ours) ++others;
    }
    // Waits until the errors of the requests above have arrived while they are still ignored;
    // restoring the handler first could hand it a late one.
    XSync(display, False);
    XSetErrorHandler(before);
    return others;
}

void SetTitle(SDL_Window* window, const std::string& title) {
    // SDL goes first because it writes X title properties too; the writes below then replace its
    // text.
    SDL_SetWindowTitle(window, title.c_str());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(display, xwindow, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // Latin-1 as STRING, anything else as COMPOUND_TEXT; characters that
    // have no form there become '?' (a positive answer counts them).
    std::string copy = title;
    char* list[] = {copy.data()};
    XTextProperty text{};
    // Success is 0 and negative answers are failures, after which WM_NAME stays as SDL left it.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(display, xwindow, &text);
        XSetWMIconName(display, xwindow, &text);
        XFree(text.value);
    }
    XFlush(display);
}

void OfferFixedSizeFunctions(SDL_Window* window, bool minimise) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    // Xlib takes format 32 data as longs, hence the element type. Without `minimise` the first
    // three items are 3, 4 + 32 = 36 and 2 + 8 + 16 = 26; with it they are 3, 44 and 58.
    unsigned long hints[5] = {
        kHintsFunctions | kHintsDecorations,
        kFunctionMove | kFunctionClose | (minimise ? kFunctionMinimise : 0),
        kDecorBorder | kDecorTitle | kDecorMenu | (minimise ? kDecorMinimise : 0),
        0,
        0,
    };
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace brivox::desktop
