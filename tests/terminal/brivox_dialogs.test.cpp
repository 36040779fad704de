// SPDX-License-Identifier: MIT
// The dialog program as people who live in a terminal meet it, at 80 x 24
// and at 200 x 60: a focus that shows, label letters that reach their
// controls, Esc and F1, cut text marked, type-ahead and order in the
// Directories list, F5, Enter at a Verify pause; and with a terminal that
// changes size: the larger layout, windows kept in view, input held back
// while the terminal is too small.
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

#include "support/read_gate.h"
#include "terminal/brivox_fixture.h"

namespace brivox::test {
namespace {

using Dialogs = BrivoxAtBothSizes;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows on which `text` shows.
std::set<int> RowsOf(const std::string& screen, std::string_view text) {
    std::set<int> rows;
    std::istringstream lines(screen);
    int row = 0;
    for (std::string line; std::getline(lines, line); ++row)
        if (line.find(text) != std::string::npos) rows.insert(row);
    return rows;
}

TEST_P(Dialogs, FocusShowsAndLabelLettersReachTheirControls) {
    MakeData({"alpha.txt", "beta.dat", "apt/", "apt-transport-https/", "fd/", "fdinfo/", "photos/"});
    StartAtSize();
    Shot s = Look();
    // A directory sorts before the names that extend it.
    std::vector<int> rows;
    for (const char* entry : {"[..]", "[apt]", "[apt-transport-", "[fd]", "[fdinfo]", "[photos]"}) {
        ASSERT_TRUE(s.Where(entry).found()) << entry << "\n" << s.plain;
        rows.push_back(s.Where(entry).y);
    }
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << s.plain;

    // Alt+F: the Files list; its current entry is marked, underlined so
    // that the mark shows without colours too.
    s = Press({"M-f"});
    EXPECT_TRUE(s.StyleOf("alpha.txt").underline) << s.styled;
    EXPECT_FALSE(s.StyleOf("beta.dat").underline);
    EXPECT_EQ(tmux_->CursorState().y, s.Where("alpha.txt").y);

    // Alt+D: Directories and Default share the letter; presses take turns.
    s = Press({"M-d"});
    EXPECT_TRUE(s.StyleOf("[..]").underline) << s.styled;
    EXPECT_FALSE(s.StyleOf("alpha.txt").underline);
    s = Press({"M-d"});
    EXPECT_NE(Row(s.plain, s.Where("Default").y).find("\xE2\x96\xBA"), std::string::npos) << s.plain;  // ►
    EXPECT_FALSE(s.StyleOf("[..]").underline);
    s = Press({"M-d"});
    EXPECT_TRUE(s.StyleOf("[..]").underline);
    EXPECT_EQ(s.plain.find("\xE2\x96\xBA"), std::string::npos) << s.plain;

    // Type-ahead finds the names inside the brackets.
    struct Typed {
        const char* key;
        const char* entry;
    };
    for (Typed t : {Typed{"f", "[fd]"}, Typed{"f", "[fdinfo]"}, Typed{"p", "[photos]"}, Typed{"a", "[apt]"}}) {
        s = Press({t.key});
        EXPECT_TRUE(s.StyleOf(t.entry).underline) << t.key << " " << t.entry << "\n" << s.plain;
    }

    // Alt+M: the method box.
    s = Press({"M-m"});
    EXPECT_TRUE(s.StyleOf("CRC-32").underline) << s.styled;
    EXPECT_EQ(tmux_->CursorState().y, s.Where("CRC-32").y);

    // Alt+S ticks Include Subdirectories and shows the focus on it; once the
    // focus has gone, the box still looks ticked, not like the disabled Use
    // Key File.
    s = Press({"M-s"});
    Place box = s.Where("[X] Include Subdirectories");
    ASSERT_TRUE(box.found()) << s.plain;
    CellStyle focused = StyleAt(s.styled, box.x + 4, box.y);
    s = Press({"Tab"});
    CellStyle mark = StyleAt(s.styled, box.x + 1, box.y), text = StyleAt(s.styled, box.x + 4, box.y);
    CellStyle disabled = s.StyleOf("se Key File");
    EXPECT_NE(focused, text);
    EXPECT_NE(mark.fg, disabled.fg) << s.styled;
    EXPECT_NE(Row(s.plain, s.Where("Generate").y).find("\xE2\x96\xBA"), std::string::npos) << s.plain;
    ExitWithAltX();
}

// Without colours (vt100) the focus still shows: the current entry of the
// focused list is underlined, the focused button has its arrows.
TEST_F(BrivoxSession, FocusShowsWithoutColours) {
    MakeData({"alpha.txt", "beta.dat", "sub/"});
    Start(80, 24, "", "vt100");
    Shot s = Press({"M-d"});
    EXPECT_TRUE(s.StyleOf("[..]").underline) << s.styled;
    EXPECT_FALSE(s.StyleOf("[sub]").underline);
    s = Press({"Down", "M-f", "Space"});  // Down from [..], the entry marked: [sub]
    EXPECT_TRUE(s.StyleOf("alpha.txt").underline) << s.styled;
    EXPECT_TRUE(s.StyleOf("alpha.txt").reverse);  // selected too
    EXPECT_FALSE(s.StyleOf("[sub]").underline);
    EXPECT_TRUE(s.StyleOf("[sub]").reverse);      // selected, without the focus
    s = Press({"M-d", "M-d"});
    EXPECT_NE(Row(s.plain, s.Where("Default").y).find("\xE2\x96\xBA"), std::string::npos) << s.plain;
    ExitWithAltX();
}

// Without UTF-8 a cut name ends in "...".
TEST_F(BrivoxSession, CutMarkWithoutUtf8) {
    MakeData({"a-name-too-long-for-the-files-list.txt", "[a-directory-name-too-long-to-show]/"});
    Start(80, 24, "", "screen", "C");
    Shot s = Look();
    EXPECT_TRUE(s.Shows("a-name-too-long-...")) << s.plain;
    EXPECT_TRUE(s.Shows("[[a-directory-n...]")) << s.plain;
    ExitWithAltX();
}

TEST_P(Dialogs, EscClosesTheDropDownAndHelpWhichF1Opens) {
    StartAtSize();
    Shot s = Press({"M-m", "F4"});
    ASSERT_TRUE(s.Shows("ETHERNET")) << s.plain;
    s = Press({"Escape"});
    EXPECT_FALSE(s.Shows("ETHERNET")) << s.plain;
    EXPECT_TRUE(s.Shows("Include Subdirectories"));
    EXPECT_EQ(tmux_->CursorState().y, s.Where("CRC-32").y);

    s = Press({"F1"});
    ASSERT_TRUE(s.Shows("Brivox Help")) << s.plain;
    s = Press({"Escape"});
    EXPECT_FALSE(s.Shows("Brivox Help")) << s.plain;
    // Esc in the main window itself still does nothing.
    s = PressExpectingNoChange("Escape");
    EXPECT_TRUE(s.Shows("Include Subdirectories")) << s.plain;
    ExitWithAltX();
}

// Alt+Down comes from the terminal as "ESC [1;3B": it opens the Method
// list as F4 does, and types nothing anywhere.
TEST_F(BrivoxSession, AltDownOpensTheMethodList) {
    Start(80, 24);
    Shot s = Press({"M-m"});
    ASSERT_FALSE(s.Shows("SDLC")) << s.plain;
    s = Press({"M-Down"});
    EXPECT_TRUE(s.Shows("SDLC")) << s.plain;
    s = Press({"Down", "Enter"});  // from CRC-32 to the entry below it
    EXPECT_FALSE(s.Shows("SDLC")) << s.plain;
    EXPECT_TRUE(s.StyleOf("ETHERNET").underline) << s.styled;
    EXPECT_FALSE(s.Shows("1;3B")) << s.plain;
    ExitWithAltX();
}

TEST_P(Dialogs, CutTextIsMarkedAndPathsKeepTheirEnd) {
    const std::string longDir(120, 'd');
    const std::string longName = "IMG_0001-a-name-far-too-long-for-any-list-of-this-program-even-at-its-widest.jpg";
    const std::string here = longDir + "/photos/2024/";
    MakeData({here + longName, here + "raw/" + longName});
    StartAtSize(here);
    tmux_->SendText("*.jpg");
    Shot s = Look();
    const std::string pathEnd = "\xE2\x80\xA6/photos/2024/";  // …/photos/2024/
    ASSERT_TRUE(s.Shows(pathEnd)) << s.plain;
    const int mainRow = s.Where(pathEnd).y;
    Place name = s.Where("IMG_0001-a-name");
    ASSERT_TRUE(name.found()) << s.plain;
    EXPECT_NE(Row(s.plain, name.y).find("\xE2\x80\xA6"), std::string::npos) << s.plain;

    s = Press({"M-k"});
    ASSERT_TRUE(s.Shows("Select Key File")) << s.plain;
    std::set<int> rows = RowsOf(s.plain, pathEnd);
    EXPECT_TRUE(rows.size() > 1 || (rows.size() == 1 && *rows.begin() != mainRow)) << s.plain;
    s = Press({"Escape"});
    ASSERT_FALSE(s.Shows("Select Key File")) << s.plain;

    // Generate without a key file shows each file and waits; Enter goes on
    // to the file in the subdirectory.
    s = Press({"M-s", "M-g"});
    ASSERT_TRUE(tmux_->WaitFor("Generating")) << tmux_->Capture();
    s = Press({"Enter"});
    Place current = s.Where("Current File");
    ASSERT_TRUE(current.found()) << s.plain;
    std::string currentRow = Row(s.plain, current.y);
    EXPECT_NE(currentRow.find("IMG_0001-a"), std::string::npos) << s.plain;
    EXPECT_NE(currentRow.find("\xE2\x80\xA6"), std::string::npos) << s.plain;
    EXPECT_NE(Row(s.plain, s.Where("Directory").y).find("\xE2\x80\xA6/photos/2024/raw/"), std::string::npos) << s.plain;
    s = Press({"Escape"});
    EXPECT_FALSE(s.Shows("Generating")) << s.plain;
    ExitWithAltX();
}

TEST_P(Dialogs, F5ListsAgainKeepingWhatIsStillThere) {
    MakeData({"alpha.txt", "beta.dat", "gamma.txt", "sub/"});
    StartAtSize();
    // alpha.txt selected, [sub] pending.
    Press({"M-f", "Space", "M-d", "Down"});
    std::ofstream(Data("new.txt")) << "new\n";
    fs::remove(Data("beta.dat"));
    Shot s = Press({"F5"});
    EXPECT_TRUE(s.Shows("new.txt")) << s.plain;
    EXPECT_FALSE(s.Shows("beta.dat")) << s.plain;
    EXPECT_NE(s.StyleOf("alpha.txt"), s.StyleOf("gamma.txt")) << s.styled;
    EXPECT_TRUE(s.StyleOf("[sub]").underline) << s.styled;
    s = Press({"Enter"});
    EXPECT_TRUE(s.Shows("/data/sub/")) << s.plain;

    // Select Key File: its letters, and F5 there.
    s = Press({"M-k"});
    ASSERT_TRUE(s.Shows("Select Key File")) << s.plain;
    EXPECT_FALSE(s.Shows("new.key"));
    std::ofstream(Data("new.key")) << "k\n";
    s = Press({"F5", "M-f"});
    ASSERT_TRUE(s.Shows("new.key")) << s.plain;
    EXPECT_TRUE(s.StyleOf("new.key").underline) << s.styled;
    s = Press({"M-d"});
    EXPECT_FALSE(s.StyleOf("new.key").underline);
    EXPECT_EQ(RowsOf(s.plain, "[..]").count(tmux_->CursorState().y), 1u) << s.plain;
    s = Press({"M-n"});
    EXPECT_EQ(tmux_->CursorState().y, s.Where("Filename").y);
    s = Press({"Escape"});
    EXPECT_FALSE(s.Shows("Select Key File")) << s.plain;
    ExitWithAltX();
}

// The Directories list's marked entry is where Down and Enter start from,
// also right after a change of directory, when nothing is selected yet.
TEST_F(BrivoxSession, DownAndEnterStartFromTheMarkedDirectory) {
    MakeData({"outer/first/", "outer/second/"});
    Start(80, 24);
    Shot s = Press({"M-d"});
    EXPECT_TRUE(s.StyleOf("[..]").underline) << s.styled;
    s = Press({"Down"});
    EXPECT_TRUE(s.StyleOf("[outer]").underline) << s.styled;
    s = Press({"Enter"});
    ASSERT_TRUE(s.Shows("/data/outer/")) << s.plain;
    EXPECT_TRUE(s.StyleOf("[..]").underline) << s.styled;
    s = Press({"Down"});
    EXPECT_TRUE(s.StyleOf("[first]").underline) << s.styled;
    EXPECT_FALSE(s.StyleOf("[..]").underline) << s.styled;
    s = Press({"Enter"});
    EXPECT_TRUE(s.Shows("/data/outer/first/")) << s.plain;
    s = Press({"Enter"});  // [..], the entry marked
    EXPECT_TRUE(s.Shows("/data/outer/")) << s.plain;
    EXPECT_FALSE(s.Shows("/data/outer/first/")) << s.plain;
    ExitWithAltX();
}

// Enter at a Verify pause goes on to the next failure; the errors file gets
// every failure, byte for byte as before.
TEST_P(Dialogs, EnterAtAVerifyPauseGoesOn) {
    MakeData({"a.txt", "c.txt"});
    const std::string key = "Brivox v1.0 -- KeyFile\r\n\r\nMethod:CRC-32\r\n" + Data() +
                            "\r\n\ta.txt\t\t00000000\r\n\tb.txt\t\t00000000\r\n\tc.txt\t\t00000000\r\n";
    std::ofstream(Data("check.key"), std::ios::binary) << key;
    StartAtSize();
    Press({"M-k"});
    tmux_->SendText("check.key");
    Shot s = Press({"Enter"});
    ASSERT_TRUE(s.Shows("check.key")) << s.plain;
    Press({"M-u"});
    s = Press({"M-v"});
    ASSERT_TRUE(tmux_->WaitFor("CRCs don't match")) << tmux_->Capture();
    for (const char* next : {"b.txt", "c.txt"}) {
        s = Look();
        EXPECT_NE(Row(s.plain, s.Where("Next").y).find("\xE2\x96\xBA"), std::string::npos) << s.plain;
        s = Press({"Enter"});
        EXPECT_NE(Row(s.plain, s.Where("Current File").y).find(next), std::string::npos) << s.plain;
    }
    s = Press({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("3 error(s) detected.")) << tmux_->Capture();
    Press({"Enter"});
    EXPECT_EQ(ReadAll(Data("BRIVOX.ERR")), "Brivox v1.0  --  Errors File\r\n" + Data("check.key") + "\r\n\r\n" +
                                              Data() + "\r\n\ta.txt\t\tCRCs don't match\r\n" +
                                              "\tb.txt\t\tCan't find file\r\n\tc.txt\t\tCRCs don't match\r\n");
    EXPECT_EQ(ReadAll(Data("check.key")), key);
    ExitWithAltX();
}

// A user's own file is never turned into a key file by Enter: choosing it
// asks first, and Generate's question about it has No as its default.
// The Default dialog's method list is reached with Tab and taken by arrows,
// in the real program: the choice reaches the settings file.
TEST_F(BrivoxSession, TheDefaultMethodIsChosenFromTheKeyboard) {
    Start(80, 24);
    Shot s = Press({"M-d", "M-d", "Enter"});  // Directories, then the Default button, pressed
    ASSERT_TRUE(s.Shows("Default CRC")) << s.plain;
    s = Press({"Tab", "Tab", "Down"});  // past OK and Cancel, down from CRC-32
    ASSERT_TRUE(s.Shows("ETHERNET")) << s.plain;
    Press({"Enter"});
    EXPECT_NE(ReadAll((root_ / "app" / "brivox.ini").string()).find("DefaultCRC=ETHERNET"), std::string::npos)
        << ReadAll((root_ / "app" / "brivox.ini").string());
    ExitWithAltX();
}

TEST_F(BrivoxSession, EnterKeepsAFileThatIsNoKeyFile) {
    MakeData({"A.TXT", "TODO"});  // A.TXT for display mode to show: the key file never is
    Start(80, 24);
    tmux_->SendText("*.*");  // the Include field has the focus
    Shot s = Press({"M-k"});
    ASSERT_TRUE(s.Shows("Select Key File")) << s.plain;
    tmux_->SendText("TODO");
    s = Press({"Enter"});
    ASSERT_TRUE(s.Shows("Not a Brivox Key File.  Use it anyway?")) << s.plain;
    s = Press({"Enter"});  // No
    EXPECT_FALSE(s.Shows("Use it anyway?")) << s.plain;
    ASSERT_TRUE(s.Shows("Select Key File")) << s.plain;
    s = Press({"Enter", "y"});  // asked again; Yes
    ASSERT_FALSE(s.Shows("Select Key File")) << s.plain;

    Press({"M-u"});
    s = Press({"M-g"});
    ASSERT_TRUE(tmux_->WaitFor("Not a Brivox Key File.  Overwrite?")) << tmux_->Capture();
    s = Press({"Enter"});  // No: the run shows each checksum instead
    ASSERT_TRUE(tmux_->WaitFor("Generating")) << tmux_->Capture();
    s = Press({"Escape"});
    EXPECT_FALSE(s.Shows("Generating")) << s.plain;
    EXPECT_EQ(ReadAll(Data("TODO")), "TODO\n");
    ExitWithAltX();
}

// The percentage shown beside the current file's name; -1 when none shows.
int PercentOnCurrentFileRow(const Shot& s) {
    const Place label = s.Where("Current File");
    if (!label.found()) return -1;
    const std::string row = Row(s.plain, label.y);
    const std::size_t mark = row.find(" %");
    if (mark == std::string::npos || row.find("BIG.BIN") == std::string::npos) return -1;
    std::size_t digits = mark;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(row[digits - 1]))) --digits;
    return digits == mark ? -1 : std::stoi(row.substr(digits, mark - digits));
}

// A large file shows how far it is read, and the figure moves while it is
// read: the test lets its reads through a few at a time.
TEST_F(BrivoxSession, ALargeFileShowsHowFarItIsRead) {
    fs::create_directories(root_ / "gate");
    ReadGate gate((root_ / "gate").string(), "BIG.BIN");
    ASSERT_TRUE(gate.Ready());
    std::ofstream(Data("BIG.BIN"), std::ios::binary) << std::string(6 << 20, 'x');
    extraEnv_ = {gate.Env()};
    Start(80, 24);
    tmux_->SendText("*.*");
    Press({"M-g"});
    ASSERT_TRUE(tmux_->WaitFor("Generating")) << tmux_->Capture();
    ASSERT_TRUE(gate.Let(1));  // 128 KiB of 6 MiB
    Shot s = LookUntil([](const Shot& now) { return PercentOnCurrentFileRow(now) >= 0; });
    const int first = PercentOnCurrentFileRow(s);
    ASSERT_GE(first, 0) << s.plain;
    ASSERT_TRUE(gate.Let(16));  // 2 MiB more
    s = LookUntil([first](const Shot& now) { return PercentOnCurrentFileRow(now) > first; });
    EXPECT_GT(PercentOnCurrentFileRow(s), first) << s.plain;
    EXPECT_LT(PercentOnCurrentFileRow(s), 100) << s.plain;
    // The screen changes by itself meanwhile: what Esc does is waited for,
    // with the reads let go so that the worker holding one can stop.
    tmux_->SendKeys({"Escape"});
    gate.Open();
    EXPECT_TRUE(tmux_->WaitForGone("Generating")) << tmux_->Capture();
    ExitWithAltX();
}

// Verify says what happened: a cancelled run says so with what it found,
// and a key file that is gone is named as the reason nothing ran.
TEST_F(BrivoxSession, VerifySaysItWasCancelledOrFoundNoKeyFile) {
    MakeData({"a.txt"});
    std::ofstream(Data("check.key"), std::ios::binary)
        << "Brivox v1.0 -- KeyFile\r\n\r\nMethod:CRC-32\r\n" + Data() + "\r\n\ta.txt\t\t00000000\r\n\tb.txt\t\t00000000\r\n";
    Start(80, 24);
    Press({"M-k"});
    tmux_->SendText("check.key");
    Shot s = Press({"Enter"});
    ASSERT_FALSE(s.Shows("Select Key File")) << s.plain;
    Press({"M-u", "M-v"});
    ASSERT_TRUE(tmux_->WaitFor("CRCs don't match")) << tmux_->Capture();
    s = Press({"Escape"});
    ASSERT_TRUE(tmux_->WaitFor("Verify cancelled.  1 error(s) detected.")) << tmux_->Capture();
    s = Press({"Enter"});
    EXPECT_FALSE(s.Shows("Verify cancelled.")) << s.plain;

    Press({"M-k"});
    tmux_->SendText("gone.key");
    s = Press({"Enter"});
    ASSERT_TRUE(s.Shows("File does not exist.  Create?")) << s.plain;
    s = Press({"Enter"});  // Yes: chosen, not made
    ASSERT_FALSE(s.Shows("Select Key File")) << s.plain;
    Press({"M-v"});
    ASSERT_TRUE(tmux_->WaitFor("Key File not found.")) << tmux_->Capture();
    s = Look();
    EXPECT_TRUE(s.Shows("Verify Error")) << s.plain;
    s = Press({"Enter"});
    EXPECT_FALSE(s.Shows("Key File not found.")) << s.plain;
    EXPECT_FALSE(fs::exists(Data("gone.key")));
    ExitWithAltX();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Dialogs, ::testing::Values(std::pair{80, 24}, std::pair{200, 60}), SizeName);

// The main window at 80 x 24 is the template's, above it grows up to
// 160 x 50, stays centred with its dialogs, and comes back into view when
// the terminal shrinks; while the terminal is too small, keys do nothing.
TEST_F(BrivoxSession, WindowsFollowTheTerminalSize) {
    MakeData({"alpha.txt", "sub/"});
    auto& tm = Start(100, 30);
    tm.Resize(80, 24);
    Shot s = LookUntil([](const Shot& now) { return now.Where("[_]\xE2\x94\x90").x == 71; });
    EXPECT_EQ(Row(s.plain, 0),
              "    \xE2\x94\x8C[\xE2\x96\xA0]                            Brivox                             "
              "[_]\xE2\x94\x90");
    EXPECT_EQ(s.Where("\xE2\x94\x94").x, 4);  // └
    EXPECT_EQ(s.Where("\xE2\x94\x94").y, 22);
    EXPECT_EQ(s.Where("Include Subdirectories").y, 20);

    tm.Resize(200, 60);
    s = LookUntil([](const Shot& now) { return now.Where("\xE2\x94\x8C[").x == 20; });
    EXPECT_EQ(s.Where("\xE2\x94\x8C[").x, 20);  // ┌[ : 160 columns, centred
    EXPECT_EQ(s.Where("\xE2\x94\x8C[").y, 5);   // 50 rows
    EXPECT_EQ(s.Where("[_]\xE2\x94\x90").x, 176);
    EXPECT_EQ(s.Where("Include Subdirectories").y, 5 + 20 + 27);
    EXPECT_GT(s.Where("Generate").x, 160);  // the buttons keep to the right edge
    // Dialogs open centred over the grown window.
    s = Press({"M-a"});
    Place about = s.Where("Cyclical Redundancy Code");
    ASSERT_TRUE(about.found()) << s.plain;
    EXPECT_NEAR(about.x + 12, 100, 3);
    tm.Resize(80, 24);
    s = LookUntil([](const Shot& now) { return now.Where("[_]\xE2\x94\x90").x == 71; });
    EXPECT_TRUE(s.Shows("Cyclical Redundancy Code")) << s.plain;
    EXPECT_TRUE(s.Shows("[_]\xE2\x94\x90")) << s.plain;
    s = Press({"Enter"});
    EXPECT_FALSE(s.Shows("Cyclical Redundancy Code")) << s.plain;

    // Too small: typed text, Key File, Enter and Exit all stay unseen.
    tm.Resize(60, 20);
    ASSERT_TRUE(tm.WaitFor("too small")) << tm.Capture();
    tm.SendText("zz");
    tm.SendKeys({"M-k", "Enter", "M-x"});
    tm.WaitForQuiet(std::chrono::milliseconds(300));
    tm.Resize(80, 24);
    ASSERT_TRUE(tm.WaitForGone("too small")) << tm.Capture();
    s = Look();
    EXPECT_FALSE(s.Shows("Select Key File")) << s.plain;
    EXPECT_FALSE(s.Shows("zz")) << s.plain;
    EXPECT_FALSE(s.Shows("[exit")) << s.plain;
    ExitWithAltX();
}

// `brivox DIR` opens the main window in DIR; `brivox FILE` in the file's
// folder with the file chosen as the key file, one that is no key file only
// after Yes, as Select Key File asks.
TEST_F(BrivoxSession, APathOnTheCommandLineIsWhereItStarts) {
    MakeData({"sub/notes.txt", "sub/a.dat", "other/b.dat"});
    std::ofstream(Data("sub/sums.key"), std::ios::binary) << "Brivox v1.0 -- KeyFile\r\n\r\n";

    Start(80, 24, "", "screen", "C.UTF-8", "sub/sums.key");
    Shot s = Look();
    EXPECT_TRUE(s.Shows("a.dat")) << s.plain;
    EXPECT_FALSE(s.Shows("<none>")) << s.plain;
    s = Press({"M-u"});  // Use Key File is available, so Verify runs
    s = Press({"M-v"});
    EXPECT_TRUE(s.Shows("No files to verify.")) << s.plain;
    Press({"Enter"});
    ExitWithAltX();

    Start(80, 24, "", "screen", "C.UTF-8", "sub/notes.txt");
    s = Look();
    ASSERT_TRUE(s.Shows("Not a Brivox Key File.  Use it anyway?")) << s.plain;
    s = Press({"Enter"});  // No, the default
    EXPECT_FALSE(s.Shows("Use it anyway?")) << s.plain;
    EXPECT_TRUE(s.Shows("<none>")) << s.plain;
    EXPECT_TRUE(s.Shows("a.dat")) << s.plain;
    ExitWithAltX();

    Start(80, 24, "", "screen", "C.UTF-8", "other");
    s = Look();
    EXPECT_TRUE(s.Shows("b.dat")) << s.plain;
    EXPECT_TRUE(s.Shows("<none>")) << s.plain;
    ExitWithAltX();
}

}  // namespace
}  // namespace brivox::test
