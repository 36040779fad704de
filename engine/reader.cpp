// SPDX-License-Identifier: MIT
// The piecewise reader: a file read in large reads into the reader's own
// buffer and handed out as runs of whole pieces, then the last piece.
#include "engine/reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace brivox {

std::size_t ReadBufferSizeFor(const std::string& directory) {
    const int drive = GetDriveType(directory);
    const bool small = drive == DRIVE_UNKNOWN || drive == DRIVE_NO_ROOT_DIR || drive == DRIVE_REMOVABLE;
    return small ? kSmallReadBuffer : kLargeReadBuffer;
}

// ---- FileReader ---------------------------------------------------------------
// Invariants: the buffer's size is a multiple of 64; position_ is a multiple
// of 64 no greater than fill_; fill_ is the buffer's size unless the file
// ended (a read fills the buffer unless the file ends first, and a failed
// read fails as a whole), so only the end of the file leaves a short piece.

namespace {

constexpr std::align_val_t kPageAlignment{4096};

}  // namespace

PageBuffer::PageBuffer(std::size_t size)
    : bytes_(static_cast<std::uint8_t*>(::operator new[](size, kPageAlignment))), size_(size) {}

void PageBuffer::Free::operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, kPageAlignment); }

FileReader::FileReader(std::size_t bufferSize)
    : bufferSize_(bufferSize),
      buffer_(bufferSize <= kSmallReadBuffer ? kSmallReadAhead : kLargeReadAhead),
      bytes_(buffer_.Bytes()) {}

void FileReader::Start(HFILE file) {
    AdviseSequentialRead(file);
    file_ = file;
    position_ = fill_ = 0;
    ended_ = failed_ = false;
}

bool FileReader::Refill() {
    const long got = _lread(file_, bytes_);
    position_ = fill_ = 0;
    if (got < 0) {
        failed_ = true;
        return false;
    }
    fill_ = static_cast<std::size_t>(got);
    ended_ = fill_ < bytes_.size();
    return true;
}

PieceRun FileReader::NextRun() {
    if (failed_) return {{}, false, true};
    if (position_ == fill_ && !ended_ && !Refill()) return {{}, false, true};
    const std::size_t held = fill_ - position_;
    const std::size_t whole = std::min(held - held % kPieceSize, kLongestRun);
    const std::uint8_t* from = bytes_.data() + position_;
    if (whole > 0) {
        position_ += whole;
        return {{from, whole}, false, false};
    }
    // Fewer than 64 bytes held: the file ended, and they are its last piece.
    // A later call answers an empty last piece.
    position_ = fill_;
    return {{from, held}, true, false};
}

// ---- The program's reader ----------------------------------------------------------
namespace {

// The reader behind the one-piece calls, and where in its current run the
// next piece begins.
struct ProgramReader {
    std::unique_ptr<FileReader> reader;
    HFILE file = HFILE_ERROR;
    PieceRun run;
    std::size_t offset = 0;  // into run.bytes
    bool runTaken = true;    // the run is handed out: the next piece takes a new one
};
ProgramReader program;

void Restart(HFILE file) {
    program.file = file;
    program.offset = 0;
    program.runTaken = true;
    if (program.reader) program.reader->Start(file);
}

}  // namespace

bool AllocReadBuffer(const std::string& directory) {
    FreeReadBuffer();
    try {
        program.reader = std::make_unique<FileReader>(ReadBufferSizeFor(directory));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FreeReadBuffer() {
    program.reader.reset();
    Restart(HFILE_ERROR);
}

std::size_t ReadBufferSize() { return program.reader ? program.reader->BufferSize() : 0; }

HFILE OpenForChecksum(const std::string& path) {
    const HFILE file = _lopen(path, OF_READ);
    Restart(file);  // also when the open fails
    return file;
}

HFILE StartChecksumOf(HFILE file) {
    Restart(file);
    return file;
}

int ReadPiece(HFILE file, Piece& piece) {
    if (!program.reader) return -1;
    if (file != program.file) Restart(file);
    if (program.runTaken) {
        program.run = program.reader->NextRun();
        program.offset = 0;
        program.runTaken = false;
    }
    const PieceRun& run = program.run;
    if (run.failed) {
        program.runTaken = true;
        return -1;
    }
    const std::size_t count = std::min(kPieceSize, run.bytes.size() - program.offset);
    if (count > 0) std::memcpy(piece.data(), run.bytes.data() + program.offset, count);
    program.offset += count;
    if (program.offset == run.bytes.size()) program.runTaken = true;
    return static_cast<int>(count);
}

}  // namespace brivox
