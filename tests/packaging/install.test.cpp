// SPDX-License-Identifier: MIT
// The installed layout: `cmake --install` under a DESTDIR, and the Debian
// package installed with dpkg into a root of its own and removed again.
// Each tree is run from where it landed, with Help finding its text there
// and bash completion answering for brivox-cli; the package's desktop files
// (entry, metainfo, MIME type, icons) and manual pages pass their checkers,
// and a key file of any name is known by its MIME type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "support/tempdir.h"
#include "support/paths.h"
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

bool HaveProgram(const std::string& name) { return Shell("command -v " + name).status == 0; }

std::string BuildDir() { return BinDir() + "/.."; }

// The files an installed tree holds under its prefix.
const char* const kInstalledFiles[] = {
    "bin/brivox",
    "bin/brivox-cli",
    "share/brivox/BRIVOX.HLP",
    "share/man/man1/brivox.1.gz",
    "share/man/man1/brivox-cli.1.gz",
    "share/applications/io.github.brivox.Brivox.desktop",
    "share/metainfo/io.github.brivox.Brivox.metainfo.xml",
    "share/mime/packages/brivox.xml",
    "share/icons/hicolor/scalable/apps/brivox.svg",
    "share/bash-completion/completions/brivox-cli",
    "share/doc/brivox/copyright",
    "share/doc/brivox/changelog.gz",
    "lib/systemd/user/brivox-verify@.service",
    "lib/systemd/user/brivox-verify@.timer",
    "share/kio/servicemenus/brivox-generate.desktop",
    "share/kio/servicemenus/brivox-verify.desktop",
    "share/nemo/actions/brivox-generate.nemo_action",
    "share/nemo/actions/brivox-verify.nemo_action",
};

// The icon's rendered sizes, each a square PNG of that many pixels.
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// Width and height from a PNG's header chunk; {0, 0} when it is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || std::string(reinterpret_cast<char*>(head + 1), 3) != "PNG") return {0, 0};
    auto big = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {big(16), big(20)};
}

const char* const kBrivoxVersion =
    "brivox 1.0\n"
    "Copyright (c) 2026 The Brivox developers\n"
    "License: MIT <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
const char* const kCliVersion =
    "brivox-cli 1.0\n"
    "Copyright (c) 2026 The Brivox developers\n"
    "License: MIT <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Both programs answer from `prefix`, and the dialog program's Help shows the
// text installed beside it, not the build tree's.
void ExpectTreeRuns(const std::string& prefix) {
    for (const char* file : kInstalledFiles) EXPECT_TRUE(fs::is_regular_file(prefix + file)) << file;
    for (int size : kIconSizes) {
        const std::string png = "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                "/apps/brivox.png";
        EXPECT_EQ(PngSize(prefix + png), std::make_pair(size, size)) << png;
    }
    EXPECT_FALSE(fs::exists(prefix + "bin/BRIVOX.HLP"));

    const std::string bin = prefix + "bin/";
    EXPECT_EQ(Shell(ShellQuote(bin + "brivox") + " --version").out, kBrivoxVersion);
    EXPECT_EQ(Shell(ShellQuote(bin + "brivox-cli") + " --version").out, kCliVersion);
    for (const char* program : {"brivox", "brivox-cli"}) {
        const Outcome help = Shell(ShellQuote(bin + program) + " --help");
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.out.find(std::string("Usage: ") + program + " "), std::string::npos) << help.out;
    }
    EXPECT_EQ(Shell("echo -n 123456789 | " + ShellQuote(bin + "brivox-cli") + " sum -m crc-32 -").out,
              "2DFD2D88  -\n");

    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir home;
    {
        // A settings file in place: not the first start, so no About box first.
        std::ofstream(home.path() + "brivox.ini") << "[Brivox]\nDefaultCRC=CRC-32\n";
    }
    TmuxSession tm({.width = 80, .height = 24, .dir = home.path(), .command = ShellQuote(bin + "brivox"),
                    .env = {{"XDG_CONFIG_HOME", home.path()}}});
    ASSERT_TRUE(tm.WaitFor("<none>")) << tm.Capture();
    tm.SendKeys({"M-h"});
    EXPECT_TRUE(tm.WaitFor("BRIVOX HELP")) << tm.Capture();
    tm.SendKeys({"q"});
    ASSERT_TRUE(tm.WaitForGone("BRIVOX HELP")) << tm.Capture();
    tm.SendKeys({"M-x"});
    EXPECT_TRUE(tm.WaitFor(TmuxSession::EndMarker(0))) << tm.Capture();
}

// What the installed completion offers for a command line whose last word
// is being completed, one candidate a line.
std::string Completions(const std::string& prefix, const std::string& words) {
    const std::string script = "source " + ShellQuote(prefix + "share/bash-completion/completions/brivox-cli") +
                               "; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));" +
                               " _brivox_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    return Shell("bash -c " + ShellQuote(script)).out;
}

