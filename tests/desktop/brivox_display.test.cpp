// SPDX-License-Identifier: MIT
// Which display brivox takes as it is started, and the same key file written
// through either display.
#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"
#include "support/tempdir.h"
#include "support/paths.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

// Started without a terminal (standard input is /dev/null): why not, on
// standard error, and status 1.
TEST(BrivoxDisplay, WithoutAUsableDisplayItSaysWhyAndEndsWithOne) {
    // Serves as the child's XDG_CONFIG_HOME as well as the place for its standard error, so the
    // settings of whoever runs the suite stay out of it.
    TempDir temp;
    // An empty BRIVOX_DISPLAY leaves the choice to the program. A forced one is binding: with
    // "terminal" the message is about the terminal although DISPLAY is set to ":0".
    const struct {
        const char* forced;
        const char* display;
        const char* says;
    } cases[] = {
        {"", "", "no terminal and no graphical session"},
        {"curses", ":0", "BRIVOX_DISPLAY is \"curses\"; it must be window or terminal"},
        {"terminal", ":0", "standard input and output must be a terminal"},
        {"window", ":97531", "cannot open a window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        const std::string err = temp.path() + "stderr";
        // WAYLAND_DISPLAY is blanked in every case; a value inherited from the desktop running the
        // suite could count as a graphical session and spoil the first case.
        pid_t pid = Spawn({BinDir() + "/brivox"},
                          {{"BRIVOX_DISPLAY", c.forced}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""},
                           {"XDG_CONFIG_HOME", temp.path()}},
                          temp.path(), err);
        EXPECT_EQ(WaitExit(pid), 1);
        const std::string said = ReadAll(err);
        EXPECT_NE(said.find(std::string("brivox: ") + c.says), std::string::npos) << said;
    }
}

