// SPDX-License-Identifier: MIT
// The real dialog program in a real terminal (tmux): first start, the main
// window's controls, its keys, the tab order, the end, at the usual screen
// size, at a large one, and on a terminal too small for it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/tmux.h"

namespace brivox {
namespace {

namespace fs = std::filesystem;

// The program started as a user would: its own copy with the help file (so
// the settings file beside it is new), a fresh configuration directory, and
// a data directory with a few files and a subdirectory as the working
// directory. The pane reports afterwards whether the terminal modes are as
// before ("[modes kept]") and the exit status ("[exit N]").
class BrivoxTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        std::string templ = (fs::temp_directory_path() / "brivox-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        for (const char* d : {"app", "config", "data", "data/sub"}) fs::create_directories(root_ / d);
        for (const char* file : {"brivox", "BRIVOX.HLP"})
            fs::copy_file(test::BinDir() + "/" + file, root_ / "app" / file);
        for (const char* file : {"alpha.txt", "beta.dat"}) std::ofstream(root_ / "data" / file) << file << "\n";
    }
    void TearDown() override {
        tmux_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // The program with its settings in config/ unless `env` says otherwise.
    test::TmuxSession& Start(int width, int height, std::vector<std::pair<std::string, std::string>> env = {}) {
        if (env.empty())
            env = {{"XDG_CONFIG_HOME", (root_ / "config").string()}, {"XDG_STATE_HOME", (root_ / "state").string()}};
        std::string command = "before=$(stty -g); " + test::ShellQuote((root_ / "app" / "brivox").string()) +
                              "\nrc=$?; [ \"$(stty -g)\" = \"$before\" ] && echo '[modes kept]'; (exit $rc)";
        tmux_ = std::make_unique<test::TmuxSession>(test::TmuxOptions{
            .width = width,
            .height = height,
            .dir = (root_ / "data").string(),
            .command = command,
            .env = std::move(env),
        });
        return *tmux_;
    }

    // The first start shows the About box over everything; Enter closes it.
    void PassFirstStartAbout(test::TmuxSession& tm) {
        ASSERT_TRUE(tm.WaitFor("Generator for Windows")) << tm.Capture();
        std::string screen = tm.WaitForQuiet();
        for (const char* text : {"About", "Brivox v1.0", "Cyclical Redundancy Code", "OK"})
            EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
        tm.SendKeys({"Enter"});
        ASSERT_TRUE(tm.WaitForGone("Generator for Windows")) << tm.Capture();
        ASSERT_TRUE(tm.WaitFor("Include Subdirectories")) << tm.Capture();
    }

    // The main window with all its texts and the data directory's entries.
    void ExpectMainWindow(const std::string& screen) {
        for (const char* text :
             {"Brivox", "Include", "Exclude", "Clr", "Method", "Key File:", "<none>", "Files:", "Directories",
              "Include Subdirectories", "Use Key File", "Generate", "Verify", "Key File", "Default", "Help",
              "About", "Exit", "alpha.txt", "beta.dat", "[sub]", "[..]"})
            EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    }

    // The program ends on Alt+X and leaves the terminal as it found it.
    void ExitWithAltX(test::TmuxSession& tm) {
        tm.SendKeys({"M-x"});
        ASSERT_TRUE(tm.WaitFor(test::TmuxSession::EndMarker(0))) << tm.Capture();
        EXPECT_FALSE(tm.AlternateScreenOn());
        EXPECT_TRUE(tm.CursorState().visible);
        EXPECT_NE(tm.Capture().find("[modes kept]"), std::string::npos) << tm.Capture();
    }

    fs::path root_;
    std::unique_ptr<test::TmuxSession> tmux_;
};

// The text of the screen from the cursor's cell to the end of its row.
std::string TextAtCursor(test::TmuxSession& tm) {
    auto cursor = tm.CursorState();
    std::istringstream lines(tm.Capture());
    std::string line;
    for (int row = 0; row <= cursor.y && std::getline(lines, line); ++row) {
    }
    std::size_t pos = 0;
    for (int col = 0; col < cursor.x && pos < line.size(); ++col) {
        ++pos;
        while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos < line.size() ? line.substr(pos) : std::string();
}

class BrivoxAtSize : public BrivoxTerminalTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(BrivoxAtSize, FirstStartMainWindowKeysAndEnd) {
    auto [width, height] = GetParam();
    auto& tm = Start(width, height);
    PassFirstStartAbout(tm);
    std::string screen = tm.WaitForQuiet();
    ExpectMainWindow(screen);
    EXPECT_TRUE(fs::exists(root_ / "config" / "brivox" / "brivox.ini"));
    EXPECT_FALSE(fs::exists(root_ / "app" / "brivox.ini"));

    // Esc in the main window does nothing: the program neither ends nor
    // changes what it shows.
    tm.SendKeys({"Escape"});
    EXPECT_EQ(tm.WaitForQuiet(), screen);
    EXPECT_TRUE(tm.AlternateScreenOn());

    // Alt+A opens About, Enter closes it.
    tm.SendKeys({"M-a"});
    ASSERT_TRUE(tm.WaitFor("Cyclical Redundancy Code")) << tm.Capture();
    tm.SendKeys({"Enter"});
    ASSERT_TRUE(tm.WaitForGone("Cyclical Redundancy Code")) << tm.Capture();
    EXPECT_EQ(tm.WaitForQuiet(), screen);

    // TAB walks the controls in template order, skipping the disabled Use
    // Key File and Verify, and comes back to the Include field. The cursor
    // marks the focus; what follows it on its row names the control.
    auto include = tm.CursorState();
    ASSERT_TRUE(include.visible);
    const char* order[] = {"",      "Clr",      "Clr",     "",     "",      "",     "Include Subdirectories",
                           "Generate", "Key File", "Default", "Help", "About", "Exit"};
    std::vector<std::pair<int, int>> seen = {{include.x, include.y}};
    for (const char* label : order) {
        tm.SendKeys({"Tab"});
        auto c = tm.WaitForCursorMove({seen.back().first, seen.back().second});
        seen.emplace_back(c.x, c.y);
        std::string here = TextAtCursor(tm);
        if (*label) {
            EXPECT_NE(here.find(label), std::string::npos) << label << " at cursor: " << here;
        }
    }
    tm.SendKeys({"Tab"});
    auto back = tm.WaitForCursorMove({seen.back().first, seen.back().second});
    EXPECT_EQ(back.x, include.x);
    EXPECT_EQ(back.y, include.y);
    // Exclude, the second stop, lies below Include.
    EXPECT_GT(seen[1].second, include.y);

    ExitWithAltX(tm);
}

// A screen reader follows the terminal's cursor: in the dialogs it rests on
// the focused control after each Tab (edit, buttons, lists), and a message
// box puts it on its message before a key gives it to the buttons.
TEST_F(BrivoxTerminalTest, TheCursorRestsOnTheFocusedControlOfADialogAndOnAMessageFirst) {
    std::ofstream(root_ / "data" / "old.key") << "not a key file\n";
    auto& tm = Start(80, 24);
    PassFirstStartAbout(tm);
    tm.WaitForQuiet();
    tm.SendKeys({"M-k"});
    ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
    tm.WaitForQuiet();
    const auto name = tm.CursorState();
    ASSERT_TRUE(name.visible);
    // In the File name field, after its pattern.
    EXPECT_NE(tm.Capture().find("*.key"), std::string::npos);
    // OK, Cancel, the Files list (of key files), the Directories list, then
    // back to the name.
    test::TmuxSession::Cursor at = name;
    for (const char* label : {"OK", "Cancel", "old.key", "[..]"}) {
        tm.SendKeys({"Tab"});
        at = tm.WaitForCursorMove(at);
        EXPECT_NE(TextAtCursor(tm).find(label), std::string::npos) << label << " at cursor:\n" << tm.Capture();
    }
    tm.SendKeys({"Tab"});
    at = tm.WaitForCursorMove(at);
    EXPECT_EQ(at.x, name.x);
    EXPECT_EQ(at.y, name.y);

    tm.SendText("new.key");
    tm.SendKeys({"Enter"});
    ASSERT_TRUE(tm.WaitFor("Create?")) << tm.Capture();
    tm.WaitForQuiet();
    EXPECT_EQ(TextAtCursor(tm).rfind("File does not exist.  Create?", 0), 0u) << tm.Capture();
    at = tm.CursorState();
    tm.SendKeys({"Tab"});
    at = tm.WaitForCursorMove(at);
    const std::string button = TextAtCursor(tm);
    EXPECT_TRUE(button.rfind("Yes", 0) == 0 || button.rfind("No", 0) == 0) << button << "\n" << tm.Capture();
    tm.SendKeys({"Escape"});
    ASSERT_TRUE(tm.WaitForGone("Create?")) << tm.Capture();
    tm.SendKeys({"Escape"});
    ASSERT_TRUE(tm.WaitForGone("Select Key File")) << tm.Capture();

    // Default CRC: OK, Cancel and the method list, on the default method.
    tm.SendKeys({"M-d"});
    tm.SendKeys({"M-d"});  // Directories, then the Default button
    tm.SendKeys({"Enter"});
    ASSERT_TRUE(tm.WaitFor("Default CRC")) << tm.Capture();
    tm.WaitForQuiet();
    const auto first = tm.CursorState();
    std::vector<std::string> stops{TextAtCursor(tm)};
    at = first;
    for (int i = 0; i < 3; ++i) {
        tm.SendKeys({"Tab"});
        at = tm.WaitForCursorMove(at);
        stops.push_back(TextAtCursor(tm));
    }
    EXPECT_EQ(at.x, first.x);
    EXPECT_EQ(at.y, first.y);
    for (const char* label : {"OK", "Cancel", "Checksum 8"})
        EXPECT_EQ(std::count_if(stops.begin(), stops.end() - 1,
                                [&](const std::string& s) { return s.substr(0, 12).find(label) != std::string::npos; }),
                  1)
            << label << " once at the start of a stop\n" << tm.Capture();
    tm.SendKeys({"Escape"});
    ASSERT_TRUE(tm.WaitForGone("Default CRC")) << tm.Capture();
    ExitWithAltX(tm);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrivoxAtSize, ::testing::Values(std::pair{80, 24}, std::pair{200, 60}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The first start makes the settings file in its own folder of the user's
// configuration directory (~/.config when XDG_CONFIG_HOME is empty), never
// beside the program, and later starts read it. A file where earlier
// versions kept it is still read, and no new one is made then.
TEST_F(BrivoxTerminalTest, SettingsLiveInTheirOwnFolderAndEarlierFilesAreRead) {
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    const std::vector<std::pair<std::string, std::string>> noXdg = {{"XDG_CONFIG_HOME", ""},
                                                                    {"HOME", home.string()}};
    PassFirstStartAbout(Start(80, 24, noXdg));
    ExitWithAltX(*tmux_);
    std::ifstream made(home / ".config" / "brivox" / "brivox.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "[Brivox]\nDefaultCRC=CRC-32\n");
    EXPECT_FALSE(fs::exists(root_ / "app" / "brivox.ini"));

    auto& again = Start(80, 24, noXdg);
    ASSERT_TRUE(again.WaitFor("Include Subdirectories")) << again.Capture();
    EXPECT_EQ(again.WaitForQuiet().find("Generator for Windows"), std::string::npos) << again.Capture();
    ExitWithAltX(again);

    std::ofstream(root_ / "config" / "brivox.ini") << "[Brivox]\nDefaultCRC=MD5\n";
    auto& earlier = Start(80, 24);
    ASSERT_TRUE(earlier.WaitFor("Include Subdirectories")) << earlier.Capture();
    const std::string screen = earlier.WaitForQuiet();
    EXPECT_EQ(screen.find("Generator for Windows"), std::string::npos) << screen;
    EXPECT_NE(screen.find("MD5"), std::string::npos) << screen;
    ExitWithAltX(earlier);
    EXPECT_FALSE(fs::exists(root_ / "config" / "brivox"));
}

TEST_F(BrivoxTerminalTest, TooSmallTerminalShowsMessageUntilItGrows) {
    auto& tm = Start(60, 20);
    ASSERT_TRUE(tm.WaitFor("too small")) << tm.Capture();
    std::string screen = tm.Capture();
    EXPECT_EQ(screen.find("About"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Exit"), std::string::npos) << screen;

    tm.Resize(80, 24);
    PassFirstStartAbout(tm);
    ExpectMainWindow(tm.WaitForQuiet());

    // Shrinking again hides the window behind the message; growing brings
    // it back whole.
    tm.Resize(79, 24);
    ASSERT_TRUE(tm.WaitFor("too small")) << tm.Capture();
    tm.Resize(100, 30);
    ASSERT_TRUE(tm.WaitForGone("too small")) << tm.Capture();
    ExpectMainWindow(tm.WaitForQuiet());
    ExitWithAltX(tm);
}

}  // namespace
}  // namespace brivox
