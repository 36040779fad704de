// SPDX-License-Identifier: MIT
// The dialog program: the window system on the terminal or in a desktop
// window, the resources, and the shell's entry point. It takes --help,
// --version, or one path: a directory to start in, or a file to start in
// the folder of, with that file chosen as the key file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "access/access.h"
#include "desktop/desktop.h"
#include "terminal/terminal.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "window/window.h"

namespace {
// Every dialog of the program fits a screen of this size.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;

constexpr const char* kUsage = "Usage: brivox [DIR | FILE]\n       brivox --help | --version\n";

// Moves into the folder that `path` names or holds. A file becomes the key
// file to choose at start. A path that is missing, or neither a directory
// nor a file (a device, a pipe, which reading the header could hang on),
// is named with the reason on standard error: status 1.
std::optional<int> StartAt(const std::string& path) {
    struct stat info {};
    const char* reason = nullptr;
    std::string dir = path;
    if (::stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISREG(info.st_mode)) {
        const std::filesystem::path file(path);
        dir = file.parent_path().string();
        brivox::shell.startKeyName = file.filename().string();
    } else if (!S_ISDIR(info.st_mode)) {
        reason = "Neither a directory nor a file";
    }
    if (!reason && !dir.empty() && ::chdir(dir.c_str()) != 0) reason = std::strerror(errno);
    if (!reason) {
        brivox::shell.startedAtPath = true;
        return std::nullopt;
    }
    std::fprintf(stderr, "brivox: %s: %s\n", path.c_str(), reason);
    return 1;
}

// Answers --help and --version, and takes one path to start at; refuses
// anything else with the usage lines (exit status 2). Nothing when the
// program runs.
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--version") {
        std::printf("brivox %s\n%s", BRIVOX_VERSION,
                    "Copyright (c) 2026 The Brivox developers\n"
                    "License: MIT <https://opensource.org/licenses/MIT>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n");
        return 0;
    }
    if (argc == 2 && argument == "--help") {
        std::printf("%s\n%s", kUsage,
                    "Computes, records and verifies file checksums in dialogs drawn in this\n"
                    "terminal (at least 80 x 24), or in a desktop window when started without\n"
                    "one (BRIVOX_DISPLAY=window or terminal chooses). The main window opens\n"
                    "in DIR (default: the working directory), or in the folder of FILE with\n"
                    "FILE chosen as the key file.\n\n"
                    "  --help     show this text and exit\n"
                    "  --version  show the version and exit\n\n"
                    "The manual is brivox(1); brivox-cli(1) does the same from the command line.\n");
        return 0;
    }
    // An unknown option, or a word after --help, --version or the path: a
    // usage error. A path that begins with '-' is given as ./-name.
    const bool known = argument == "--help" || argument == "--version";
    const bool option = argument.starts_with('-') && !known;
    if (argc == 2 && !option) return StartAt(argv[1]);
    std::fprintf(stderr, "brivox: unexpected argument '%s'\n%s", argv[option ? 1 : 2], kUsage);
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
    // The desktop's windows on its accessibility bus, where it has one; it
    // ends before the window session does.
    std::unique_ptr<brivox::AccessSession> access;
    if (window) access = brivox::StartAccessibility("Brivox", BRIVOX_VERSION);
    return brivox::BrivoxMain();
}