// One user's steps: past About, Include "*.txt", a new key file "keys.key",
// Use Key File, Generate (OK to its options if asked), Exit.
class KeyFileThroughBothDisplays : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::Available() || !Xvfb::Available()) GTEST_SKIP() << "tmux or Xvfb is missing";
        for (const char* d : {"app", "data/sub"}) fs::create_directories(temp_.path() + d);
        // The program runs from a copy, so that a brivox.ini beside it belongs to this test alone
        // and FreshConfig can delete it.
        for (const char* file : {"brivox", "BRIVOX.HLP"})
            fs::copy_file(BinDir() + "/" + file, temp_.path() + "app/" + file);
        WriteFile(temp_.path() + "data/alpha.txt", "alpha\n");
        WriteFile(temp_.path() + "data/notes.txt", std::string(5000, 'n'));
        // Does not match "*.txt", so the Include pattern has something to leave out.
        WriteFile(temp_.path() + "data/beta.dat", "beta\n");
    }
    // A first start each time: no settings file anywhere.
    std::string FreshConfig(const std::string& name) {
        fs::remove(temp_.path() + "app/brivox.ini");
        fs::create_directories(temp_.path() + name);
        return temp_.path() + name;
    }
    std::string KeyFile() const { return temp_.path() + "data/keys.key"; }

    // The Generate run has ended once the key file holds its last file and
    // neither the options nor the progress dialog shows.
    bool RunEnded(const std::function<std::string()>& screen) const {
        // On a timeout the result is false, and the caller's assertion fails instead of the suite
        // hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            const std::string now = screen();
            // Both halves are needed: between the options closing and the progress dialog opening
            // neither title shows, though the run has not ended.
            if (ReadAll(KeyFile()).find("notes.txt") != std::string::npos &&
                now.find("Generate Options") == std::string::npos && now.find("Files Processed") == std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempDir temp_;
};

// Both runs use the same data folder because a key file records the directory's path; two folders
// would give different bytes. Each step waits for its effect on the screen before the next key is
// sent, as a key sent early could reach the wrong dialog.
TEST_F(KeyFileThroughBothDisplays, IsTheSameByteForByte) {
    const std::string data = temp_.path() + "data";
    {
        TmuxSession tm({.width = 80, .height = 24, .dir = data, .command = ShellQuote(temp_.path() + "app/brivox"),
                        .env = {{"XDG_CONFIG_HOME", FreshConfig("config-terminal")}}});
        ASSERT_TRUE(tm.WaitFor("Generator for Windows")) << tm.Capture();
        tm.SendKeys({"Enter"});
        ASSERT_TRUE(tm.WaitForGone("Generator for Windows")) << tm.Capture();
        tm.SendText("*.txt");
        tm.SendKeys({"M-k"});
        ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
        tm.SendText("keys.key");
        tm.SendKeys({"M-o"});
        // The question comes up because keys.key does not exist yet.
        ASSERT_TRUE(tm.WaitFor("Create?")) << tm.Capture();
        tm.SendKeys({"Enter"});
        ASSERT_TRUE(tm.WaitForGone("Select Key File")) << tm.Capture();
        tm.SendKeys({"M-u"});
        ASSERT_TRUE(tm.WaitFor("[X] Use Key File")) << tm.Capture();
        tm.SendKeys({"M-g"});
        ASSERT_TRUE(tm.WaitFor("Generate Options")) << tm.Capture();
        tm.SendKeys({"Enter"});
        ASSERT_TRUE(RunEnded([&] { return tm.Capture(); })) << tm.Capture();
        tm.SendKeys({"M-x"});
        // The program must have ended with status 0 before its key file is read.
        ASSERT_TRUE(tm.WaitFor(TmuxSession::EndMarker(0))) << tm.Capture();
    }
    const std::string throughTerminal = ReadAll(KeyFile());
    // Without this, two key files that both lack the data would compare equal and pass.
    ASSERT_NE(throughTerminal.find("alpha.txt"), std::string::npos) << throughTerminal;
    // The second run must start without a key file: a leftover would already hold "notes.txt", so
    // RunEnded could return too early, and the last comparison could be of the terminal's file
    // with itself.
    fs::remove(KeyFile());

    Xvfb server(1280, 800);
    ASSERT_FALSE(server.Display().empty());
    // Not forced: no terminal but a graphical session gives the window.
    WindowRun run(temp_.path() + "app/brivox", data, FreshConfig("config-window"), server.Display(),
                  {{"BRIVOX_DISPLAY", ""}});
    auto shown = [&](std::string_view text) {
        auto f = run.DumpUntilShown(text);
        return f && f->Mentions(text);
    };
    auto gone = [&](std::string_view text) {
        auto f = run.DumpUntil([&](const Frame& fr) { return !fr.Mentions(text); });
        return f && !f->Mentions(text);
    };
    ASSERT_TRUE(shown("Generator for Windows")) << run.Stderr();
    run.Send("key Return");
    ASSERT_TRUE(gone("Generator for Windows"));
    run.Send("text *.txt");
    run.Send("key K alt");
    ASSERT_TRUE(shown("Select Key File"));
    run.Send("text keys.key");
    run.Send("key O alt");
    ASSERT_TRUE(shown("Create?"));
    run.Send("key Return");
    ASSERT_TRUE(gone("Select Key File"));
    run.Send("key U alt");
    // The terminal shows this state as "[X]" in its text; here it is read from the control, whose
    // caption keeps the "&" that marks its Alt key.
    auto checked = run.DumpUntil([](const Frame& f) {
        const Shown* main = f.Window("Brivox");
        const Control* use = main ? main->ByText("&Use Key File") : nullptr;
        return use && use->checked;
    });
    ASSERT_TRUE(checked);
    run.Send("key G alt");
    ASSERT_TRUE(shown("Generate Options"));
    run.Send("key Return");
    ASSERT_TRUE(RunEnded([&] {
        auto f = run.Dump();
        // With no frame to read, the progress dialog's text stands in, so RunEnded takes the run
        // as still going and polls again.
        return f ? f->Describe() : std::string("Files Processed");
    }));
    run.Send("key X alt");
    ASSERT_EQ(WaitExit(run.Pid()), 0) << run.Stderr();

    EXPECT_EQ(ReadAll(KeyFile()), throughTerminal);
}

}  // namespace
}  // namespace brivox::test
