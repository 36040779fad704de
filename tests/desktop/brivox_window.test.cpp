// SPDX-License-Identifier: MIT
// The real dialog program in a window on a private X server: first start and
// About, Alt+A, clicks and double clicks in the lists, a resize, the close
// button, sharp lines at 1x and 2x, and its memory. Each check reads the
// window's pixels back and finds the control drawn where the layout puts it.
#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"
#include "support/tempdir.h"
#include "support/paths.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace brivox::test {
namespace {

// The colours of the roles, as the terminal shows them.
constexpr Rgb kBlue{0x00, 0x00, 0xAA}, kGreen{0x00, 0xAA, 0x00}, kCyan{0x00, 0xAA, 0xAA},
    kGrey{0xC0, 0xC0, 0xC0}, kBlack{0x00, 0x00, 0x00}, kBrightWhite{0xFF, 0xFF, 0xFF}, kYellow{0xCD, 0xCD, 0x00},
    kBrightYellow{0xFF, 0xFF, 0x55};

// Cell role letters of the saved frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr char kDesktop = 'a', kField = 'f', kFieldFocus = 'h', kButtonFocus = 'j', kFieldFocusSelected = 'n';

// A copy of brivox with its help text, a configuration folder (empty: the
// first start) and a data folder with two files and two subdirectories.
class BrivoxWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Xvfb::Available()) server_ = new Xvfb(2560, 1600);  // room for the 2x window
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!server_ || server_->Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
        for (const char* d : {"app", "config", "data/sub/deep", "data/other"}) fs::create_directories(temp_.path() + d);
        for (const char* file : {"brivox", "BRIVOX.HLP"})
            fs::copy_file(BinDir() + "/" + file, temp_.path() + "app/" + file);
        WriteFile(temp_.path() + "data/alpha.txt", "alpha\n");
        WriteFile(temp_.path() + "data/beta.dat", "beta\n");
        WriteFile(temp_.path() + "data/sub/inner.txt", "inner\n");
    }

    WindowRun& Start(Xvfb& server, std::map<std::string, std::string> env = {}) {
        run_ = std::make_unique<WindowRun>(temp_.path() + "app/brivox", temp_.path() + "data",
                                           temp_.path() + "config", server.Display(), std::move(env));
        return *run_;
    }
    WindowRun& Start() { return Start(*server_); }


    // Past the About box of the first start: the main window.
    Frame MainWindow(WindowRun& run) {
        EXPECT_TRUE(run.DumpUntilShown("Generator for Windows")) << run.Stderr() << " on " << server_->Display();
        run.Send("key Return");
        auto f = run.DumpUntil([](const Frame& fr) { return !fr.Contains("Generator for Windows"); });
        EXPECT_TRUE(f && f->Contains("alpha.txt")) << (f ? f->Text() : "no frame");
        return f ? *f : Frame{};
    }

    TempDir temp_;
    std::unique_ptr<WindowRun> run_;
    static inline Xvfb* server_ = nullptr;
};

// The text `utf8` at (x, y), each of its cells in `role` on the background
// `bg` (checked at the cell's corner pixel), and its letters drawn in `fg`.
void ExpectControl(const Frame& f, std::string_view utf8, int x, int y, char role, Rgb bg, Rgb fg) {
    SCOPED_TRACE(std::string(utf8));
    ASSERT_EQ(f.ColumnOf(utf8, y), x) << f.Text();
    const std::u32string text = Decode(utf8);
    int letterPixels = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        EXPECT_EQ(f.roles[static_cast<std::size_t>(y)][static_cast<std::size_t>(x + i)], role) << "cell " << x + i;
        EXPECT_EQ(f.Pixel((x + i) * f.cellWidth, y * f.cellHeight), bg) << "cell " << x + i;
        if (text[static_cast<std::size_t>(i)] != U' ') letterPixels += f.CountInCell(x + i, y, fg);
    }
    EXPECT_GT(letterPixels, 0) << "no letter drawn";
}

TEST_F(BrivoxWindowTest, FirstStartShowsAboutOverAnEightyByTwentyFourGrid) {
    WindowRun& run = Start();
    auto f = run.DumpUntilShown("Generator for Windows");
    ASSERT_TRUE(f) << run.Stderr();
    EXPECT_EQ(f->columns, 80);
    EXPECT_EQ(f->rows, 24);
    EXPECT_EQ(f->width, 80 * f->cellWidth);
    EXPECT_EQ(f->height, 24 * f->cellHeight);
    ExpectControl(*f, "About", 39, 7, 'c', kCyan, kBrightWhite);
    ExpectControl(*f, "Brivox v1.0", 35, 9, 'b', kGrey, kBlack);
    ExpectControl(*f, "►    OK     ◄", 34, 17, kButtonFocus, kYellow, kBlack);
    EXPECT_EQ(f->Pixel(0, 0), kBlue);  // the desktop around it
}

