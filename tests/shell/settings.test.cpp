// SPDX-License-Identifier: MIT
// The default method: the settings file at start-up and the Default CRC
// dialog.
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "os/files.h"
#include "shell_fixture.h"

namespace brivox::test {
namespace {

class SettingsTest : public ShellTest {
protected:
    // Where the file is made and looked for first, and the two places that
    // earlier versions used, still read.
    std::string OwnIni() const { return configDir + "brivox/brivox.ini"; }
    std::string ConfigIni() const { return configDir + "brivox.ini"; }
    std::string ProgramIni() const { return programDir + "brivox.ini"; }

    // Opens the Default CRC dialog and runs `step` in it.
    void RunDefaultDialog(HWND window, const std::function<void(HWND)>& step) {
        driver::PushIdleStep([step] { step(GetActiveWindow()); });
        driver::Click(GetDlgItem(window, IDC_DEFAULT));
        driver::PumpMessages();
    }

    // Selects `method` in the dialog's list and presses `button`.
    static void Choose(HWND dialog, const std::string& method, int button) {
        driver::ClickListEntry(GetDlgItem(dialog, IDC_METHOD), ListIndex(dialog, IDC_METHOD, method));
        driver::Click(GetDlgItem(dialog, button));
    }

    static std::string Stored(const std::string& file) {
        return GetPrivateProfileString("Brivox", "DefaultCRC", "<missing>", 64, file);
    }

