// SPDX-License-Identifier: MIT
// The real dialog program on a private X server with a real window manager
// (openbox) and real X input (xdotool): controls where their templates put
// them at 1x and 2x; text antialiased in a proportional font; clicks and double
// clicks; the clipboard; light and dark themes; memory. Each check reads
// back the windows' pixels and the controls' places that the program saves
// on request.
#include <gtest/gtest.h>

#include <set>

#include "desktop/desktop_fixture.h"
#include "support/tempdir.h"
#include "support/paths.h"

// Last: Xlib's macros (None, Bool, ...) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brivox::test {
namespace {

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

// Control ids of the main window.
constexpr int kInclude = 101, kExclude = 102, kMethod = 106, kFiles = 107, kDirs = 108, kGenerate = 111,
              kExit = 2, kSubdirs = 109, kClearInclude = 103, kClearExclude = 104;

// An X connection of the test's own, to ask what the window manager and
// the server know of the program's windows.
class XConnection {
public:
    explicit XConnection(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
    ~XConnection() {
        if (x_) XCloseDisplay(x_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ::Display* Get() const { return x_; }

    // Whether a window manager runs: it names its check window on the root.
    bool ManagerRuns() const {
        if (!x_) return false;
        Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", 0);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, 0, XA_WINDOW, &type, &format,
                                              &count, &after, &data) == Success &&
                           count == 1;
        if (data) XFree(data);
        return found;
    }

    // The managed top-level window titled `title` (openbox lists them on
    // the root as _NET_CLIENT_LIST); 0 when none is.
    ::Window ClientTitled(const std::string& title) const {
        ::Window found = 0;
        for (::Window w : RootWindows("_NET_CLIENT_LIST")) {
            char* name = nullptr;
            if (XFetchName(x_, w, &name) && name && title == name) found = w;
            if (name) XFree(name);
        }
        return found;
    }

    // The window `w` is transient for; 0 when none.
    ::Window TransientFor(::Window w) const {
        ::Window owner = 0;
        return XGetTransientForHint(x_, w, &owner) ? owner : 0;
    }

    // The actions the window manager offers on `w` (_NET_WM_ALLOWED_ACTIONS,
    // as "_NET_WM_ACTION_CLOSE").
    std::set<std::string> AllowedActions(::Window w) const {
        std::set<std::string> names;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, w, XInternAtom(x_, "_NET_WM_ALLOWED_ACTIONS", 0), 0, 64, 0, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(x_, atoms[i]);
                if (name) names.insert(name);
                if (name) XFree(name);
            }
        }
        if (data) XFree(data);
        return names;
    }

    // What the window manager's close button does: a request to the
    // manager (_NET_CLOSE_WINDOW), which asks the program to close `w`.
    void AskManagerToClose(::Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x_, "_NET_CLOSE_WINDOW", 0);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2;  // from a pager or a user's tool, as a button is
        XSendEvent(x_, DefaultRootWindow(x_), 0, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(x_);
    }

private:
    std::vector<::Window> RootWindows(const char* property) const {
        std::vector<::Window> windows;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, property, 0), 0, 1024, 0, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* list = reinterpret_cast<const unsigned long*>(data);
            windows.assign(list, list + count);
        }
        if (data) XFree(data);
        return windows;
    }

    ::Display* x_;
};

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

double Luminance(Rgb c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

// A copy of brivox with its help text, a configuration folder (empty: the
// first start) and a data folder with two files and two subdirectories, on
// one X server with openbox managing its windows.
class BrivoxWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Xvfb::Available()) return;
        server_ = new Xvfb(2560, 1600);  // room for the 2x windows
        if (server_->Display().empty() || access("/usr/bin/openbox", X_OK) != 0) return;
        const std::string log = fs::temp_directory_path().string() + "/brivox-openbox-" + std::to_string(getpid());
        manager_ = Spawn({"/usr/bin/openbox"}, {{"DISPLAY", server_->Display()}}, "/", log);
        XConnection x(server_->Display());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!x.ManagerRuns() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static void TearDownTestSuite() {
        if (manager_ > 0) {
            kill(manager_, SIGTERM);
            WaitExit(manager_);
            manager_ = -1;
        }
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

    static bool HaveManager() { return manager_ > 0 && access("/usr/bin/xdotool", X_OK) == 0; }

    WindowRun& Start(std::map<std::string, std::string> env = {}, std::vector<std::string> args = {}) {
        fs::remove(temp_.path() + "config/brivox/brivox.ini");  // a first start each time
        run_ = std::make_unique<WindowRun>(temp_.path() + "app/brivox", temp_.path() + "data",
                                           temp_.path() + "config", server_->Display(), std::move(env),
                                           std::move(args));
        return *run_;
    }

    // Past the About box of the first start: the main window.
    Frame MainWindow(WindowRun& run) {
        EXPECT_TRUE(run.DumpUntilWindow("About")) << run.Stderr() << " on " << server_->Display();
        run.Send("key Return");
        auto f = run.DumpUntil([](const Frame& fr) { return !fr.Has("About") && fr.Has("Brivox"); });
        EXPECT_TRUE(f && f->Window("Brivox")) << run.Last();
        return f ? *f : Frame{};
    }

    // Real X input: xdotool with its arguments, on this server.
    void Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = Spawn(argv, {{"DISPLAY", server_->Display()}}, "/", temp_.path() + "xdotool.log");
        EXPECT_EQ(WaitExit(pid), 0) << ReadAll(temp_.path() + "xdotool.log");
    }
    void ClickAt(std::pair<int, int> at, int repeat = 1) {
        Xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second), "click", "--repeat",
                 std::to_string(repeat), "--delay", "50", "1"});
    }

    TempDir temp_;
    std::unique_ptr<WindowRun> run_;
    static inline Xvfb* server_ = nullptr;
    static inline pid_t manager_ = -1;
};

