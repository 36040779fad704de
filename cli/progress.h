// The progress line of brivox-cli on standard error: files processed, bytes
// read per second and the current file, redrawn in place at most ten times a
// second, and erased at the end. Only for a terminal. Private to cli/.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace brivox::cli {

class ProgressLine {
public:
    // Draws on `err` only when `enabled` (standard error is a terminal and
    // -q was not given).
    ProgressLine(std::ostream& err, bool enabled);
    ~ProgressLine();  // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The directory in force, shown with the next file.
    void Directory(const std::string& directory);
    void File(const std::string& name);
    // Erases the line, so that the next output starts on a clean row.
    void Erase();

    // Whether standard error is a terminal and -q was not given.
    static bool Wanted(bool quiet);

private:
    void MaybeDraw();

    std::ostream& err_;
    bool enabled_;
    bool drawn_ = false;
    std::uint64_t files_ = 0;
    std::string directory_, name_;
    std::uint64_t startBytes_ = 0;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace brivox::cli
