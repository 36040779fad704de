// SPDX-License-Identifier: MIT
// The progress line; see progress.h.
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "cli/printable.h"
#include "engine/reader.h"
#include "os/text.h"

namespace brivox::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);  // ten lines a second at most
constexpr std::size_t kDefaultWidth = 80;

// Bytes that the process has read so far (the kernel's count of read
// calls), so the passes need no counter of their own, with the holes of
// sparse files passed over unread; 0 where unknown.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value + HoleBytesPassed();
    }
    return 0;
}

std::size_t TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultWidth;
}

// A byte count in decimal units, one decimal: "12.3 MB".
std::string Amount(double bytes) {
    static constexpr std::string_view units[] = {"B", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    while (bytes >= 1000.0 && unit + 1 < std::size(units)) {
        bytes /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytes, std::string(units[unit]).c_str());
    return text;
}

std::string Rate(double bytesPerSecond) { return Amount(bytesPerSecond) + "/s"; }

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {
    if (!enabled_) return;
    start_ = std::chrono::steady_clock::now();
    startBytes_ = BytesRead();
}

ProgressLine::~ProgressLine() { Erase(); }

bool ProgressLine::Wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

void ProgressLine::Directory(const std::string& directory) {
    if (!enabled_) return;
    directory_ = directory;
}

void ProgressLine::File(const std::string& name, std::uint64_t size) {
    if (!enabled_) return;
    ++files_;
    name_ = name;
    fileSize_ = size;
    fileDone_ = 0;
    MaybeDraw();
}

void ProgressLine::FileRead(std::uint64_t done, std::uint64_t total) {
    fileDone_ = done;
    if (total > 0) fileSize_ = total;
}

void ProgressLine::Tick() {
    if (!enabled_ || std::chrono::steady_clock::now() - lastDraw_ < kRedrawInterval) return;
    MaybeDraw();
}

void ProgressLine::Erase() {
    if (!drawn_) return;
    err_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

void ProgressLine::MaybeDraw() {
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::uint64_t bytes = BytesRead();
    const double done = static_cast<double>(bytes - startBytes_);
    const double rate = seconds > 0 ? done / seconds : 0.0;
    std::string line = std::to_string(files_) + " files  " + Amount(done) + "  " + Rate(rate) + "  ";
    // The share of the file named, as the run tells it: with worker threads
    // the bytes read in all are also other files'.
    if (fileSize_ > 0 && fileDone_ > 0) {
        line += std::to_string(std::min(fileDone_, fileSize_) * 100 / fileSize_) + "%  ";
    }
    line += EscapeForTerminal(directory_ + name_).text;
    // One row only: a line that wrapped could not be redrawn in place. Cut
    // between characters, so that no half character reaches the terminal.
    const std::size_t width = TerminalWidth();
    err_ << "\r\033[K" << CutToBytes(line, width - 1) << std::flush;
    drawn_ = true;
}

}  // namespace brivox::cli
