// SPDX-License-Identifier: MIT
// The windows on the desktop's accessibility bus (AT-SPI), so that screen
// readers and other assistive tools can read and use them: every shown
// window and control an accessible object with its role, name, states,
// text, value and action, and events as they change.
//
//     auto access = StartAccessibility("Brivox", "1.0");  // after the display
//     ... message loop ...                                 // destroyed before it
//
// Fed by the window layer's watcher (screen.h); the bus is served on a
// thread of its own, and actions come back to the window thread through
// PostToWindowThread. Without a session bus, or with NO_AT_BRIDGE set, it
// starts nothing and costs nothing.
#pragma once

#include <memory>
#include <string_view>

namespace brivox {

class AccessSession {
public:
    virtual ~AccessSession() = default;
};

// Null when the session has no bus to be reached (the program runs as
// without it). The window system must be running; call on its thread.
std::unique_ptr<AccessSession> StartAccessibility(std::string_view appName, std::string_view version);

}  // namespace brivox
