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

// One frame saved by the window: the cells as text and roles, the pixels.
struct Frame {
    int columns = 0, rows = 0, cellWidth = 0, cellHeight = 0;
    std::vector<std::u32string> text;  // one code point a cell
    std::vector<std::string> roles;    // one letter a cell: 'a' + CellRole
    int width = 0, height = 0;
    std::string rgb;

    Rgb Pixel(int x, int y) const {
        auto i = (static_cast<std::size_t>(y) * width + x) * 3;
        return Rgb{static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
                   static_cast<std::uint8_t>(rgb[i + 2])};
    }
    std::string Text() const;
    bool Contains(std::string_view utf8) const { return Text().find(utf8) != std::string::npos; }
    // The cell where `utf8` first appears in row `row`, or -1.
    int ColumnOf(std::string_view utf8, int row) const;
    // How many pixels of the cell at (x, y) have colour `c`.
    int CountInCell(int x, int y, Rgb c) const {
        int n = 0;
        for (int py = y * cellHeight; py < (y + 1) * cellHeight; ++py)
            for (int px = x * cellWidth; px < (x + 1) * cellWidth; ++px) n += Pixel(px, py) == c;
        return n;
    }
    // Saves the pixels as a PNG file (uncompressed deflate blocks).
    void SavePng(const std::string& path) const;
};

inline std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = len == 1 ? b : (b & (0x3F >> (len - 1)));
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out += c;
        i += len;
    }
    return out;
}

inline std::string Frame::Text() const {
    std::string out;
    for (const std::u32string& row : text) {
        for (char32_t c : row) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out += '\n';
    }
    return out;
}

inline int Frame::ColumnOf(std::string_view utf8, int row) const {
    if (row < 0 || row >= static_cast<int>(text.size())) return -1;
    auto pos = text[static_cast<std::size_t>(row)].find(Decode(utf8));
    return pos == std::u32string::npos ? -1 : static_cast<int>(pos);
}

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
inline void Frame::SavePng(const std::string& path) const {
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
              const std::string& display, std::map<std::string, std::string> env = {}) {
        work_ = config + "/../control-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
        fs::create_directories(work_);
        fifo_ = work_ + "/control";
        mkfifo(fifo_.c_str(), 0600);
        fd_ = open(fifo_.c_str(), O_RDWR);  // never blocks, whether or not the reader is there yet
        env["DISPLAY"] = display;
        env["WAYLAND_DISPLAY"] = "";
        env["BRIVOX_DISPLAY"] = "window";
        env["XDG_CONFIG_HOME"] = config;
        env["BRIVOX_DESKTOP_CONTROL"] = fifo_;
        // In a sanitizer build the system libraries' own leaks are not ours.
        env["LSAN_OPTIONS"] = "suppressions=" + SourceDir() + "/tests/desktop/lsan.supp";
        pid_ = Spawn({program}, env, dir, work_ + "/stderr");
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
    // the input, such as a resize); the last one.
    std::optional<Frame> DumpUntil(const std::function<bool(const Frame&)>& ok,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        auto end = std::chrono::steady_clock::now() + timeout;
        std::optional<Frame> f;
        do {
            f = Dump();
            if (f && ok(*f)) return f;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return f;
    }

    std::optional<Frame> DumpUntilShown(std::string_view text) {
        return DumpUntil([&](const Frame& f) { return f.Contains(text); });
    }

    // A left click (or double click) at the middle of a cell.
    void ClickCell(const Frame& f, int x, int y, bool twice = false) {
        Send(std::string(twice ? "dblclick " : "click ") + std::to_string(x * f.cellWidth + f.cellWidth / 2) + " " +
             std::to_string(y * f.cellHeight + f.cellHeight / 2));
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
    static std::optional<Frame> Read(const std::string& base) {
        Frame f;
        std::istringstream txt(ReadAll(base + ".txt"));
        txt >> f.columns >> f.rows >> f.cellWidth >> f.cellHeight;
        std::string line;
        std::getline(txt, line);
        for (int y = 0; y < f.rows && std::getline(txt, line); ++y) f.text.push_back(Decode(line));
        for (int y = 0; y < f.rows && std::getline(txt, line); ++y) f.roles.push_back(line);
        std::string ppm = ReadAll(base + ".ppm");
        std::istringstream head(ppm);
        std::string magic;
        int maxval = 0;
        head >> magic >> f.width >> f.height >> maxval;
        auto offset = static_cast<std::size_t>(head.tellg()) + 1;
        if (magic != "P6" || ppm.size() < offset + static_cast<std::size_t>(f.width) * f.height * 3)
            return std::nullopt;
        f.rgb = ppm.substr(offset);
        return f;
    }

    static inline int count_ = 0;
    std::string work_, fifo_;
    int fd_ = -1;
    pid_t pid_ = -1;
    int frames_ = 0;
};

}  // namespace brivox::test