TEST_F(BrivoxWindowTest, EnterClosesAboutAndAltAOpensItAgain) {
    WindowRun& run = Start();
    Frame main = MainWindow(run);
    ExpectControl(main, "Brivox", 36, 0, 'c', kCyan, kBrightWhite);
    ExpectControl(main, "[  Generate  ]", 58, 10, 'i', kGreen, kBlack);
    // The caret blinks in the Include field, which has the focus: a bar at
    // the left edge of its first cell.
    ASSERT_EQ(main.roles[2][16], kField);
    EXPECT_EQ(main.Pixel(16 * main.cellWidth, 2 * main.cellHeight + main.cellHeight / 2), kBrightWhite);
    EXPECT_EQ(main.Pixel(16 * main.cellWidth + main.cellWidth - 1, 2 * main.cellHeight + main.cellHeight / 2), kBlue);
    if (const char* png = std::getenv("BRIVOX_TEST_PNG")) main.SavePng(png);

    run.Send("key A alt");
    auto about = run.DumpUntilShown("Cyclical Redundancy Code");
    ASSERT_TRUE(about) << run.Stderr();
    ExpectControl(*about, "►    OK     ◄", 34, 17, kButtonFocus, kYellow, kBlack);
    run.Send("key Return");
    auto back = run.DumpUntil([](const Frame& fr) { return !fr.Contains("Cyclical"); });
    ASSERT_TRUE(back);
    ExpectControl(*back, "[  Generate  ]", 58, 10, 'i', kGreen, kBlack);
}

TEST_F(BrivoxWindowTest, ClickSelectsAFilesEntryAndDoubleClickEntersADirectory) {
    WindowRun& run = Start();
    Frame main = MainWindow(run);
    ExpectControl(main, "alpha.txt", 7, 10, kField, kBlue, kBrightWhite);

    run.ClickCell(main, 8, 10);
    auto clicked = run.DumpUntil([](const Frame& fr) { return fr.roles[10][7] == kFieldFocusSelected; });
    ASSERT_TRUE(clicked);
    ExpectControl(*clicked, "alpha.txt", 7, 10, kFieldFocusSelected, kYellow, kBlack);
    ExpectControl(*clicked, "beta.dat", 7, 11, kField, kBlue, kBrightWhite);

    ExpectControl(main, "[sub]", 29, 14, kField, kBlue, kBrightWhite);
    run.ClickCell(main, 29, 14, true);
    auto entered = run.DumpUntilShown("inner.txt");
    ASSERT_TRUE(entered) << run.Stderr();
    ExpectControl(*entered, "inner.txt", 7, 10, kField, kBlue, kBrightWhite);
    // The Directories list keeps the focus: its caret entry shows it.
    ExpectControl(*entered, "[..]", 29, 12, kFieldFocus, kBlue, kBrightYellow);
    EXPECT_FALSE(entered->Contains("[sub]")) << entered->Text();
    // Down goes on from the entry drawn as current, [..], to [deep], which
    // Enter enters.
    run.Send("key Down");
    run.Send("key Return");
    auto deeper = run.DumpUntilShown("/sub/deep/");
    ASSERT_TRUE(deeper) << run.Stderr();
}

// Text copied from one field with Ctrl+C goes through the desktop's
// clipboard into another with Ctrl+V; Ctrl+X empties the field it cuts from.
TEST_F(BrivoxWindowTest, EditsCutCopyAndPasteThroughTheClipboard) {
    WindowRun& run = Start();
    MainWindow(run);
    auto count = [](const Frame& f, std::string_view text) {
        int n = 0;
        const std::string all = f.Text();
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    run.Send("text *.qqq");  // the Include field has the focus
    run.Send("key A ctrl");
    run.Send("key C ctrl");
    run.Send("key Tab");  // the Exclude field
    run.Send("key V ctrl");
    auto pasted = run.DumpUntil([&](const Frame& f) { return count(f, "*.qqq") == 2; });
    ASSERT_TRUE(pasted) << run.Stderr();
    EXPECT_EQ(count(*pasted, "*.qqq"), 2) << pasted->Text();
    run.Send("key A ctrl");
    run.Send("key X ctrl");
    auto cut = run.DumpUntil([&](const Frame& f) { return count(f, "*.qqq") == 1; });
    ASSERT_TRUE(cut);
    EXPECT_EQ(count(*cut, "*.qqq"), 1) << cut->Text();
}

TEST_F(BrivoxWindowTest, ResizeGivesTheGridTheWindowsSize) {
    WindowRun& run = Start();
    Frame main = MainWindow(run);
    const int w = 100 * main.cellWidth + main.cellWidth / 2, h = 30 * main.cellHeight + 3;
    run.Send("resize " + std::to_string(w) + " " + std::to_string(h));
    auto grown = run.DumpUntil([](const Frame& fr) { return fr.columns == 100; });
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->rows, 30);
    EXPECT_EQ(grown->width, w);
    // Everything drawn again: the main window grown to the new grid with its
    // buttons at the right, the desktop around it, the margin past the last
    // whole cell in its colour.
    ExpectControl(*grown, "[  Generate  ]", 78, 10, 'i', kGreen, kBlack);
    for (int y : {0, 12, 29}) {
        EXPECT_EQ(grown->roles[static_cast<std::size_t>(y)][95], kDesktop);
        EXPECT_EQ(grown->Pixel(95 * grown->cellWidth, y * grown->cellHeight), kBlue);
    }
    EXPECT_EQ(grown->Pixel(w - 1, h - 1), kBlue);
}

