// SPDX-License-Identifier: MIT
// A headless main window over a temporary tree, for driving whole Generate
// and Verify runs through RunPass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "engine/methods.h"
#include "engine/reader.h"
#include "patterns/patterns.h"
#include "headless/driver.h"
#include "os/files.h"
#include "window/window.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/state.h"

namespace brivox::test {

inline constexpr int kCrc32 = 4;  // method indices in the method box
inline constexpr int kMd4 = 14;
inline constexpr int kSum16 = 1;
inline constexpr std::string_view kHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

// The checksum that a pass computes for `bytes`, in upper case.
inline std::string ChecksumOf(int method, std::string_view bytes) {
    SelectMethod(methodKinds[static_cast<std::size_t>(method)]);
    CHECKSUMSTATE state;
    InitChecksum(state);
    auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (; data.size() >= kPieceSize; data = data.subspan(kPieceSize)) UpdateChecksum(state, data.first(kPieceSize));
    UpdateChecksum(state, data);
    FinishChecksum(state);
    ChecksumText text;
    std::string hex(FormatChecksum(state, text));
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

inline std::string FileLine(std::string_view name, std::string_view hex) {
    return "\t" + std::string(name) + (name.size() < 8 ? "\t\t" : "\t") + std::string(hex) + "\r\n";
}

// The main window's procedure in these tests: the method box holds the 22
// methods, the Files list the plain files of shell.curDir.
inline int testMethod = kCrc32;
inline BOOL TestMainProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return 0;
    for (std::string_view name : methodNames)
        SendDlgItemMessage(dlg, IDC_METHOD, CB_ADDSTRING, 0, TextArg(std::string(name).c_str()));
    SendDlgItemMessage(dlg, IDC_METHOD, CB_SETCURSEL, static_cast<WPARAM>(testMethod), 0);
    FindRecord found;
    for (int more = FindFirst(shell.curDir + "*.*", 0, found); more == 0; more = FindNext(found))
        SendDlgItemMessage(dlg, IDC_FILES, LB_ADDSTRING, 0, TextArg(found.name.c_str()));
    return 1;
}

// Each run test on the run's own thread and with four workers ahead of it,
// so that both paths are taken whatever the machine's core count.
inline std::string RunThreadsName(const ::testing::TestParamInfo<unsigned>& info) {
    return info.param == 1 ? "OneThread" : std::to_string(info.param) + "Threads";
}

class RunTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "brivox-run-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = templ + "/";
        driver::ResetWindowSystem(100, 40);
        InstallResources();
        WNDCLASS wc;
        wc.lpfnWndProc = DefDlgProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = "BrivoxClass";
        RegisterClass(wc);
        shell = ShellState{};
        shell.curDir = root + "data/";
        shell.errorsPath = root + "BRIVOX.ERR";
        shell.runThreads = GetParam();
        std::filesystem::create_directories(shell.curDir);
        std::filesystem::create_directories(root + "keys");
        IncludeList() = {};
        ExcludeList() = {};
        testMethod = kCrc32;
        driver::SetMessageBoxHandler([](std::string_view, std::string_view, UINT type) {
            return std::optional<int>((type & 0xF) == MB_YESNO ? IDYES : IDOK);
        });
    }
    void TearDown() override {
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
        SetWriteFaultForTesting(nullptr);
        if (mainWindow) DestroyWindow(mainWindow);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Files relative to the data directory; folders are made as needed.
    void Write(const std::string& relative, const std::string& bytes) {
        std::filesystem::path p = shell.curDir + relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The main window, made after the tree so its Files list shows it.
    HWND MainWindow(int method = kCrc32) {
        testMethod = method;
        mainWindow = CreateDialog(0, IDD_MAIN, HWND{}, TestMainProc);
        if (!mainWindow) throw std::runtime_error("no main window");
        ShowWindow(mainWindow, SW_SHOW);
        return mainWindow;
    }

    void UseKeyFile(const std::string& dir, const std::string& name) {
        shell.useKeyFile = true;
        shell.keyDir = dir;
        shell.keyName = name;
        shell.keyPath = dir + name;
    }
    std::string KeyFile() const { return Read(shell.keyPath); }

    void IncludeAll() { AddPattern(IncludeList(), "*.*"); }

    // Answers the Generate Options dialog when it waits: ticks the boxes
    // asked for, then OK (or Esc for Cancel).
    static void AnswerOptions(bool namesOnly, bool overwrite, bool cancel = false) {
        driver::PushIdleStep([=] {
            HWND dlg = GetActiveWindow();
            ASSERT_EQ(GetWindowText(dlg), "Generate Options");
            CheckDlgButton(dlg, IDC_NAMESONLY, namesOnly ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg, IDC_OVERWRITE, overwrite ? BST_CHECKED : BST_UNCHECKED);
            driver::PressKey(cancel ? VK_ESCAPE : VK_RETURN);
        });
    }

    static std::string Field(int id) { return GetWindowText(GetDlgItem(ProgressDialog(), id)); }

    // What every run leaves behind: no dialog, an enabled main window; after
    // Generate also no Files selection and both options off.
    void ExpectRunOver(bool generate) {
        EXPECT_FALSE(ProgressDialog());
        EXPECT_TRUE(IsWindowEnabled(mainWindow));
        EXPECT_EQ(ReadBufferSize(), 0u);
        if (!generate) return;
        EXPECT_FALSE(shell.namesOnly);
        EXPECT_FALSE(shell.overwriteKeyFile);
        EXPECT_EQ(SendDlgItemMessage(mainWindow, IDC_FILES, LB_GETSELCOUNT, 0, 0), 0);
    }

    std::string root;
    HWND mainWindow;
};

}  // namespace brivox::test
