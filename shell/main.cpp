// SPDX-License-Identifier: MIT
// The dialog program: the window system on the terminal or in a desktop
// window, the resources, and the shell's entry point. Its only arguments
// are --help and --version.
#include <cstdio>
#include <optional>
#include <string_view>

#include "desktop/desktop.h"
#include "terminal/terminal.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "window/window.h"

namespace {
// Every dialog of the program fits a screen of this size.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;

constexpr const char* kUsage = "Usage: brivox [--help | --version]\n";

// Answers --help and --version, refuses anything else with the usage line
// (exit status 2); nothing when there are no arguments and the program runs.
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--version") {
        std::printf("brivox %s\n", BRIVOX_VERSION);
        return 0;
    }
    if (argc == 2 && argument == "--help") {
        std::printf("%s\n%s", kUsage,
                    "Computes, records and verifies file checksums in dialogs drawn in this\n"
                    "terminal (at least 80 x 24), or in a desktop window when started without\n"
                    "one (BRIVOX_DISPLAY=window or terminal chooses). Without arguments the\n"
                    "main window opens.\n\n"
                    "  --help     show this text and exit\n"
                    "  --version  show the version and exit\n\n"
                    "The manual is brivox(1); brivox-cli(1) does the same from the command line.\n");
        return 0;
    }
    const bool known = argument == "--help" || argument == "--version";
    std::fprintf(stderr, "brivox: unexpected argument '%s'\n%s", argv[known ? 2 : 1], kUsage);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> status = AnswerArguments(argc, argv)) return *status;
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