// A control's rectangle from dialog units, with the dialog font's base the
// program reports: x / 4 and y / 8 of its average width and height.
Box FromUnits(const Frame& f, int x, int y, int cx, int cy) {
    auto X = [&](int du) { return (du * f.baseWidth + 2) / 4; };
    auto Y = [&](int du) { return (du * f.baseHeight + 4) / 8; };
    return Box{X(x), Y(y), X(x + cx) - X(x), Y(y + cy) - Y(y)};
}

void ExpectWithinAPixel(const Box& got, const Box& want) {
    EXPECT_LE(std::abs(got.x - want.x), 1);
    EXPECT_LE(std::abs(got.y - want.y), 1);
    EXPECT_LE(std::abs(got.w - want.w), 1);
    EXPECT_LE(std::abs(got.h - want.h), 1);
}

TEST_F(BrivoxWindowTest, ControlsSitWhereTheTemplatePutsThemAtOneAndTwoTimesScale) {
    struct Place {
        int id, x, y, cx, cy;
    };
    // The main window's template, in dialog units.
    const Place places[] = {{kInclude, 34, 6, 146, 12}, {kExclude, 34, 21, 146, 12}, {kClearInclude, 182, 6, 18, 12},
                            {kFiles, 6, 70, 60, 80},    {kDirs, 73, 86, 60, 68},     {kGenerate, 160, 67, 40, 11},
                            {kExit, 160, 150, 40, 11},  {kSubdirs, 6, 153, 82, 12}};
    int lastHeight = 0;
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        WindowRun& run = Start({{"BRIVOX_SCALE", scale}});
        Frame f = MainWindow(run);
        const Shown* main = f.Window("Brivox");
        ASSERT_TRUE(main) << f.Describe();
        EXPECT_GT(f.baseHeight, lastHeight);  // the font drawn larger, not the pixels
        lastHeight = f.baseHeight;
        const Box client = FromUnits(f, 0, 0, 207, 167);
        EXPECT_EQ(main->box.w, client.w);
        EXPECT_EQ(main->box.h, client.h);
        for (const Place& p : places) {
            SCOPED_TRACE(p.id);
            const Control* c = main->ById(p.id);
            ASSERT_TRUE(c);
            const Box want = FromUnits(f, p.x, p.y, p.cx, p.cy);
            if (p.id != kFiles && p.id != kDirs) {
                ExpectWithinAPixel(c->box, want);
                continue;
            }
            // A list box is of whole lines: up to a line (with its
            // descenders, a little more than the base) shorter.
            ExpectWithinAPixel(Box{c->box.x, c->box.y, c->box.w, want.h}, want);
            EXPECT_LE(c->box.h, want.h);
            EXPECT_GT(c->box.h, want.h - f.baseHeight * 5 / 4);
        }
        // Nothing overlaps the check box row below the lists (the
        // Directories list's template ends a unit inside it).
        for (int list : {kFiles, kDirs})
            EXPECT_LE(main->ById(list)->box.y + main->ById(list)->box.h, main->ById(kSubdirs)->box.y) << list;
        // The Method box closed is as high as an edit field.
        const Control* method = main->ById(kMethod);
        ASSERT_TRUE(method);
        EXPECT_EQ(method->box.h, FromUnits(f, 34, 39, 64, 12).h);
        run.Send("key X alt");
        EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
    }
}

