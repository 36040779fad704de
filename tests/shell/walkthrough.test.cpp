// SPDX-License-Identifier: MIT
// The dialog program in a real terminal: a copy of brivox and its help text
// run from a temporary folder, with the settings kept in another one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/tempdir.h"
#include "support/paths.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

TEST(Walkthrough, ANewKeyFileTypedInTheDialogCanBeUsed) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir temp;
    const std::string app = temp.path() + "app/";
    const std::string work = temp.path() + "work/";
    const std::string config = temp.path() + "config/";
    for (const std::string& dir : {app, work, config}) std::filesystem::create_directories(dir);
    for (const char* file : {"brivox", "BRIVOX.HLP"}) {
        std::filesystem::copy_file(BinDir() + "/" + file, app + file);
    }
    std::filesystem::permissions(app + "brivox", std::filesystem::perms::owner_all);

    TmuxSession tm({.width = 80, .height = 24, .dir = work, .command = ShellQuote(app + "brivox"),
                    .env = {{"XDG_CONFIG_HOME", config}, {"XDG_STATE_HOME", config + "state"}}});
    // The first start: About comes before the main window.
    ASSERT_TRUE(tm.WaitFor("Cyclical Redundancy Code")) << tm.Capture();
    tm.SendKeys({"Space"});
    ASSERT_TRUE(tm.WaitFor("<none>")) << tm.Capture();
    EXPECT_TRUE(std::filesystem::exists(config + "brivox/brivox.ini"));
    EXPECT_FALSE(std::filesystem::exists(app + "brivox.ini"));

    tm.SendKeys({"M-k"});
    ASSERT_TRUE(tm.WaitFor("Select Key File")) << tm.Capture();
    tm.SendText("walk.key");
    tm.SendKeys({"M-o"});
    ASSERT_TRUE(tm.WaitFor("File does not exist.  Create?")) << tm.Capture();
    tm.SendKeys({"Enter"});  // Yes
    ASSERT_TRUE(tm.WaitFor("walk.key")) << tm.Capture();
    ASSERT_TRUE(tm.WaitForGone("Select Key File")) << tm.Capture();
    EXPECT_FALSE(std::filesystem::exists(work + "walk.key"));

    // Verify follows Use Key File. A text capture shows no dimming, so the
    // check runs Verify on a file that is not a key file: while Use Key File
    // is off, Alt+V does nothing; once it is ticked, Verify runs and refuses
    // the file.
    {
        std::ofstream notKey(work + "walk.key", std::ios::binary);
        notKey << "not a key file\r\n";
    }
    tm.SendKeys({"M-v"});
    tm.WaitForQuiet();
    EXPECT_FALSE(tm.WaitFor("Verify Error", std::chrono::milliseconds(500))) << tm.Capture();
    tm.SendKeys({"M-u"});
    ASSERT_TRUE(tm.WaitFor("[X] Use Key File")) << tm.Capture();
    tm.SendKeys({"M-v"});
    ASSERT_TRUE(tm.WaitFor("Verify Error")) << tm.Capture();
    EXPECT_TRUE(tm.WaitFor("Not a Brivox Key File.")) << tm.Capture();
    tm.SendKeys({"Enter"});
    ASSERT_TRUE(tm.WaitForGone("Verify Error")) << tm.Capture();

    tm.SendKeys({"M-x"});
    EXPECT_TRUE(tm.WaitFor(TmuxSession::EndMarker(0))) << tm.Capture();
}

}  // namespace
}  // namespace brivox::test
