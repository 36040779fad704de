// SPDX-License-Identifier: MIT
// The real dialog program in a real window for tests: a private Xvfb server,
// brivox started on it with its control FIFO (see desktop/desktop_control.h),
// and the frames it saves on request read back as pixels and cells.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"

extern char** environ;

namespace brivox::test {

namespace fs = std::filesystem;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Starts a program with extra environment variables (an empty value unsets
// one), standard input from /dev/null, standard error into `errPath`.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& dir, const std::string& errPath) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) vars.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (std::string& v : vars) envp.push_back(v.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit status of `pid` once it ends, or nothing when it has not ended in
// time (it is then killed).
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private X server on a display number it picks itself: with -displayfd
// and no number, Xvfb takes the first free display (its socket bind and lock
// file decide, so servers starting side by side never share one) and writes
// the number once it accepts clients.
class Xvfb {
public:
    static bool Available() { return access("/usr/bin/Xvfb", X_OK) == 0; }

    Xvfb(int width, int height) {
        for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) Start(width, height);
    }
    ~Xvfb() { Stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Display() const { return display_; }  // empty when it did not start

private:
    void Start(int width, int height) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // Descriptor 3, without O_CLOEXEC, is the one the server keeps.
            if (fds[1] == 3) fcntl(3, F_SETFD, 0);
            else dup2(fds[1], 3);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;  // EOF: the server ended
        close(fds[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            display_ = ":" + number;
        } else {
            Stop();
        }
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
};

// The pixels of one window as it saved them.
struct Image {
    int width = 0, height = 0;
    std::string rgb;

    Rgb Pixel(int x, int y) const {
        auto i = (static_cast<std::size_t>(y) * width + x) * 3;
        return Rgb{static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
                   static_cast<std::uint8_t>(rgb[i + 2])};
    }
    // Saves the pixels as a PNG file (uncompressed deflate blocks).
    void SavePng(const std::string& path) const;
};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// A control as the program listed it: its place in its window's client area.
struct Control {
    int id = 0;
    Box box;
    bool hidden = false, checked = false, disabled = false;
    std::string text;
    // List boxes: the first entry shown, the entries, the selected ones.
    int top = -1, count = 0;
    std::vector<std::string> selected;
};

// A top-level window: its client area on the screen, its controls and pixels.
struct Shown {
    std::uint32_t id = 0, owner = 0;
    Box box;
    bool active = false;
    std::string title;  // the window's own text
    std::string shownTitle;  // the title it shows: with the whole name of a cut entry that has the focus
    std::optional<Control> tip;  // a whole name shown where the pointer rests: its box and text
    std::vector<Control> controls;
    Image image;

    const Control* ById(int controlId) const {
        for (const Control& c : controls)
            if (c.id == controlId) return &c;
        return nullptr;
    }
    const Control* ByText(std::string_view text) const {
        for (const Control& c : controls)
            if (c.text == text) return &c;
        return nullptr;
    }
    // The middle of a control on the screen.
    std::pair<int, int> Centre(const Control& c) const { return {box.x + c.box.x + c.box.w / 2, box.y + c.box.y + c.box.h / 2}; }
};

// Everything the program showed at one moment: its windows, bottom first,
// and the dialog font's average character width and height.
struct Frame {
    int baseWidth = 0, baseHeight = 0;
    std::vector<Shown> windows;

    const Shown* Window(std::string_view title) const {
        for (const Shown& w : windows)
            if (w.title == title) return &w;
        return nullptr;
    }
    bool Has(std::string_view title) const { return Window(title) != nullptr; }
    // Whether any control of any window has this text.
    bool Shows(std::string_view text) const {
        for (const Shown& w : windows)
            if (w.ByText(text)) return true;
        return false;
    }
    // Whether a window's title or a control's text contains `text`.
    bool Mentions(std::string_view text) const {
        for (const Shown& w : windows) {
            if (w.title.find(text) != std::string::npos) return true;
            for (const Control& c : w.controls)
                if (c.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string Describe() const {
        std::string out;
        for (const Shown& w : windows) {
            out += "window " + w.title + "\n";
            for (const Control& c : w.controls) out += "  " + std::to_string(c.id) + " " + c.text + "\n";
        }
        return out;
    }
};

// PNG's checksums: the CRC-32 of its chunks and the Adler-32 of its zlib stream.
inline std::uint32_t PngCrc(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}
inline std::uint32_t Adler32(std::string_view bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A PNG of the pixels, its image data in stored (uncompressed) deflate blocks.
inline void Image::SavePng(const std::string& path) const {
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(rgb, static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 3);
    }
    std::string z = "\x78\x01";
    for (std::size_t pos = 0; pos < raw.size(); pos += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z += static_cast<char>(pos + n == raw.size() ? 1 : 0);
        for (std::size_t v : {n, n ^ 0xFFFF}) {
            z += static_cast<char>(v & 0xFF);
            z += static_cast<char>((v >> 8) & 0xFF);
        }
        z.append(raw, pos, n);
    }
    be32(z, Adler32(raw));
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, PngCrc(body));
    };
    std::string header;
    be32(header, static_cast<std::uint32_t>(width));
    be32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

// brivox in a window on `display`, in `dir`, with its settings in `config`.
class WindowRun {
public:
    WindowRun(const std::string& program, const std::string& dir, const std::string& config,
              const std::string& display, std::map<std::string, std::string> env = {},
              std::vector<std::string> args = {}) {
        work_ = config + "/../control-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
        fs::create_directories(work_);
        fifo_ = work_ + "/control";
        mkfifo(fifo_.c_str(), 0600);
        fd_ = open(fifo_.c_str(), O_RDWR);  // never blocks, whether or not the reader is there yet
        env["DISPLAY"] = display;
        env["WAYLAND_DISPLAY"] = "";
        env["BRIVOX_DISPLAY"] = "window";
        env["XDG_CONFIG_HOME"] = config;
        env["XDG_STATE_HOME"] = config + "/state";  // reports of a start at a path, kept out of the home directory
        env["BRIVOX_DESKTOP_CONTROL"] = fifo_;
        // In a sanitizer build the system libraries' own leaks are not ours.
        env["LSAN_OPTIONS"] = "suppressions=" + SourceDir() + "/tests/desktop/lsan.supp";
        args.insert(args.begin(), program);
        // The pointer off the windows: resting over a cut name, it would
        // lay a tip over them that no test asked for.
        if (access("/usr/bin/xdotool", X_OK) == 0)
            WaitExit(Spawn({"/usr/bin/xdotool", "mousemove", "0", "0"}, {{"DISPLAY", display}}, "/", work_ + "/xdotool.log"));
        pid_ = Spawn(args, env, dir, work_ + "/stderr");
    }
    ~WindowRun() {
        if (pid_ > 0) WaitExit(pid_, std::chrono::milliseconds(0));
        if (fd_ >= 0) close(fd_);
    }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Stderr() const { return ReadAll(work_ + "/stderr"); }

    void Send(const std::string& command) {
        std::string line = command + "\n";
        [[maybe_unused]] ssize_t n = write(fd_, line.data(), line.size());
    }

    // The frame once everything sent before has been handled and drawn.
    std::optional<Frame> Dump(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const std::string base = work_ + "/frame" + std::to_string(++frames_);
        Send("dump " + base);
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!fs::exists(base + ".txt")) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Read(base);
    }

    // Frames until one satisfies `ok` (for what the window system does after
    // the input, such as a resize): that one, or none when none did in
    // time (Last() then holds the last frame seen, to show what was there).
    std::optional<Frame> DumpUntil(const std::function<bool(const Frame&)>& ok,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        auto end = std::chrono::steady_clock::now() + timeout;
        do {
            last_ = Dump();
            if (last_ && ok(*last_)) return last_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
    std::string Last() const { return last_ ? last_->Describe() : "no frame"; }

    std::optional<Frame> DumpUntilShown(std::string_view text) {
        return DumpUntil([&](const Frame& f) { return f.Mentions(text); });
    }

    // Frames until a window titled `title` shows.
    std::optional<Frame> DumpUntilWindow(std::string_view title) {
        return DumpUntil([&](const Frame& f) { return f.Has(title); });
    }

    // A left click (or double click) at a point of the screen, given to the
    // program as a click there.
    void Click(std::pair<int, int> at, bool twice = false) {
        Send(std::string(twice ? "dblclick " : "click ") + std::to_string(at.first) + " " + std::to_string(at.second));
    }

    // The program's peak resident memory so far, in KiB.
    long PeakKiB() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        return -1;
    }

private:
    static std::optional<Image> ReadImage(const std::string& path) {
        Image image;
        std::string ppm = ReadAll(path);
        std::istringstream head(ppm);
        std::string magic;
        int maxval = 0;
        head >> magic >> image.width >> image.height >> maxval;
        if (!head) return std::nullopt;
        auto offset = static_cast<std::size_t>(head.tellg()) + 1;
        if (magic != "P6" || ppm.size() < offset + static_cast<std::size_t>(image.width) * image.height * 3)
            return std::nullopt;
        image.rgb = ppm.substr(offset);
        return image;
    }

    static std::optional<Frame> Read(const std::string& base) {
        Frame f;
        std::istringstream txt(ReadAll(base + ".txt"));
        std::string line;
        while (std::getline(txt, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "base") {
                in >> f.baseWidth >> f.baseHeight;
            } else if (kind == "window") {
                Shown w;
                std::string active;
                in >> w.id >> w.owner >> w.box.x >> w.box.y >> w.box.w >> w.box.h >> active;
                w.active = active == "active";
                std::getline(in >> std::ws, w.title);
                w.shownTitle = w.title;
                auto image = ReadImage(base + "-" + std::to_string(w.id) + ".ppm");
                if (!image) return std::nullopt;
                w.image = std::move(*image);
                f.windows.push_back(std::move(w));
            } else if (kind == "control" && !f.windows.empty()) {
                Control c;
                std::uint32_t parent = 0;
                in >> c.id >> parent >> c.box.x >> c.box.y >> c.box.w >> c.box.h;
                std::string text;
                if (in.peek() == ' ') in.get();
                std::getline(in, text);
                for (auto [mark, flag] : {std::pair{std::string("(hidden) "), &c.hidden},
                                          std::pair{std::string("(checked) "), &c.checked},
                                          std::pair{std::string("(disabled) "), &c.disabled}}) {
                    if (text.rfind(mark, 0) != 0) continue;
                    *flag = true;
                    text.erase(0, mark.size());
                }
                c.text = text;
                f.windows.back().controls.push_back(std::move(c));
            } else if (kind == "title" && !f.windows.empty()) {
                std::getline(in >> std::ws, f.windows.back().shownTitle);
            } else if (kind == "tip" && !f.windows.empty()) {
                Control tip;
                in >> tip.box.x >> tip.box.y >> tip.box.w >> tip.box.h;
                if (in.peek() == ' ') in.get();
                std::getline(in, tip.text);
                f.windows.back().tip = tip;
            } else if (kind == "list" && !f.windows.empty() && !f.windows.back().controls.empty()) {
                Control& c = f.windows.back().controls.back();
                in >> c.top >> c.count;
            } else if (kind == "selected" && !f.windows.empty() && !f.windows.back().controls.empty()) {
                std::string text;
                if (in.peek() == ' ') in.get();
                std::getline(in, text);
                f.windows.back().controls.back().selected.push_back(text);
            }
        }
        return f;
    }

    static inline int count_ = 0;
    std::string work_, fifo_;
    int fd_ = -1;
    pid_t pid_ = -1;
    int frames_ = 0;
    std::optional<Frame> last_;
};

}  // namespace brivox::test