TEST(Install, ADestdirInstallRunsFromWhereItLanded) {
    TempDir dest;
    const Outcome install =
        Shell("DESTDIR=" + ShellQuote(dest.path()) + " cmake --install " + ShellQuote(BuildDir()) + " --prefix /opt/bx");
    ASSERT_EQ(install.status, 0) << install.out;
    const std::string prefix = dest.path() + "opt/bx/";

    struct Case {
        std::string words, expected;
    };
    const Case cases[] = {
        {"brivox-cli ge", "generate\n"},
        {"brivox-cli verify --e", "--errors-file\n"},
        {"brivox-cli sum -m 'crc-16\\ r'", "CRC-16\\ Reverse\n"},
        {"brivox-cli sum -m '\"crc-16 r'", "\"CRC-16 Reverse\"\n"},
        {"brivox-cli generate -m \"'ibm\"", "'IBM'\n'IBM Reverse'\n"},
        {"brivox-cli generate -m z", "ZModem\nZoo\n"},
        {"brivox-cli sum -m nothing", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Completions(prefix, c.words), c.expected);
    }
    ExpectTreeRuns(prefix);
}

// The desktop's files and the manual pages under `prefix` pass the checkers
// that distributions run, and the MIME type names a key file whatever its
// name: by its header, or by *.key.
void ExpectDesktopFilesValid(const std::string& prefix) {
    const std::string share = prefix + "share/";
    struct Check {
        const char* tool;
        std::string command;
    };
    const Check checks[] = {
        {"desktop-file-validate", "desktop-file-validate " + ShellQuote(share + "applications/io.github.brivox.Brivox.desktop")},
        {"appstreamcli", "appstreamcli validate --pedantic --no-net --no-color " +
                             ShellQuote(share + "metainfo/io.github.brivox.Brivox.metainfo.xml")},
        {"mandoc", "zcat " + ShellQuote(share + "man/man1/brivox.1.gz") + " | mandoc -T lint -W warning"},
        {"mandoc", "zcat " + ShellQuote(share + "man/man1/brivox-cli.1.gz") + " | mandoc -T lint -W warning"},
    };
    for (const Check& check : checks) {
        if (!HaveProgram(check.tool)) {
            ADD_FAILURE() << check.tool << " is not installed (scripts/setup.sh --test installs it)";
            continue;
        }
        const Outcome outcome = Shell(check.command);
        EXPECT_EQ(outcome.status, 0) << check.command << "\n" << outcome.out;
    }

    if (!HaveProgram("xdg-mime") || !HaveProgram("update-mime-database")) {
        ADD_FAILURE() << "xdg-mime is not installed (scripts/setup.sh --test installs it)";
        return;
    }
    TempDir data;
    fs::create_directories(data.path() + "mime/packages");
    fs::copy_file(share + "mime/packages/brivox.xml", data.path() + "mime/packages/brivox.xml");
    ASSERT_EQ(Shell("update-mime-database " + ShellQuote(data.path() + "mime")).status, 0);
    const std::string header = "Brivox v1.0 -- KeyFile\r\n\r\n";
    struct Case {
        std::string name, bytes, type;
    };
    const Case cases[] = {
        {"sums.key", header + ".\\\r\n", "application/x-brivox-keyfile"},
        {"checksums of photos", header, "application/x-brivox-keyfile"},
        {"notes.txt", header, "application/x-brivox-keyfile"},
        {"notes.txt", "Brivox v1.0 -- KeyFile\n", "text/plain"},  // no CR LF: not the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(data.path() + c.name, c.bytes);
        const Outcome type = Shell("XDG_DATA_HOME=" + ShellQuote(data.path()) + " xdg-mime query filetype " +
                                   ShellQuote(data.path() + c.name) + " 2>/dev/null");
        EXPECT_EQ(type.out, c.type + "\n");
    }
}

// dpkg run on the root `root` alone: its own database, no log of the host's.
Outcome Dpkg(const std::string& root, const std::string& arguments) {
    return Shell("dpkg --root=" + ShellQuote(root) + " --force-not-root --force-depends --log=/dev/null " +
                 arguments);
}

// Every file and link under `root`, dpkg's own database left out.
std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (relative.starts_with("var/lib/dpkg")) continue;
        if (!entry.is_directory()) found.push_back(relative);
    }
    return found;
}

TEST(Install, ThePackageInstallsIntoAFreshRootAndIsRemovedWithoutATrace) {
    for (const char* tool : {"cpack", "dpkg", "dpkg-shlibdeps"}) {
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    TempDir out;
    const Outcome pack = Shell("cpack -G DEB --config " + ShellQuote(BuildDir() + "/CPackConfig.cmake") + " -B " +
                               ShellQuote(out.path()));
    ASSERT_EQ(pack.status, 0) << pack.out;
    const std::string deb = out.path() + "brivox_1.0_amd64.deb";
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const std::string depends = Shell("dpkg-deb -f " + ShellQuote(deb) + " Depends").out;
    for (const char* library : {"libc6", "libstdc++6", "libncursesw6", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libssl3",
                                "libsqlite3-0", "libatk-bridge2.0-0"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }

    // A root with an empty package database, as a new system has.
    const std::string root = out.path() + "root/";
    for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        fs::create_directories(root + dir);
    WriteFile(root + "var/lib/dpkg/status", "");
    const Outcome install = Dpkg(root, "--install " + ShellQuote(deb));
    ASSERT_EQ(install.status, 0) << install.out;
    const std::string status = Dpkg(root, "--status brivox").out;
    EXPECT_NE(status.find("Status: install ok installed"), std::string::npos) << status;
    ExpectTreeRuns(root + "usr/");
    ExpectDesktopFilesValid(root + "usr/");

    const Outcome purge = Dpkg(root, "--purge brivox");
    ASSERT_EQ(purge.status, 0) << purge.out;
    EXPECT_EQ(FilesUnder(root), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root + "usr"));
}

}  // namespace
}  // namespace brivox::test