// About shows before the main window at the first start; Enter closes it.
// Its letters are antialiased (pixels between the text's colour and the
// background) and proportional (a line of i is narrower than one of W).
TEST_F(BrivoxWindowTest, TextIsAntialiasedAndProportional) {
    WindowRun& run = Start();
    auto about = run.DumpUntilWindow("About");
    ASSERT_TRUE(about) << run.Stderr();
    EXPECT_FALSE(about->Has("Brivox"));
    const Shown* box = about->Window("About");
    const Control* line = box->ByText("Cyclical Redundancy Code");
    ASSERT_TRUE(line);
    std::set<std::tuple<int, int, int>> shades;
    for (int y = line->box.y; y < line->box.y + line->box.h; ++y)
        for (int x = line->box.x; x < line->box.x + line->box.w; ++x) {
            const Rgb p = box->image.Pixel(x, y);
            shades.insert({p.r, p.g, p.b});
        }
    EXPECT_GT(shades.size(), 4u) << "only the text's and the background's colours: not antialiased";

    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    const Control* include = main->ById(kInclude);
    ASSERT_TRUE(include);
    // The ink's width in the Include field after typing a text.
    auto inkWidth = [&](const std::string& text) {
        run.Send("key A ctrl");
        run.Send("text " + text);
        auto typed = run.DumpUntil([&](const Frame& fr) {
            const Shown* m = fr.Window("Brivox");
            return m && m->ById(kInclude) && m->ById(kInclude)->text == text;
        });
        EXPECT_TRUE(typed);
        if (!typed) return 0;
        const Shown* m = typed->Window("Brivox");
        const Rgb field = m->image.Pixel(include->box.x + include->box.w - 6, include->box.y + include->box.h / 2);
        int left = -1, right = -1;
        for (int x = include->box.x + 4; x < include->box.x + include->box.w - 4; ++x)
            for (int y = include->box.y + 4; y < include->box.y + include->box.h - 4; ++y)
                if (Luminance(m->image.Pixel(x, y)) < Luminance(field) - 0.3) {
                    if (left < 0) left = x;
                    right = x;
                }
        return right - left;
    };
    const int narrow = inkWidth("iiiiiiiiii");
    const int wide = inkWidth("WWWWWWWWWW");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, 2 * narrow);
}

// Real clicks: one selects a Files entry, a double click on a directory
// enters it.
TEST_F(BrivoxWindowTest, ClicksSelectAndDoubleClicksEnter) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    WindowRun& run = Start();
    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    const Control* files = main->ById(kFiles);
    const Control* dirs = main->ById(kDirs);
    ASSERT_TRUE(files && dirs);
    const int line = f.baseHeight;
    // The Files list: alpha.txt first, beta.dat second.
    ClickAt({main->box.x + files->box.x + 10, main->box.y + files->box.y + line / 2 + 3});
    auto selected = run.DumpUntil([](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->ById(kFiles) && m->ById(kFiles)->selected == std::vector<std::string>{"alpha.txt"};
    });
    ASSERT_TRUE(selected) << "the first entry is not selected";

    // Directories: [..], [other], [sub]; a double click on [other].
    ClickAt({main->box.x + dirs->box.x + 12, main->box.y + dirs->box.y + line + line / 2 + 3}, 2);
    auto entered = run.DumpUntilShown("/data/other/");
    ASSERT_TRUE(entered) << run.Stderr();

    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// A click on each button of the main window. Every dialog and message box
