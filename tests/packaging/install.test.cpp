// SPDX-License-Identifier: MIT
// The installed layout: `cmake --install` under a DESTDIR and the Debian
// package unpacked with dpkg-deb, each run from where it landed, with Help
// finding its text there and bash completion answering for brivox-cli.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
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
    "share/applications/brivox.desktop",
    "share/bash-completion/completions/brivox-cli",
    "share/doc/brivox/copyright",
    "share/doc/brivox/changelog.gz",
};

// Both programs answer from `prefix`, and the dialog program's Help shows the
// text installed beside it, not the build tree's.
void ExpectTreeRuns(const std::string& prefix) {
    for (const char* file : kInstalledFiles) EXPECT_TRUE(fs::is_regular_file(prefix + file)) << file;
    EXPECT_FALSE(fs::exists(prefix + "bin/BRIVOX.HLP"));

    const std::string bin = prefix + "bin/";
    EXPECT_EQ(Shell(ShellQuote(bin + "brivox") + " --version").out, "brivox 1.0\n");
    EXPECT_EQ(Shell(ShellQuote(bin + "brivox-cli") + " --version").out, "brivox-cli 1.0\n");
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
        {"brivox-cli generate -m z", "ZModem\nZoo\n"},
        {"brivox-cli sum -m nothing", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Completions(prefix, c.words), c.expected);
    }
    ExpectTreeRuns(prefix);
}

TEST(Install, ThePackageUnpacksIntoATreeThatRuns) {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    TempDir out;
    const Outcome pack = Shell("cpack -G DEB --config " + ShellQuote(BuildDir() + "/CPackConfig.cmake") + " -B " +
                               ShellQuote(out.path()));
    ASSERT_EQ(pack.status, 0) << pack.out;
    const std::string deb = out.path() + "brivox_1.0_amd64.deb";
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const std::string depends = Shell("dpkg-deb -f " + ShellQuote(deb) + " Depends").out;
    for (const char* library : {"libc6", "libstdc++6", "libncursesw6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }
    const Outcome unpack = Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(out.path() + "root"));
    ASSERT_EQ(unpack.status, 0) << unpack.out;
    ExpectTreeRuns(out.path() + "root/usr/");
}

}  // namespace
}  // namespace brivox::test