    // Sets the file's modification time far into the past.
    static void Age(const std::string& file) {
        struct utimbuf old {1'000'000'000, 1'000'000'000};
        ASSERT_EQ(::utime(file.c_str(), &old), 0);
    }
    static long MTime(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return static_cast<long>(st.st_mtime);
    }
};

TEST_F(SettingsTest, FirstStartCreatesTheFileAndShowsAboutFirst) {
    std::filesystem::remove(ProgramIni());
    bool aboutFirst = false;
    std::string firstMethod;
    driver::PushIdleStep([&] {
        HWND about = GetActiveWindow();
        aboutFirst = GetWindowText(about) == "About" && !IsWindowVisible(mainWindow.window);
        driver::Click(GetDlgItem(about, IDCANCEL));
    });
    driver::PushIdleStep([&] {
        firstMethod = SelectedMethod(mainWindow.window);
        driver::Click(GetDlgItem(mainWindow.window, IDCANCEL));
    });
    EXPECT_EQ(BrivoxMain(), 0);
    EXPECT_TRUE(aboutFirst);
    EXPECT_EQ(firstMethod, "Checksum 8");
    EXPECT_EQ(ReadFile(OwnIni()), "[Brivox]\nDefaultCRC=CRC-32\n");
    EXPECT_FALSE(std::filesystem::exists(ProgramIni()));
    EXPECT_FALSE(std::filesystem::exists(ConfigIni()));

    // The next start reads it back, without the About box.
    driver::ResetWindowSystem();
    std::string nextMethod, active;
    driver::PushIdleStep([&] {
        active = GetWindowText(GetActiveWindow());
        nextMethod = SelectedMethod(mainWindow.window);
        driver::Click(GetDlgItem(mainWindow.window, IDCANCEL));
    });
    EXPECT_EQ(BrivoxMain(), 0);
    EXPECT_EQ(active, "Brivox");
    EXPECT_EQ(nextMethod, "CRC-32");
}

// The configuration directory and the file's folder in it are made as
// needed; the program's directory is never written, not even when it could
// be.
TEST_F(SettingsTest, TheFirstStartMakesTheFoldersItNeeds) {
    std::filesystem::remove(ProgramIni());
    const std::string nested = configDir + "not/yet/";
    SetSettingsLocationsForTesting(nested, programDir);
    driver::SetMessageBoxHandler([](std::string_view, std::string_view, UINT) { return IDOK; });
    driver::PushIdleStep([] { driver::Click(GetDlgItem(GetActiveWindow(), IDCANCEL)); });  // About
    OpenMainWindow();
    EXPECT_EQ(Stored(nested + "brivox/brivox.ini"), "CRC-32");
    EXPECT_TRUE(std::filesystem::is_empty(programDir));
}

// Its own folder is read first, then the places earlier versions used, in
// order; the Default dialog writes the file in use.
TEST_F(SettingsTest, TheOwnFolderIsReadFirstThenTheEarlierPlaces) {
    struct Case {
        const char* own;  // nullptr: no file there
        const char* config;
        const char* program;
        std::string method;
        std::string written;  // the file that OK in the Default dialog changes
    };
    const Case cases[] = {
        {"MD5", "ARJ", "Zoo", "MD5", "own"},
        {nullptr, "ARJ", "Zoo", "ARJ", "config"},
        {nullptr, nullptr, "Zoo", "Zoo", "program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::filesystem::remove_all(configDir);
        std::filesystem::remove(ProgramIni());
        std::filesystem::create_directories(configDir + "brivox");
        const std::pair<const char*, std::string> files[] = {
            {c.own, OwnIni()}, {c.config, ConfigIni()}, {c.program, ProgramIni()}};
        for (const auto& [method, path] : files)
            if (method) WriteFile(path, std::string("[Brivox]\nDefaultCRC=") + method + "\n");
        driver::ResetWindowSystem();
        HWND window = OpenMainWindow();  // no idle step: an About box would throw
        EXPECT_EQ(SelectedMethod(window), c.method);

        RunDefaultDialog(window, [](HWND d) { Choose(d, "SDLC", IDOK); });
        const std::string written =
            c.written == "own" ? OwnIni() : c.written == "config" ? ConfigIni() : ProgramIni();
        EXPECT_EQ(Stored(written), "SDLC");
    }
}

// A file in an earlier place that cannot be written any more (in the folder
// of a program installed by another user) gives way to a new one in its own
// folder, which the next start reads.
TEST_F(SettingsTest, AnEarlierFileThatCannotBeWrittenGivesWayToOneInItsOwnFolder) {
    WriteFile(ProgramIni(), "[Brivox]\nDefaultCRC=ARJ\n");
    ::chmod(ProgramIni().c_str(), 0444);
    HWND window = OpenMainWindow();
    std::vector<std::string> boxes;
    driver::SetMessageBoxHandler([&boxes](std::string_view text, std::string_view, UINT) {
        boxes.emplace_back(text);
        return IDOK;
    });
    RunDefaultDialog(window, [](HWND d) { Choose(d, "SDLC", IDOK); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(ProgramIni()), "[Brivox]\nDefaultCRC=ARJ\n");
    EXPECT_EQ(ReadFile(OwnIni()), "[Brivox]\nDefaultCRC=SDLC\n");
    driver::ResetWindowSystem();
    EXPECT_EQ(SelectedMethod(OpenMainWindow()), "SDLC");
}

TEST_F(SettingsTest, TheStoredValueSelectsTheFirstMethodItBegins) {
    struct Case {
        std::string ini, method;
    };
    const Case cases[] = {
        {"[Brivox]\nDefaultCRC=crc-32\n", "CRC-32"},
        {"[Brivox]\nDefaultCRC=MD\n", "MD4"},
        {"[Brivox]\nDefaultCRC=CRC\n", "CRC-16"},
        {"[Brivox]\nDefaultCRC=CRC-16\n", "CRC-16"},
        {"[brivox]\ndefaultcrc=CRC-16 Reverse\n", "CRC-16 Reverse"},
        {"[Brivox]\nDefaultCRC=Adler-32\n", "Checksum 8"},
        {"[Brivox]\nOther=MD5\n", "CRC-32"},
        {"", "CRC-32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteFile(ProgramIni(), c.ini);
        driver::ResetWindowSystem();
        HWND window = OpenMainWindow();
        EXPECT_EQ(SelectedMethod(window), c.method);
    }
}

TEST_F(SettingsTest, TheFileInUseKeepsEverythingElseItHolds) {
    WriteFile(OwnIni(), "; mine\n[Other]\nkey=1\n[Brivox]\nDefaultCRC=MD5\n");
    WriteFile(ProgramIni(), "[Brivox]\nDefaultCRC=ARJ\n");
    HWND window = OpenMainWindow();
    EXPECT_EQ(SelectedMethod(window), "MD5");

    RunDefaultDialog(window, [](HWND d) { Choose(d, "Zoo", IDOK); });
    EXPECT_EQ(ReadFile(OwnIni()), "; mine\n[Other]\nkey=1\n[Brivox]\nDefaultCRC=Zoo\n");
    EXPECT_EQ(Stored(ProgramIni()), "ARJ");
}

TEST_F(SettingsTest, TheDialogShowsTheDefaultAndWritesOnlyAChange) {
    HWND window = OpenMainWindow();
    Age(ProgramIni());
    const long aged = MTime(ProgramIni());

    // Opening shows the default; another entry updates the name; Cancel
    // and OK on the same entry write nothing.
    std::string shownAtOpen, shownAfterClick;
    RunDefaultDialog(window, [&](HWND d) {
        shownAtOpen = ItemText(d, IDC_METHODNAME);
        driver::ClickListEntry(GetDlgItem(d, IDC_METHOD), ListIndex(d, IDC_METHOD, "MD4"));
        driver::PushIdleStep([&shownAfterClick, d] {
            shownAfterClick = ItemText(d, IDC_METHODNAME);
            driver::Click(GetDlgItem(d, IDCANCEL));
        });
    });
    EXPECT_EQ(shownAtOpen, "CRC-32");
    EXPECT_EQ(shownAfterClick, "MD4");
    RunDefaultDialog(window, [](HWND d) { driver::Click(GetDlgItem(d, IDOK)); });
    EXPECT_EQ(MTime(ProgramIni()), aged);
    EXPECT_EQ(shell.defaultMethod, 4);

    // OK on another entry writes its name as listed; the main window keeps
    // its method until the next start.
    RunDefaultDialog(window, [](HWND d) { Choose(d, "CRC-16 Reverse", IDOK); });
    EXPECT_EQ(Stored(ProgramIni()), "CRC-16 Reverse");
    EXPECT_EQ(SelectedMethod(window), "CRC-32");
    driver::ResetWindowSystem();
    EXPECT_EQ(SelectedMethod(OpenMainWindow()), "CRC-16 Reverse");
}

// The method list is reached with TAB and picks by arrows and by letters
// (the next method that begins with it); Enter there is OK.
TEST_F(SettingsTest, TheMethodListTakesTheKeyboard) {
    HWND window = OpenMainWindow();
    struct Step {
        std::vector<int> keys;
        const char* shown;
    };
    const Step steps[] = {
        {{VK_TAB, VK_TAB, VK_DOWN}, "ETHERNET"},  // past OK and Cancel, down from CRC-32
        {{'C'}, "CCITT"},
        {{'C'}, "CRC-16 Reverse"},
        {{VK_UP}, "CCITT"},
        {{'Z'}, "ZModem"},
        {{VK_END}, "BLAKE2b-512"},  // the last of the full list
        {{VK_HOME, 'M', 'M'}, "MD5"},
    };
    std::vector<std::string> shown;
    for (std::size_t i = 0; i <= std::size(steps); ++i) {
        driver::PushIdleStep([&, i] {
            HWND dialog = GetActiveWindow();
            if (i > 0) shown.push_back(ItemText(dialog, IDC_METHODNAME));
            for (int key : i < std::size(steps) ? steps[i].keys : std::vector<int>{VK_RETURN}) driver::PressKey(key);
        });
    }
    driver::Click(GetDlgItem(window, IDC_DEFAULT));
    driver::PumpMessages();
    std::vector<std::string> expected;
    for (const Step& step : steps) expected.push_back(step.shown);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Stored(ProgramIni()), "MD5");
}

// A settings file that cannot be written, read-only or on a full disk, and
// no new one in its own folder either: OK says so, the file keeps its old
// value, and the choice holds until exit.
TEST_F(SettingsTest, AFailedWriteIsSaidAndTheChoiceHolds) {
    const std::function<void(const std::string&)> makeUnwritable[] = {
        [this](const std::string& ini) {
            ::chmod(ini.c_str(), 0444);
            WriteFile(configDir + "brivox", "a file where the folder would be");
        },
        [](const std::string&) {
            SetWriteFaultForTesting([](std::string_view p) { return p.find("brivox.ini") != std::string_view::npos; });
        },
    };
    for (const auto& unwritable : makeUnwritable) {
        std::filesystem::remove(configDir + "brivox");
        WriteFile(ProgramIni(), "[Brivox]\nDefaultCRC=CRC-32\n");
        ::chmod(ProgramIni().c_str(), 0644);
        driver::ResetWindowSystem();
        HWND window = OpenMainWindow();
        std::vector<std::string> boxes;
        driver::SetMessageBoxHandler([&boxes](std::string_view text, std::string_view caption, UINT) {
            boxes.push_back(std::string(text) + "|" + std::string(caption));
            return IDOK;
        });
        unwritable(ProgramIni());
        RunDefaultDialog(window, [](HWND d) { Choose(d, "SDLC", IDOK); });
        SetWriteFaultForTesting(nullptr);
        EXPECT_EQ(boxes, std::vector<std::string>{"Cannot write the settings file.|Error"});
        EXPECT_EQ(ReadFile(ProgramIni()), "[Brivox]\nDefaultCRC=CRC-32\n");
        EXPECT_FALSE(std::filesystem::exists(OwnIni()));  // no empty file left to hide it

        std::string shown;
        RunDefaultDialog(window, [&](HWND d) {
            shown = ItemText(d, IDC_METHODNAME);
            driver::Click(GetDlgItem(d, IDCANCEL));
        });
        EXPECT_EQ(shown, "SDLC");
    }
}

}  // namespace
}  // namespace brivox::test