// it opens is a top-level window of its own, transient for its owner, which
// the window manager offers to move and close but not to maximise or
// resize, and its close button closes it as Cancel does. The path: About,
// Select Key File, Default CRC, Help, Use Key File, Verify (the progress dialog, stopped at the
// changed file; closing it cancels the run, and a message box says so),
// both Clr buttons, "*.txt" cut from Include and pasted back, Generate
// (Generate Options), Exit.
TEST_F(BrivoxWindowTest, EveryButtonOpensItsWindowTransientForItsOwnerAndTheManagerClosesIt) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    const pid_t cli = Spawn({BinDir() + "/brivox-cli", "generate", "-q", "-k", "checksums.key", "-m", "CRC-32"}, {},
                            temp_.path() + "data", temp_.path() + "cli.log");
    ASSERT_EQ(WaitExit(cli), 0) << ReadAll(temp_.path() + "cli.log");
    WriteFile(temp_.path() + "data/alpha.txt", "changed\n");
    const std::string keyFile = ReadAll(temp_.path() + "data/checksums.key");
    constexpr int kUseKeyFile = 110, kVerify = 112, kKeyFileButton = 113, kDefaultButton = 114,
                  kAboutButton = 115, kHelpButton = 116;
    struct Step {
        int click;                  // a control of the main window, 0 for none
        std::string paste;          // put on the clipboard and pasted into the clicked field
        std::string opens;          // the title of the window that opens, closed by the manager
        std::function<bool(const Shown&)> mainShows;  // else what the main window then shows
        std::string closesTo = "";  // what shows after the close instead of the window going
    };
    const auto checked = [](int id) { return [id](const Shown& m) { return m.ById(id) && m.ById(id)->checked; }; };
    const std::vector<Step> steps = {
        {kAboutButton, "", "About", {}},
        {kKeyFileButton, "", "Select Key File", {}},
        {kDefaultButton, "", "Default CRC", {}},
        {kHelpButton, "", "Brivox Help  (Esc: close)", {}},
        {kUseKeyFile, "", "", checked(kUseKeyFile)},
        // Stopped at alpha.txt; closed, it is cancelled, and its closing
        // message shows over it, "Verify cancelled.  1 error(s) detected.",
        // which takes it along when closed.
        {kVerify, "", "Verifying", {}, "Warning"},
        {0, "", "Warning", {}, ""},
        {kExclude, "*.dat", "", [](const Shown& m) { return m.ById(kExclude)->text == "*.dat"; }},
        {kClearExclude, "", "", [](const Shown& m) { return m.ById(kExclude)->text.empty(); }},
        {kInclude, "*.x", "", [](const Shown& m) { return m.ById(kInclude)->text == "*.x"; }},
        {kClearInclude, "", "", [](const Shown& m) { return m.ById(kInclude)->text.empty(); }},
        {kInclude, "*.txt", "", [](const Shown& m) { return m.ById(kInclude)->text == "*.txt"; }},
        {kGenerate, "", "Generate Options", {}},
    };
    WindowRun& run = Start({}, {"checksums.key"});
    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    XConnection x(server_->Display());
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.opens.empty() ? "control " + std::to_string(step.click) : step.opens);
        if (step.click) {
            const Control* c = main->ById(step.click);
            ASSERT_TRUE(c);
            ClickAt(main->Centre(*c));
        }
        if (!step.paste.empty()) {  // typed, cut to the clipboard, and pasted back
            run.Send("key A ctrl");
            Xdotool({"type", "--delay", "20", step.paste});
            run.Send("key A ctrl");
            run.Send("key X ctrl");
            run.Send("key V ctrl");
        }
        if (step.opens.empty()) {
            const auto shows = [&](const Frame& fr) {
                const Shown* m = fr.Window("Brivox");
                return m && step.mainShows(*m);
            };
            ASSERT_TRUE(run.DumpUntil(shows)) << run.Last();
            continue;
        }
        auto opened = run.DumpUntilWindow(step.opens);
        ASSERT_TRUE(opened) << run.Last() << run.Stderr();
        const Shown* window = opened->Window(step.opens);
        const Shown* owner = nullptr;
        for (const Shown& w : opened->windows)
            if (w.id == window->owner) owner = &w;
        ASSERT_TRUE(owner) << "no owner";
        ::Window windowX = 0, ownerX = 0;
        ASSERT_TRUE(waitFor([&] { return (windowX = x.ClientTitled(step.opens)) != 0; }));
        ASSERT_TRUE(waitFor([&] { return (ownerX = x.ClientTitled(owner->title)) != 0; }));
        EXPECT_NE(windowX, ownerX);
        EXPECT_EQ(x.TransientFor(windowX), ownerX) << "not transient for " << owner->title;
        std::set<std::string> actions;
        waitFor([&] { return !(actions = x.AllowedActions(windowX)).empty(); });
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE"));
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE"));
        // Only the help window can be resized.
        const bool resizable = step.opens.starts_with("Brivox Help");
        EXPECT_EQ(actions.contains("_NET_WM_ACTION_RESIZE"), resizable);
        if (!resizable) {
            for (const char* never : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
                EXPECT_FALSE(actions.contains(never)) << never;
        }
        x.AskManagerToClose(windowX);
        const auto closed = [&](const Frame& fr) {
            if (!step.closesTo.empty()) return fr.Has(step.closesTo);
            return fr.windows.size() == 1 && fr.Has("Brivox");
        };
        ASSERT_TRUE(run.DumpUntil(closed)) << "the window manager's close did not close it: " << run.Last();
    }
    // Generate Options closed as Cancel: nothing was generated.
    EXPECT_EQ(ReadAll(temp_.path() + "data/checksums.key"), keyFile);
    ClickAt(main->Centre(*main->ById(kExit)));
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// The help window holds about 80 characters by 30 lines of the dialog font
// at every scale, the user can make it larger in the window manager (it
// then shows more), and keys scroll it.
TEST_F(BrivoxWindowTest, HelpIsSizedFromItsTextResizesAndScrolls) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    const std::string title = "Brivox Help  (Esc: close)";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        WindowRun& run = Start({{"BRIVOX_SCALE", scale}});
        MainWindow(run);
        run.Send("key F1");
        auto f = run.DumpUntilWindow(title);
        ASSERT_TRUE(f) << run.Last();
        const Shown& help = *f->Window(title);
        EXPECT_GE(help.box.w, 80 * f->baseWidth);
        EXPECT_LE(help.box.w, 84 * f->baseWidth);
        EXPECT_GE(help.box.h, 30 * f->baseHeight);
        EXPECT_LE(help.box.h, 36 * f->baseHeight);
        if (std::string(scale) == "1") {
            const Image top = help.image;
            run.Send("key PageDown");
            auto down = run.DumpUntil([&](const Frame& fr) {
                const Shown* h = fr.Window(title);
                return h && h->image.rgb != top.rgb;
            });
            EXPECT_TRUE(down) << "Page Down did not scroll";
            run.Send("key Home");
            EXPECT_TRUE(run.DumpUntil([&](const Frame& fr) {
                const Shown* h = fr.Window(title);
                return h && h->image.rgb == top.rgb;
            })) << "Home did not go back to the top";

            XConnection x(server_->Display());
            ::Window helpX = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!(helpX = x.ClientTitled(title)) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_NE(helpX, 0u);
            const int w = help.box.w + 100, h = help.box.h + 120;
            Xdotool({"windowsize", std::to_string(helpX), std::to_string(w), std::to_string(h)});
            auto larger = run.DumpUntil([&](const Frame& fr) {
                const Shown* s = fr.Window(title);
                return s && s->box.w == w && s->box.h == h && s->image.width == w && s->image.height == h;
            });
            ASSERT_TRUE(larger) << "the window did not take the size the manager gave it";
            // The lines below the first size are drawn: text there.
            const Image& big = larger->Window(title)->image;
            int dark = 0;
            for (int y = help.box.h; y < h; ++y)
                for (int xx = 0; xx < w; ++xx) dark += Luminance(big.Pixel(xx, y)) < 0.5;
            EXPECT_GT(dark, 50) << "nothing drawn in the part made larger";
        }
        run.Send("key Escape");
        ASSERT_TRUE(run.DumpUntil([&](const Frame& fr) { return !fr.Has(title); })) << run.Last();
        run.Send("key X alt");
        EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
    }
}

