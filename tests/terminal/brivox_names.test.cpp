// SPDX-License-Identifier: MIT
// The dialog program in a real terminal (tmux) with names and places as
// people have them: names in CJK scripts, emoji and combining marks; a
// Generate whose patterns choose nothing; a key file on a read-only disk.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "terminal/brivox_fixture.h"

namespace brivox::test {
namespace {

constexpr std::string_view kKeyHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wide characters take two columns, a combining mark none, in the Files
// and Directories lists, the key file name and the progress dialog; a cut
// name ends before a character that would not fit whole, and shows whole
// in the title while it is the focused entry. Each row below is
// the terminal's own text, so its spaces show the columns each name took.
TEST_F(BrivoxSession, WideNamesTakeTheirColumns) {
    MakeData({"写真フォルダの一番長い名前.jpg", "한국어.txt", "📷camera.png", "cafe\u0301.txt", "plain.txt", "資料/"});
    const std::string key = "鍵ファイルの名前がとても長い.key";
    std::ofstream(Data(key), std::ios::binary) << kKeyHeader;
    Start(80, 24, "", "screen", "C.UTF-8", ShellQuote(key));
    Shot s = Look();
    EXPECT_EQ(s.plain.find("??"), std::string::npos) << s.plain;
    EXPECT_TRUE(s.Shows("Key File: 鍵ファイルの名前が…")) << s.plain;
    EXPECT_TRUE(s.Shows("  写真フォルダの一番…   [..]  ")) << s.plain;
    EXPECT_TRUE(s.Shows("  鍵ファイルの名前が…   [資料]  ")) << s.plain;
    EXPECT_TRUE(s.Shows("  한국어.txt            ")) << s.plain;
    EXPECT_TRUE(s.Shows("  📷camera.png          ")) << s.plain;
    EXPECT_TRUE(s.Shows("  cafe\u0301.txt              ")) << s.plain;
    // The main window's right edge stays in its column on every row.
    for (const char* name : {"写真フォルダ", "한국어", "📷camera", "cafe\u0301"})
        EXPECT_TRUE(Row(s.plain, s.Where(name).y).ends_with("│")) << name << "\n" << s.plain;

    // Generate without the key file shows each file in turn: the third is
    // the long CJK name, cut as in the list.
    tmux_->SendText("*.*");
    s = Press({"M-g"});
    ASSERT_TRUE(tmux_->WaitFor("Generating")) << tmux_->Capture();
    s = Press({"Enter", "Enter"});
    const std::string current = Row(s.plain, s.Where("Current File").y);
    EXPECT_NE(current.find(": 写真フォルダの一番…              │"), std::string::npos) << s.plain;
    s = Press({"Escape"});

    // Focused, a cut entry shows whole in the title: café.txt fits,
    // two entries below it the long name does not.
    s = Press({"M-f", "Down", "Down"});
    EXPECT_TRUE(s.Shows("写真フォルダの一番長い名前.jpg — Brivox")) << s.plain;
    s = Press({"Up"});
    EXPECT_FALSE(s.Shows("— Brivox")) << s.plain;
    ExitWithAltX();
}

// Include "*" (which, by the old rule, matches only names without a dot)
// in a folder of names with dots: the message says so, and the key file in
// use is left as it was.
TEST_F(BrivoxSession, AGenerateThatChoosesNothingSaysWhy) {
    MakeData({"notes.txt", "photo.jpg"});
    std::ofstream(Data("K.KEY"), std::ios::binary) << kKeyHeader;
    Start(80, 24, "", "screen", "C.UTF-8", "K.KEY");
    tmux_->SendText("*");
    Shot s = Press({"M-u", "M-g"});
    ASSERT_TRUE(tmux_->WaitFor("No files chosen.")) << tmux_->Capture();
    s = Look();
    EXPECT_TRUE(s.Shows("matches only names without a dot;")) << s.plain;
    EXPECT_FALSE(s.Shows("Generate Options")) << s.plain;
    s = Press({"Enter"});
    EXPECT_FALSE(s.Shows("No files chosen.")) << s.plain;
    EXPECT_EQ(ReadAll(Data("K.KEY")), kKeyHeader);
    ExitWithAltX();
}

// A key file on a read-only disk (a read-only bind mount in a mount
// namespace of the test's own: root ignores permissions, not a read-only
// mount), opened as a file manager opens it, or chosen in Key File after a
// start in the read-only folder itself: Verify runs, the report goes to the
// state location and the closing message names it; nothing is written on
// the disk.
TEST_F(BrivoxSession, AKeyFileOnAReadOnlyDiskIsVerified) {
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace to be had (needs root)";
    MakeData({"RO/a.txt", "RO/b.txt"});
    const std::string ro = Data("RO");
    const std::string cli = ShellQuote(BinDir() + "/brivox-cli");
    ASSERT_EQ(std::system((cli + " generate -q -k " + ShellQuote(ro + "/ro.key") + " " + ShellQuote(ro)).c_str()), 0);
    const std::string state = (root_ / "state").string();
    const std::string report = state + "/brivox/BRIVOX.ERR";
    struct Case {
        const char* how;
        std::string dir, argument;
    };
    for (const Case& c : {Case{"opened as a file", Data(), " RO/ro.key"}, Case{"started in the folder", ro, ""}}) {
        SCOPED_TRACE(c.how);
        fs::remove_all(state);
        const std::string mount = "mount --bind " + ShellQuote(ro) + " " + ShellQuote(ro) +
                                  " && mount -o remount,bind,ro " + ShellQuote(ro) + " && cd " + ShellQuote(c.dir) +
                                  " && exec " + ShellQuote((root_ / "app" / "brivox").string()) + c.argument;
        tmux_ = std::make_unique<TmuxSession>(TmuxOptions{
            .width = 80,
            .height = 24,
            .dir = Data(),
            .command = "unshare -m sh -c " + ShellQuote(mount),
            .env = {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                    {"XDG_STATE_HOME", state},
                    {"LC_ALL", "C.UTF-8"},
                    {"TERM", "screen"}},
        });
        ASSERT_TRUE(tmux_->WaitFor("Include Subdirectories")) << tmux_->Capture();
        if (c.argument.empty()) {
            Press({"M-k"});
            tmux_->SendText("ro.key");
            Shot chosen = Press({"Enter"});
            ASSERT_FALSE(chosen.Shows("Select Key File")) << chosen.plain;
        }
        Press({"M-u", "M-v"});
        ASSERT_TRUE(tmux_->WaitFor("All files verified OK.")) << tmux_->Capture();
        Shot s = Look();
        EXPECT_TRUE(s.Shows("Errors report: " + report)) << s.plain;
        Press({"Enter"});
        ExitWithAltX();
        EXPECT_EQ(ReadAll(report), "Brivox v1.0  --  Errors File\r\n" + ro + "/ro.key\r\n\r\n" + ro + "/\r\n");
        EXPECT_FALSE(fs::exists(ro + "/BRIVOX.ERR"));
    }
}

}  // namespace
}  // namespace brivox::test
