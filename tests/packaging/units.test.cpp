// SPDX-License-Identifier: MIT
// The packaged systemd user units pass systemd's own check, and the
// service's command line, run as systemd runs it for an instance, verifies
// that instance's key file; the file managers' actions each name an action
// group that runs the dialog program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/paths.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;  // standard output and standard error together
};

Outcome Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return {-1, ""};
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
    const int raw = ::pclose(pipe.release());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

std::string Packaging() { return SourceDir() + "/packaging/"; }

// The value of `key` in an INI-like unit or desktop file, per group.
using Groups = std::map<std::string, std::map<std::string, std::string>>;
Groups ReadGroups(const std::string& path) {
    Groups groups;
    std::ifstream in(path);
    std::string group, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            groups[group][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return groups;
}

// The instance name of a key file's path, as systemd-escape --path makes it.
std::string InstanceOf(const std::string& keyPath) {
    std::string out = Shell("systemd-escape --path " + ShellQuote(keyPath)).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SystemdUnits, PassSystemdsCheckAndRunTheInstancesVerify) {
    for (const char* tool : {"systemd-analyze", "systemd-escape"})
        if (Shell(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    const std::string tree = dir / "my photos/";
    const std::string key = tree + "photos.key";
    WriteFile(tree + "a.jpg", "a picture");
    const std::string cli = BinDir() + "/brivox-cli";
    ASSERT_EQ(Shell(ShellQuote(cli) + " generate -q -k " + ShellQuote(key) + " " + ShellQuote(tree)).status, 0);
    const std::string instance = InstanceOf(key);
    ASSERT_FALSE(instance.empty());

    // The units as packaged, the program named by where this build holds it
    // (systemd would find the installed one on its own search path).
    const Groups service = ReadGroups(Packaging() + "systemd/brivox-verify@.service");
    const std::string exec = service.at("Service").at("ExecStart");
    ASSERT_TRUE(exec.starts_with("brivox-cli ")) << exec;
    EXPECT_EQ(service.at("Service").at("IOSchedulingClass"), "idle");
    const std::string units = dir / "units/";
    fs::create_directories(units);
    {
        std::ifstream in(Packaging() + "systemd/brivox-verify@.service");
        std::ofstream out(units + "brivox-verify@.service");
        for (std::string line; std::getline(in, line);)
            out << (line.starts_with("ExecStart=brivox-cli ") ? "ExecStart=" + cli + line.substr(20) : line) << '\n';
    }
    fs::copy_file(Packaging() + "systemd/brivox-verify@.timer", units + "brivox-verify@.timer");
    const Outcome check = Shell("systemd-analyze verify --man=no " +
                                ShellQuote(units + "brivox-verify@" + instance + ".service") + " " +
                                ShellQuote(units + "brivox-verify@" + instance + ".timer"));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "");  // systemd passes over a bad setting with a warning alone
    const Groups timer = ReadGroups(units + "brivox-verify@.timer");
    EXPECT_EQ(timer.at("Timer").at("Persistent"), "true");
    EXPECT_EQ(timer.at("Timer").at("OnCalendar"), "weekly");

    // The command line with %f, the instance unescaped, as systemd runs it
    // (without a session bus the notification is only said to fail).
    std::string command = ShellQuote(cli) + exec.substr(std::string("brivox-cli").size());
    const std::string unescaped = Shell("systemd-escape --unescape --path " + ShellQuote(instance)).out;
    EXPECT_EQ(unescaped, key + "\n");
    command.replace(command.find("%f"), 2, ShellQuote(key));
    EXPECT_EQ(Shell(command).status, 0);
    WriteFile(tree + "a.jpg", "another picture");
    const Outcome failed = Shell("env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " + command);
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.out.find("a.jpg: CRCs don't match"), std::string::npos) << failed.out;
}

TEST(FileManagers, EveryActionRunsTheDialogProgramOnItsItem) {
    for (const char* name : {"brivox-generate.desktop", "brivox-verify.desktop"}) {
        SCOPED_TRACE(name);
        const Groups menu = ReadGroups(Packaging() + "filemanagers/" + name);
        EXPECT_EQ(menu.at("Desktop Entry").at("Type"), "Service");
        // Each action listed has its group, or the menu shows nothing for it.
        std::stringstream actions(menu.at("Desktop Entry").at("Actions"));
        for (std::string action; std::getline(actions, action, ';');) {
            ASSERT_TRUE(menu.contains("Desktop Action " + action)) << action;
            EXPECT_EQ(menu.at("Desktop Action " + action).at("Exec"), "brivox %f");
            EXPECT_FALSE(menu.at("Desktop Action " + action).at("Name").empty());
        }
    }
    for (const char* name : {"brivox-generate.nemo_action", "brivox-verify.nemo_action"}) {
        SCOPED_TRACE(name);
        const Groups action = ReadGroups(Packaging() + "filemanagers/" + name);
        EXPECT_EQ(action.at("Nemo Action").at("Exec"), "brivox %F");
        EXPECT_EQ(action.at("Nemo Action").at("Selection"), "s");  // brivox takes one path
    }
}

}  // namespace
}  // namespace brivox::test