// Without a key file each checksum is shown in turn: a SHA-512 digest whole
// (its field takes the lines it needs and the dialog grows with it),
// copied with Ctrl+C; Finish shows the rest without pausing.
TEST_F(BrivoxWindowTest, ALongChecksumShowsWholeIsCopiedAndFinishEndsThePauses) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    constexpr int kWideResult = 158, kNext = 154, kFinish = 153;
    const std::string sha512 =  // of "alpha\n"
        "62D0791D22F871EF4B4E8F6FA1374091F6D540BA5E3E9BC23B0E6FD2E3D6534F"
        "9087B8C195634C7627FC26A33F17576B4E107DA4AB421D486ACC2636538BB58F";
    WindowRun& run = Start();
    Frame f = MainWindow(run);
    // SHA-512 in the Method list, by the keyboard.
    run.Send("key M alt");
    bool chosen = false;
    for (int i = 0; i < 40 && !chosen; ++i) {
        run.Send("key Down");
        auto fr = run.Dump();
        chosen = fr && fr->Window("Brivox") && fr->Window("Brivox")->ById(kMethod)->text == "SHA-512";
    }
    ASSERT_TRUE(chosen) << run.Last();
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    ClickAt(main->Centre(*main->ById(kInclude)));
    run.Send("text *.*");
    run.Send("key G alt");
    auto shown = run.DumpUntil([&](const Frame& fr) {
        const Shown* p = fr.Window("Generating");
        return p && p->ById(kWideResult) && p->ById(kWideResult)->text == sha512;
    });
    ASSERT_TRUE(shown) << run.Last();
    const Shown& progress = *shown->Window("Generating");
    const Control& field = *progress.ById(kWideResult);
    EXPECT_GE(field.box.h, 2 * shown->baseHeight) << "one line cannot hold 128 digits";
    for (int id : {kNext, kFinish}) {
        const Control* button = progress.ById(id);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->disabled) << id;
        EXPECT_GE(button->box.y, field.box.y + field.box.h) << "a button over the checksum";
        EXPECT_LE(button->box.y + button->box.h, progress.box.h) << "a button outside the dialog";
    }
    run.Send("key C ctrl");
    run.Send("key F alt");  // Finish: beta.dat is shown without a pause, and the run ends
    ASSERT_TRUE(run.DumpUntil([](const Frame& fr) { return !fr.Has("Generating"); })) << run.Last();
    // What Ctrl+C copied, pasted into Include.
    ClickAt(main->Centre(*main->ById(kInclude)));
    run.Send("key A ctrl");
    run.Send("key V ctrl");
    EXPECT_TRUE(run.DumpUntil([&](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->ById(kInclude)->text == sha512;
    })) << run.Last();
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// A second instance opens its main window cascaded from the first one's,
// also while the first one's title leads with a focused entry's name.
// On a server without a window manager, the main window takes the keyboard
// again when a dialog over it closes (it went nowhere).
TEST_F(BrivoxWindowTest, ASecondInstanceIsCascadedAndAClosedDialogsOwnerGetsTheFocus) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    const std::string cut = "aaa_a_name_long_enough_to_be_cut.txt";  // first in the Files list
    WriteFile(temp_.path() + "data/" + cut, "x\n");
    WindowRun& first = Start();
    const Frame one = MainWindow(first);
    // The first one's title names its focused entry: it is still a Brivox.
    first.Send("key F alt");
    ASSERT_TRUE(first.DumpUntil([&](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->shownTitle == cut + " \xE2\x80\x94 Brivox";
    })) << first.Last();
    WindowRun second(temp_.path() + "app/brivox", temp_.path() + "data", temp_.path() + "config", server_->Display());
    ASSERT_TRUE(second.DumpUntil([](const Frame& fr) { return fr.Has("Brivox"); })) << second.Last();
    const Frame two = *second.Dump();
    const Box a = one.Window("Brivox")->box, b = two.Window("Brivox")->box;
    EXPECT_GE(b.x - a.x, 10);
    EXPECT_GE(b.y - a.y, 10);
    second.Send("key X alt");
    first.Send("key X alt");
    EXPECT_EQ(WaitExit(second.Pid()), 0) << second.Stderr();
    EXPECT_EQ(WaitExit(first.Pid()), 0) << first.Stderr();

    Xvfb bare(1024, 768);
    ASSERT_FALSE(bare.Display().empty());
    fs::remove(temp_.path() + "config/brivox/brivox.ini");
    WindowRun run(temp_.path() + "app/brivox", temp_.path() + "data", temp_.path() + "config", bare.Display());
    ASSERT_TRUE(run.DumpUntilWindow("About")) << run.Last();
    run.Send("key Return");
    ASSERT_TRUE(run.DumpUntil([](const Frame& fr) { return fr.windows.size() == 1 && fr.Has("Brivox"); }))
        << run.Last();
    const auto focused = [&] {
        const std::string out = temp_.path() + "focus.txt";
        const pid_t pid = Spawn({"/usr/bin/xdotool", "getwindowfocus", "getwindowname"},
                                {{"DISPLAY", bare.Display()}}, "/", out);
        WaitExit(pid);
        return ReadAll(out);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (focused() != "Brivox\n" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(focused(), "Brivox\n") << "the keyboard went nowhere when About closed";
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// A folder dropped on the main window becomes the current directory; a key
// file dropped there is chosen, in its own directory. The drop is SDL's
// drop event injected through the control file: the suite has no XDND
// client to drag from.
TEST_F(BrivoxWindowTest, ADroppedFolderIsEnteredAndADroppedKeyFileChosen) {
    const pid_t cli = Spawn({BinDir() + "/brivox-cli", "generate", "-q", "-k", "sums.key", "-m", "CRC-32"}, {},
                            temp_.path() + "data/sub", temp_.path() + "cli.log");
    ASSERT_EQ(WaitExit(cli), 0) << ReadAll(temp_.path() + "cli.log");
    WindowRun& run = Start();
    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    const std::string at = std::to_string(main->box.x + main->box.w / 2) + " " +
                           std::to_string(main->box.y + main->box.h / 2) + " ";
    run.Send("drop " + at + temp_.path() + "data/other");
    ASSERT_TRUE(run.DumpUntilShown("/data/other/")) << run.Last();
    run.Send("drop " + at + temp_.path() + "data/sub/sums.key");
    ASSERT_TRUE(run.DumpUntil([](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->ByText("sums.key") && fr.Mentions("/data/sub/");
    })) << run.Last();
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// Drags and the wheel with real X input: a drag across an edit field's
// text selects it (a press alone selects nothing); a notch of the wheel
// over the Files list scrolls it three entries; its scroll bar thumb
// dragged to the bottom shows the last entries.
TEST_F(BrivoxWindowTest, DragsSelectTextTheWheelScrollsAndTheThumbMoves) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    for (int i = 0; i < 60; ++i) WriteFile(temp_.path() + "data/file" + std::to_string(10 + i) + ".txt", "x\n");
    WindowRun& run = Start();
    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main);
    const Control* include = main->ById(kInclude);
    const Control* files = main->ById(kFiles);
    ASSERT_TRUE(include && files);
    const auto drag = [&](int x1, int y1, int x2, int y2) {
        Xdotool({"mousemove", std::to_string(x1), std::to_string(y1), "mousedown", "1", "mousemove", "--sync",
                 std::to_string((x1 + x2) / 2), std::to_string((y1 + y2) / 2), "mousemove", "--sync",
                 std::to_string(x2), std::to_string(y2), "mouseup", "1"});
    };

    run.Send("key A ctrl");
    run.Send("text *.txt");
    ASSERT_TRUE(run.DumpUntil([](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->ById(kInclude) && m->ById(kInclude)->text == "*.txt";
    }));
    const int midY = main->box.y + include->box.y + include->box.h / 2;
    drag(main->box.x + include->box.x + 3, midY, main->box.x + include->box.x + include->box.w + 40, midY);
    run.Send("key C ctrl");
    run.Send("key Tab");  // to Exclude
    run.Send("key V ctrl");
    auto pasted = run.DumpUntil([](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->ById(kExclude) && m->ById(kExclude)->text == "*.txt";
    });
    EXPECT_TRUE(pasted) << "the dragged-over text was not selected";

    const auto filesTop = [&](int top) {
        return run.DumpUntil([top](const Frame& fr) {
            const Shown* m = fr.Window("Brivox");
            const Control* list = m ? m->ById(kFiles) : nullptr;
            return list && list->top == top;
        });
    };
    Xdotool({"mousemove", std::to_string(main->box.x + files->box.x + files->box.w / 3),
             std::to_string(main->box.y + files->box.y + files->box.h / 2), "click", "5"});  // 5: down
    EXPECT_TRUE(filesTop(3)) << "a notch of the wheel did not scroll three entries";
    Xdotool({"click", "4"});  // up
    EXPECT_TRUE(filesTop(0));

    // The thumb sits at the top of the track, below the up arrow (as square
    // as the bar is wide: the font's height); the list has a frame of one.
    const int bar = f.baseHeight;
    const int x = main->box.x + files->box.x + files->box.w - 1 - bar / 2;
    const int y = main->box.y + files->box.y + 1 + bar + 3;
    drag(x, y, x, main->box.y + files->box.y + files->box.h + 40);
    auto scrolled = run.DumpUntil([](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        const Control* list = m ? m->ById(kFiles) : nullptr;
        return list && list->count > 0 && list->top > 0 && list->top + 10 >= list->count;
    });
    EXPECT_TRUE(scrolled) << "the thumb dragged to the bottom did not show the end of the list";
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// Two names that the Files list cuts alike ("distro-12.5.0-a…") with real
// X input: the pointer resting on one shows it whole over the list; a click
// gives it the focus and the window's title (as X has it) names it whole,
// and Down the other one.
TEST_F(BrivoxWindowTest, ACutNameShowsWholeWhereThePointerRestsAndInTheTitleWhenFocused) {
    if (!HaveManager()) GTEST_SKIP() << "openbox or xdotool is not installed";
    const std::string amd = "distro-12.5.0-amd64-netinst.iso", arm = "distro-12.5.0-arm64-netinst.iso";
    for (const std::string& name : {amd, arm}) WriteFile(temp_.path() + "data/" + name, "iso\n");
    WindowRun& run = Start();
    Frame f = MainWindow(run);
    const Shown* main = f.Window("Brivox");
    ASSERT_TRUE(main && main->ById(kFiles));
    const Control& files = *main->ById(kFiles);
    // alpha.txt, beta.dat, then the two: the third line, a frame of one in.
    const int line = f.baseHeight;
    const std::pair<int, int> third{main->box.x + files.box.x + 10, main->box.y + files.box.y + 1 + 2 * line + line / 2};
    Xdotool({"mousemove", std::to_string(third.first), std::to_string(third.second)});
    const auto tipped = run.DumpUntil([&](const Frame& fr) {
        const Shown* m = fr.Window("Brivox");
        return m && m->tip && m->tip->text == amd;
    });
    ASSERT_TRUE(tipped) << "no tip where the pointer rests";
    const Control& tip = *tipped->Window("Brivox")->tip;
    EXPECT_GT(tip.box.w, files.box.w) << "the tip is no wider than the list";
    EXPECT_LE(tip.box.x + tip.box.w, main->box.w);

    ClickAt(third);
    const auto titled = [&](const std::string& name) {
        return run.DumpUntil([&](const Frame& fr) {
            const Shown* m = fr.Window("Brivox");
            return m && !m->tip && m->shownTitle == name + " \xE2\x80\x94 Brivox";
        });
    };
    EXPECT_TRUE(titled(amd)) << run.Last();
    const std::string out = temp_.path() + "title.txt";
    WaitExit(Spawn({"/usr/bin/xdotool", "getactivewindow", "getwindowname"}, {{"DISPLAY", server_->Display()}}, "/", out));
    EXPECT_EQ(ReadAll(out), amd + " \xE2\x80\x94 Brivox\n");
    run.Send("key Down");
    EXPECT_TRUE(titled(arm)) << run.Last();
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// Text copied from one field with Ctrl+C goes through the desktop's
// clipboard into another with Ctrl+V; Ctrl+X empties the field it cuts from.
TEST_F(BrivoxWindowTest, EditsCutCopyAndPasteThroughTheClipboard) {
    WindowRun& run = Start();
    MainWindow(run);
    auto fields = [](const Frame& f) {
        const Shown* m = f.Window("Brivox");
        return m ? std::pair{m->ById(kInclude)->text, m->ById(kExclude)->text} : std::pair<std::string, std::string>{};
    };
    run.Send("text *.qqq");  // the Include field has the focus
    run.Send("key A ctrl");
    run.Send("key C ctrl");
    run.Send("key Tab");  // the Exclude field
    run.Send("key V ctrl");
    auto pasted = run.DumpUntil([&](const Frame& f) { return fields(f).second == "*.qqq"; });
    ASSERT_TRUE(pasted) << run.Stderr();
    EXPECT_EQ(fields(*pasted).first, "*.qqq");
    run.Send("key A ctrl");
    run.Send("key X ctrl");
    auto cut = run.DumpUntil([&](const Frame& f) { return fields(f).second.empty(); });
    ASSERT_TRUE(cut);
    EXPECT_EQ(fields(*cut).first, "*.qqq");
}

// The theme: dark by BRIVOX_THEME or a GTK theme ending in ":dark", light
// otherwise; measured on the main window's background.
TEST_F(BrivoxWindowTest, LightAndDarkThemes) {
    struct Case {
        std::map<std::string, std::string> env;
        bool dark;
    };
    const Case cases[] = {{{{"BRIVOX_THEME", ""}, {"GTK_THEME", ""}}, false},
                          {{{"BRIVOX_THEME", "dark"}, {"GTK_THEME", ""}}, true},
                          {{{"BRIVOX_THEME", ""}, {"GTK_THEME", "Adwaita:dark"}}, true}};
    for (const Case& c : cases) {
        WindowRun& run = Start(c.env);
        Frame f = MainWindow(run);
        const Shown* main = f.Window("Brivox");
        ASSERT_TRUE(main);
        const double lum = Luminance(main->image.Pixel(2, 2));
        if (c.dark) {
            EXPECT_LT(lum, 0.3);
        } else {
            EXPECT_GT(lum, 0.7);
        }
        if (!kAddressSanitizer) {
            const long peak = run.PeakKiB();
            RecordProperty("peak_kib", std::to_string(peak));
            EXPECT_LT(peak, 64 * 1024);
        }
        // Select Key File opens with its "*.key" selected: the selection's
        // colour behind the text, the text in the colour that reads on it
        // (white on the white field, it was not to be seen).
        run.Send("key K alt");
        auto keyFile = run.DumpUntilWindow("Select Key File");
        ASSERT_TRUE(keyFile) << run.Last();
        const Shown* dialog = keyFile->Window("Select Key File");
        const Control* name = dialog->ById(121);
        ASSERT_TRUE(name && name->text == "*.key");
        const Rgb selection{0x35, 0x84, 0xE4};
        int behind = 0, onIt = 0;
        for (int y = name->box.y; y < name->box.y + name->box.h; ++y)
            for (int x = name->box.x; x < name->box.x + name->box.w; ++x) {
                const Rgb px = dialog->image.Pixel(x, y);
                behind += px == selection;
                onIt += Luminance(px) > 0.9;
            }
        EXPECT_GT(behind, 50) << "no highlight behind the selected text";
        EXPECT_GT(onIt, 5) << "the selected text is not drawn in its own colour";
        run.Send("key Escape");
        ASSERT_TRUE(run.DumpUntil([](const Frame& fr) { return !fr.Has("Select Key File"); })) << run.Last();
        run.Send("key X alt");
        EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
    }
}

// In the high-contrast theme the control with the focus shows it in the
// focus colour at every Tab stop of the main window: the edits, the Method
// list, and lists with no entry chosen, whose ring the rows and the list's
// edge used to cover.
TEST_F(BrivoxWindowTest, EveryTabStopShowsTheFocusInHighContrast) {
    WindowRun& run = Start({{"BRIVOX_THEME", "high-contrast"}, {"GTK_THEME", ""}});
    Frame f = MainWindow(run);
    const Rgb focus{0x00, 0x00, 0xB4};
    auto marked = [&](const Frame& frame, int id) {
        const Shown* main = frame.Window("Brivox");
        const Control* c = main ? main->ById(id) : nullptr;
        if (!c) return false;
        for (int y = c->box.y; y < c->box.y + c->box.h; ++y)
            for (int x = c->box.x; x < c->box.x + c->box.w; ++x)
                if (main->image.Pixel(x, y) == focus) return true;
        return false;
    };
    EXPECT_TRUE(marked(f, kInclude));
    EXPECT_FALSE(marked(f, kExclude));
    for (int id : {kExclude, kClearInclude, kClearExclude, kMethod, kFiles, kDirs}) {
        run.Send("key Tab");
        auto shown = run.DumpUntil([&](const Frame& frame) { return marked(frame, id); }, std::chrono::seconds(5));
        EXPECT_TRUE(shown) << "no focus mark on control " << id;
    }
    run.Send("key X alt");
    EXPECT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();
}

// A desktop that sets Xft.dpi to 192 and no scale variable gets the font
// that GDK_SCALE=2 gives.
TEST_F(BrivoxWindowTest, XftDpiScalesTheWindowAsGdkScaleDoes) {
    auto fontHeight = [&](std::map<std::string, std::string> env) {
        env["BRIVOX_SCALE"] = "";
        WindowRun& run = Start(env);
        Frame main = MainWindow(run);
        run.Send("key X alt");
        EXPECT_EQ(WaitExit(run.Pid()), 0);
        return main.baseHeight;
    };
    const int plain = fontHeight({{"GDK_SCALE", ""}});
    const int doubled = fontHeight({{"GDK_SCALE", "2"}});
    int byDpi = 0;
    {
        XResources resources(server_->Display(), "Xft.dpi:\t192\n");
        ASSERT_TRUE(resources.Set());
        byDpi = fontHeight({{"GDK_SCALE", ""}});
    }
    EXPECT_GT(doubled, plain);
    EXPECT_EQ(byDpi, doubled);
}

}  // namespace
}  // namespace brivox::test