TEST_F(BrivoxWindowTest, CloseButtonClosesTheActiveWindowLikeTheSystemMenu) {
    WindowRun& run = Start();
    ASSERT_TRUE(run.DumpUntilShown("Generator for Windows")) << run.Stderr();
    run.Send("close");  // About is active: it closes, the program goes on
    auto main = run.DumpUntil([](const Frame& fr) { return !fr.Contains("Generator for Windows"); });
    ASSERT_TRUE(main && main->Contains("alpha.txt"));
    long peak = run.PeakKiB();
    RecordProperty("peak_kib", std::to_string(peak));
    std::printf("brivox in a window: peak resident memory %ld KiB\n", peak);
    // AddressSanitizer's shadow memory makes the figure meaningless there.
    if (!kAddressSanitizer) {
        EXPECT_LT(peak, 48 * 1024);
    }
    run.Send("close");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// Frame lines land on whole pixels, as thick as the scale (rounded), with
// nothing blended beside them; at 1.5x and 2x the font itself is drawn
// larger (as large as the screen allows).
TEST_F(BrivoxWindowTest, FramesStaySharpAtOneAndTwoTimesScale) {
    struct Case {
        const char* scale;
        int lineWidth;
    };
    int lastCellHeight = 0;
    for (const Case& c : {Case{"1", 1}, Case{"1.5", 2}, Case{"2", 2}}) {
        SCOPED_TRACE(c.scale);
        fs::remove(temp_.path() + "config/brivox/brivox.ini");  // a first start each time
        WindowRun& run = Start(*server_, {{"BRIVOX_SCALE", c.scale}});
        Frame main = MainWindow(run);
        EXPECT_GT(main.cellHeight, lastCellHeight);  // the font drawn larger, not the pixels
        lastCellHeight = main.cellHeight;
        // The main window's left edge, '│' at column 4, row 5: one vertical
        // line through the middle of the cell.
        ASSERT_EQ(main.text[5][4], U'│');
        const int y = 5 * main.cellHeight + main.cellHeight / 2;
        int line = 0, lineX = 0;
        for (int x = 4 * main.cellWidth; x < 5 * main.cellWidth; ++x) {
            Rgb p = main.Pixel(x, y);
            EXPECT_TRUE(p == kBlack || p == kGrey) << "blended pixel at " << x;
            if (p == kBlack && line++ == 0) lineX = x;
        }
        EXPECT_EQ(line, c.lineWidth);
        // The line runs on through the caption's corner to its top edge.
        EXPECT_EQ(main.Pixel(lineX, main.cellHeight - 1), kBrightWhite);  // the corner's arm
        for (int py : {main.cellHeight, 2 * main.cellHeight - 1}) EXPECT_EQ(main.Pixel(lineX, py), kBlack);
        run.Send("close");
        EXPECT_EQ(WaitExit(run.Pid()), 0);
    }
}

// X resources set on a server as xrdb sets them, for as long as this
// lives. Its connection stays open meanwhile: a server whose last client
// leaves starts afresh, without them.
class XResources {
public:
    XResources(const std::string& display, const std::string& resources) : x_(XOpenDisplay(display.c_str())) {
        if (!x_) return;
        XChangeProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        XSync(x_, 0);
    }
    ~XResources() {
        if (!x_) return;
        XDeleteProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER);
        XCloseDisplay(x_);
    }
    XResources(const XResources&) = delete;
    XResources& operator=(const XResources&) = delete;
    bool Set() const { return x_ != nullptr; }

private:
    ::Display* x_;
};

// A desktop that sets Xft.dpi to 192 and no scale variable gets the window
// that GDK_SCALE=2 gives.
TEST_F(BrivoxWindowTest, XftDpiScalesTheWindowAsGdkScaleDoes) {
    auto cellHeight = [&](std::map<std::string, std::string> env) {
        fs::remove(temp_.path() + "config/brivox/brivox.ini");
        env["BRIVOX_SCALE"] = "";
        WindowRun& run = Start(*server_, env);
        Frame main = MainWindow(run);
        run.Send("close");
        EXPECT_EQ(WaitExit(run.Pid()), 0);
        return main.cellHeight;
    };
    const int plain = cellHeight({{"GDK_SCALE", ""}});
    const int doubled = cellHeight({{"GDK_SCALE", "2"}});
    int byDpi = 0;
    {
        XResources resources(server_->Display(), "Xft.dpi:\t192\n");
        ASSERT_TRUE(resources.Set());
        byDpi = cellHeight({{"GDK_SCALE", ""}});
    }
    EXPECT_GT(doubled, plain);
    EXPECT_EQ(byDpi, doubled);
}

}  // namespace
}  // namespace brivox::test
