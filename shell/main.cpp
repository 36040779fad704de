// The dialog program: the window system on the terminal or in a desktop
// window, the resources, and the shell's entry point. It reads no command
// line.
#include <cstdio>

#include "desktop/desktop.h"
#include "terminal/terminal.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "window/window.h"

namespace {
// Every dialog of the program fits a screen of this size.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;
}  // namespace

int main() {
    brivox::InstallResources();
    auto display = brivox::ChooseDisplay(brivox::CurrentDisplayFacts());
    std::unique_ptr<brivox::TerminalSession> terminal;
    std::unique_ptr<brivox::DesktopSession> window;
    std::string error = display ? "" : display.error();
    if (display && *display == brivox::DisplayKind::Window) {
        auto session = brivox::StartDesktop(brivox::GetIconRows(brivox::LoadIcon(0, brivox::IDI_BRIVOX)));
        if (session) (window = std::move(*session))->SetMinimumSize(kScreenColumns, kScreenRows);
        else error = session.error();
    } else if (display) {
        auto session = brivox::StartTerminal();
        if (session) (terminal = std::move(*session))->SetMinimumSize(kScreenColumns, kScreenRows);
        else error = session.error();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "brivox: %s\n", error.c_str());
        return 1;
    }
    return brivox::BrivoxMain();
}
