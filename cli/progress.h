// SPDX-License-Identifier: MIT
// The progress line of brivox-cli on standard error: files processed, bytes
// read so far and per second, how far the current file is read and its
// name, redrawn in place at most ten times a second, also in the middle of
// a large file, and erased at the end. Only for a terminal. Private to cli/.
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
    // A file is started; `size` in bytes, 0 when unknown.
    void File(const std::string& name, std::uint64_t size = 0);
    // How far the current file is read, as the run tells it: `done` bytes
    // of `total`.
    void FileRead(std::uint64_t done, std::uint64_t total);
    // Called while a file is read: redraws when the last drawing is old.
    void Tick();
    // Erases the line, so that the next output starts on a clean row.
    void Erase();

    bool Enabled() const { return enabled_; }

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
    std::uint64_t fileSize_ = 0;       // the current file's size; 0 unknown
    std::uint64_t fileDone_ = 0;        // the current file's bytes read, as the run told
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace brivox::cli
