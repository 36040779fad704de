// SPDX-License-Identifier: MIT
// The errors file's destination; see report.h.
#include "cli/report.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "cli/printable.h"

namespace brivox::cli {

// Pairs the path the errors file is written to with, for a report in memory, ownership of the
// descriptor behind that path; CopyTo must run before destruction closes it.
ErrorsReport::ErrorsReport(std::string path, int memoryFile, bool toStandardOutput)
    : path_(std::move(path)), memoryFile_(memoryFile), toStandardOutput_(toStandardOutput) {}

// Leaves -1 in the source, so that its destructor doesn't close the descriptor now owned here.
ErrorsReport::ErrorsReport(ErrorsReport&& other) noexcept
    : path_(std::move(other.path_)),
      memoryFile_(std::exchange(other.memoryFile_, -1)),
      toStandardOutput_(other.toStandardOutput_) {}

ErrorsReport::~ErrorsReport() {
    if (memoryFile_ >= 0) ::close(memoryFile_);
}

ErrorsReport ErrorsReport::ToFile(const std::string& fullPath) { return ErrorsReport(fullPath, -1, false); }

// The core opens the memory file by a path of its own, through the
// process's descriptor table.
std::optional<ErrorsReport> ErrorsReport::InMemory(bool toStandardOutput, std::string& failure) {
    const int file = ::memfd_create("brivox-errors", MFD_CLOEXEC);
    if (file < 0) {
        failure = std::string("no place for the errors report: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The path holds the descriptor's number, so it works only while this object keeps that open.
    return ErrorsReport("/proc/self/fd/" + std::to_string(file), file, toStandardOutput);
}

void ErrorsReport::CopyTo(std::ostream& out, bool forTerminal) const {
    if (memoryFile_ < 0) return;
    char buffer[1 << 16];
    off_t offset = 0;
    std::string report;  // for a terminal: escaped whole, a line may span two reads
    for (ssize_t got; (got = ::pread(memoryFile_, buffer, sizeof buffer, offset)) > 0; offset += got) {
        if (forTerminal) {
            report.append(buffer, static_cast<std::size_t>(got));
        } else {
            out.write(buffer, got);
        }
    }
    if (forTerminal) out << EscapeLinesForTerminal(report);
    out.flush();
}

}  // namespace brivox::cli
