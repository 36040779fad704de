// SPDX-License-Identifier: MIT
// Where verify's errors file goes. The run core always writes one to a path;
// brivox-cli writes it where -e says: to the file named, to standard output
// ("-e -"), or, without -e, nowhere. For the last two the core writes into a
// file that lives only in memory, never on a disk, so that verify creates no
// file that it was not asked for and runs in a directory it may not write
// to. Private to cli/.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace brivox::cli {

class ErrorsReport {
public:
    // "-e FILE": the file at `fullPath`.
    static ErrorsReport ToFile(const std::string& fullPath);
    // "-e -" (`toStandardOutput`) or no -e: a file in memory. Nothing when
    // none can be had; `failure` then says why.
    static std::optional<ErrorsReport> InMemory(bool toStandardOutput, std::string& failure);

    ErrorsReport(ErrorsReport&& other) noexcept;
    ErrorsReport& operator=(ErrorsReport&&) = delete;
    ~ErrorsReport();

    // The path that the run core writes the errors file at, and for a
    // report in memory the file itself, open for writing (-1 otherwise).
    const std::string& Path() const { return path_; }
    int Handle() const { return memoryFile_; }
    // Whether the report belongs on standard output.
    bool ToStandardOutput() const { return toStandardOutput_; }
    // Copies what the core wrote to `out` (only for a report in memory):
    // byte for byte, or for a terminal with the names in it escaped.
    void CopyTo(std::ostream& out, bool forTerminal = false) const;

private:
    ErrorsReport(std::string path, int memoryFile, bool toStandardOutput);

    std::string path_;
    int memoryFile_ = -1;
    bool toStandardOutput_ = false;
};

}  // namespace brivox::cli
