// SPDX-License-Identifier: MIT
// A clean window system and shell for each test, a temporary tree to start
// in, and settings locations inside it, so no test reads or writes the real
// settings or the program's directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless/driver.h"
#include "support/tempdir.h"
#include "window/window.h"
#include "resources/resources.h"
#include "shell/shell.h"

namespace brivox::test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCwd_ = std::filesystem::current_path();
        root_ = std::filesystem::canonical(temp_.path()).string() + "/";
        work = root_ + "work/";
        configDir = root_ + "config/";
        programDir = root_ + "program/";
        helpDir = root_ + "help/";
        for (const std::string& dir : {work, configDir, programDir, helpDir}) {
            std::filesystem::create_directories(dir);
        }
        // A settings file exists, so a start is not the first start.
        WriteFile(programDir + "brivox.ini", "[Brivox]\nDefaultCRC=CRC-32\n");
        SetSettingsLocationsForTesting(configDir, programDir);
        driver::ResetWindowSystem();
        InstallResources();
        driver::SetHelpDirectories({helpDir});
        ResetShellForTesting();
        ASSERT_EQ(::chdir(work.c_str()), 0);
    }

    void TearDown() override {
        driver::ResetWindowSystem();
        SetSettingsLocationsForTesting("", "");
        std::filesystem::current_path(savedCwd_);
    }

    // The main window as the entry point makes it, without its loop.
    HWND OpenMainWindow() {
        InitStartupPaths();
        EXPECT_EQ(RegisterMainClass(0), 1);
        HWND window = CreateDialog(0, IDD_MAIN, HWND{}, &MAINDLGPROC);
        EXPECT_TRUE(window);
        mainWindow.window = window;
        ShowWindow(window, SW_SHOWNORMAL);
        return window;
    }

    // Makes files (names without a trailing '/') and folders (with one)
    // under `dir`.
    static void MakeTree(const std::string& dir, const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            if (entry.back() == '/') {
                std::filesystem::create_directories(dir + entry);
            } else {
                WriteFile(dir + entry, "x");
            }
        }
    }

    std::string work;        // the start-up directory, ending in '/'
    std::string configDir;   // the first settings location
    std::string programDir;  // the program's directory for the settings
    std::string helpDir;     // where Help looks for its text

private:
    TempDir temp_;
    std::filesystem::path savedCwd_;
    std::string root_;
};

// The entries of a list box control.
inline std::vector<std::string> ListEntries(HWND dialog, int id) {
    std::vector<std::string> entries;
    auto count = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text;
        SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), OutArg(text));
        entries.push_back(text);
    }
    return entries;
}

// The index of `text` in a list box control; fails the test when missing.
inline int ListIndex(HWND dialog, int id, const std::string& text) {
    std::vector<std::string> entries = ListEntries(dialog, id);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no entry " << text;
    return -1;
}

inline std::string ItemText(HWND dialog, int id) { return GetWindowText(GetDlgItem(dialog, id)); }

// The text of the selected entry of the main window's method box.
inline std::string SelectedMethod(HWND window) {
    auto index = SendDlgItemMessage(window, IDC_METHOD, CB_GETCURSEL, 0, 0);
    std::string text;
    if (index >= 0) SendDlgItemMessage(window, IDC_METHOD, CB_GETLBTEXT, static_cast<WPARAM>(index), OutArg(text));
    return text;
}

}  // namespace brivox::test
