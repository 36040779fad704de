// SPDX-License-Identifier: MIT
// Which display the dialog program uses: the terminal it was started from,
// or a window when there is none but a graphical session.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/desktop.h"

namespace brivox {

Result<DisplayKind> ChooseDisplay(const DisplayFacts& facts) {
    if (facts.forced && *facts.forced) {
        std::string_view forced = facts.forced;
        if (forced == "window") return DisplayKind::Window;
        if (forced == "terminal") return DisplayKind::Terminal;
        std::string said = "BRIVOX_DISPLAY is \"";
        said += forced;
        said += "\"; it must be window or terminal";
        return Error{said};
    }
    if (facts.terminal) return DisplayKind::Terminal;
    if (facts.graphical) return DisplayKind::Window;
    return Error{"no terminal and no graphical session (DISPLAY and WAYLAND_DISPLAY are unset): "
                 "start Brivox from a terminal or a desktop"};
}

DisplayFacts CurrentDisplayFacts() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return DisplayFacts{
        .forced = std::getenv("BRIVOX_DISPLAY"),
        .terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO),
        .graphical = set("DISPLAY") || set("WAYLAND_DISPLAY"),
    };
}

}  // namespace brivox
