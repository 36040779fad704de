// The progress line; see progress.h.
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace brivox::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);  // ten lines a second at most
constexpr std::size_t kDefaultWidth = 80;

// Bytes that the process has read so far (the kernel's count of read
// calls), so the passes need no counter of their own; 0 where unknown.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

std::size_t TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultWidth;
}

std::string Rate(double bytesPerSecond) {
    static constexpr std::string_view units[] = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (bytesPerSecond >= 1000.0 && unit + 1 < std::size(units)) {
        bytesPerSecond /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s/s", bytesPerSecond, std::string(units[unit]).c_str());
    return text;
}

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

void ProgressLine::File(const std::string& name) {
    if (!enabled_) return;
    ++files_;
    name_ = name;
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
    const double rate = seconds > 0 ? static_cast<double>(BytesRead() - startBytes_) / seconds : 0.0;
    std::string line = std::to_string(files_) + " files  " + Rate(rate) + "  " + directory_ + name_;
    // One row only: a line that wrapped could not be redrawn in place.
    const std::size_t width = TerminalWidth();
    if (line.size() >= width) line.resize(width - 1);
    err_ << "\r\033[K" << line << std::flush;
    drawn_ = true;
}

}  // namespace brivox::cli
