// SPDX-License-Identifier: MIT
// The dialog program in a real terminal (tmux) for tests: its own copy with
// the help file, a settings file beside it (so no first-start About box), a
// fresh configuration directory and a data tree to start in; and ways to
// read the screen as a person sees it: where a text is, and how it looks.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/tmux.h"

namespace brivox::test {

namespace fs = std::filesystem;

// The look of one cell: SGR colours (-1: the terminal's default) and
// attributes.
struct CellStyle {
    int fg = -1, bg = -1;
    bool bold = false, underline = false, reverse = false;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

inline void ApplySgr(CellStyle& st, const std::string& params) {
    std::vector<int> codes;
    std::stringstream in(params);
    for (std::string p; std::getline(in, p, ';');) codes.push_back(p.empty() ? 0 : std::stoi(p));
    if (codes.empty()) codes.push_back(0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        int c = codes[i];
        if (c == 0) st = CellStyle{};
        else if (c == 1) st.bold = true;
        else if (c == 4) st.underline = true;
        else if (c == 7) st.reverse = true;
        else if (c == 22) st.bold = false;
        else if (c == 24) st.underline = false;
        else if (c == 27) st.reverse = false;
        else if (c >= 30 && c <= 37) st.fg = c - 30;
        else if (c >= 90 && c <= 97) st.fg = c - 90 + 8;
        else if (c == 39) st.fg = -1;
        else if (c >= 40 && c <= 47) st.bg = c - 40;
        else if (c >= 100 && c <= 107) st.bg = c - 100 + 8;
        else if (c == 49) st.bg = -1;
        else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
            (c == 38 ? st.fg : st.bg) = codes[i + 2];
            i += 2;
        }
    }
}

// The look of the cell at (column, row) in a styled capture.
inline CellStyle StyleAt(const std::string& styled, int column, int row) {
    CellStyle st;
    int x = 0, y = 0;
    for (std::size_t i = 0; i < styled.size();) {
        if (styled[i] == '\x1b' && i + 1 < styled.size() && styled[i + 1] == '[') {
            std::size_t end = styled.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (styled[end] == 'm') ApplySgr(st, styled.substr(i + 2, end - i - 2));
            i = end + 1;
            continue;
        }
        if (styled[i] == '\n') {
            ++y;
            x = 0;
            ++i;
            continue;
        }
        if (x == column && y == row) return st;
        ++i;
        while (i < styled.size() && (static_cast<unsigned char>(styled[i]) & 0xC0) == 0x80) ++i;
        ++x;
    }
    return st;
}

// Where a text first shows on a plain capture: column (in characters) and
// row; {-1, -1} when it does not.
struct Place {
    int x = -1, y = -1;
    bool found() const { return y >= 0; }
};
inline Place Find(const std::string& screen, std::string_view text) {
    std::istringstream lines(screen);
    int row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
        std::size_t at = line.find(text);
        if (at == std::string::npos) continue;
        int column = 0;
        for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        return Place{column, row};
    }
    return {};
}

// The row `row` of a plain capture.
inline std::string Row(const std::string& screen, int row) {
    std::istringstream lines(screen);
    std::string line;
    for (int r = 0; r <= row && std::getline(lines, line); ++r) {
    }
    return line;
}

// One picture of the screen: plain and styled, taken once it is quiet.
struct Shot {
    std::string plain, styled;
    Place Where(std::string_view text) const { return Find(plain, text); }
    bool Shows(std::string_view text) const { return plain.find(text) != std::string::npos; }
    CellStyle StyleOf(std::string_view text) const {
        Place p = Where(text);
        return p.found() ? StyleAt(styled, p.x, p.y) : CellStyle{};
    }
};

class BrivoxSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        std::string templ = (fs::temp_directory_path() / "brivox-ui-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        for (const char* d : {"app", "config", "data"}) fs::create_directories(root_ / d);
        for (const char* file : {"brivox", "BRIVOX.HLP"})
            fs::copy_file(BinDir() + "/" + file, root_ / "app" / file);
        std::ofstream(root_ / "app" / "brivox.ini") << "[Brivox]\nDefaultCRC=CRC-32\n";
    }
    void TearDown() override {
        tmux_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Files (no trailing '/') and directories (with one) under data/.
    void MakeData(const std::vector<std::string>& entries) {
        for (const std::string& e : entries) {
            if (e.back() == '/') {
                fs::create_directories(root_ / "data" / e);
            } else {
                fs::create_directories((root_ / "data" / e).parent_path());
                std::ofstream(root_ / "data" / e) << e << "\n";
            }
        }
    }

    // The program in `dir` (below data/), in a terminal of type `term` with
    // `locale` (UTF-8 unless told), given `arguments` (a shell fragment);
    // waits for the main window.
    TmuxSession& Start(int width, int height, const std::string& dir = "", const std::string& term = "screen",
                       const std::string& locale = "C.UTF-8", const std::string& arguments = "") {
        tmux_ = std::make_unique<TmuxSession>(TmuxOptions{
            .width = width,
            .height = height,
            .dir = (root_ / "data" / dir).string(),
            .command = ShellQuote((root_ / "app" / "brivox").string()) + (arguments.empty() ? "" : " " + arguments),
            // Reports of a start at a path go to the state location: the
            // test's own, never the home directory's.
            .env = WithExtraEnv({{"XDG_CONFIG_HOME", (root_ / "config").string()},
                                 {"XDG_STATE_HOME", (root_ / "state").string()},
                                 {"LC_ALL", locale},
                                 {"TERM", term}}),
        });
        if (width >= 80 && height >= 24) {
            EXPECT_TRUE(tmux_->WaitFor("Include Subdirectories")) << tmux_->Capture();
        }
        return *tmux_;
    }

    // Keys, one at a time, each waited for until the screen changes (every
    // key given here must change it); then the screen once it has settled.
    Shot Press(std::initializer_list<std::string_view> keys) {
        for (std::string_view key : keys) {
            const std::string before = tmux_->CaptureStyled();
            tmux_->SendKeys({key});
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < end && tmux_->CaptureStyled() == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Look();
    }
    // A key that must change nothing: the screen once it has stayed quiet.
    Shot PressExpectingNoChange(std::string_view key) {
        tmux_->SendKeys({key});
        return Look();
    }
    // The screen once it shows what `ready` looks for and has settled (for
    // what follows a resize, which no key starts).
    Shot LookUntil(const std::function<bool(const Shot&)>& ready) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Shot s = Look();
        while (!ready(s) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s = Look();
        }
        return s;
    }
    // The screen once it has settled; plain and styled from one capture.
    Shot Look() {
        tmux_->WaitForQuiet(std::chrono::milliseconds(200));
        Shot s;
        s.styled = tmux_->CaptureStyled();
        for (std::size_t i = 0; i < s.styled.size(); ++i) {
            if (s.styled[i] == '\x1b' && i + 1 < s.styled.size() && s.styled[i + 1] == '[') {
                i = s.styled.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
                if (i == std::string::npos) break;
                continue;
            }
            s.plain += s.styled[i];
        }
        return s;
    }

    // The program ends on Alt+X.
    void ExitWithAltX() {
        tmux_->SendKeys({"M-x"});
        EXPECT_TRUE(tmux_->WaitFor(TmuxSession::EndMarker(0))) << tmux_->Capture();
    }

    std::string Data(const std::string& rel = "") const { return (root_ / "data" / rel).string(); }

    // Variables added to the program's environment by the next Start.
    std::vector<std::pair<std::string, std::string>> extraEnv_;
    std::vector<std::pair<std::string, std::string>> WithExtraEnv(std::vector<std::pair<std::string, std::string>> env) const {
        env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
        return env;
    }

    fs::path root_;
    std::unique_ptr<TmuxSession> tmux_;
};

// The two terminal sizes every behaviour is shown at.
class BrivoxAtBothSizes : public BrivoxSession, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    TmuxSession& StartAtSize(const std::string& dir = "") { return Start(GetParam().first, GetParam().second, dir); }
};

inline std::string SizeName(const ::testing::TestParamInfo<std::pair<int, int>>& info) {
    return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

}  // namespace brivox::test
