// SPDX-License-Identifier: MIT
// The piecewise reader: a file read in large reads into the reader's own
// buffer and handed out as runs of whole pieces, then the last piece.
#include "engine/reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "engine/checksum.h"

namespace brivox {

std::size_t ReadBufferSizeFor(const std::string& directory) {
    const int drive = GetDriveType(directory);
    const bool small = drive == DRIVE_UNKNOWN || drive == DRIVE_NO_ROOT_DIR || drive == DRIVE_REMOVABLE;
    return small ? kSmallReadBuffer : kLargeReadBuffer;
}

// ---- FileReader ---------------------------------------------------------------
// Invariants: the buffer's size is a multiple of 64; position_ is a multiple
// of 64 no greater than fill_; every read asks a multiple of 64 bytes, and
// fill_ is what it asked unless the file ended (a read fills its share of
// the buffer unless the file ends first, and a failed read fails as a
// whole), so only the end of the file leaves a short piece. offset_ and
// dataEnd_ are multiples of 64 until the file ends.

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

void FileReader::Start(HFILE file, Holes holes) {
    AdviseSequentialRead(file);
    file_ = file;
    position_ = fill_ = 0;
    ended_ = failed_ = false;
    holes_ = holes;
    offset_ = base_ = zerosLeft_ = 0;
    // The first read is a plain one: a small file ends within it, and asks
    // nothing more of the file system.
    dataEnd_ = bytes_.size();
}

namespace {

constexpr std::uint64_t kNoHoles = ~std::uint64_t{0};

constexpr std::uint64_t WholePiecesIn(std::uint64_t bytes) { return bytes - bytes % kPieceSize; }

std::atomic<std::uint64_t> holeBytesPassed{0};

}  // namespace

std::uint64_t HoleBytesPassed() { return holeBytesPassed.load(std::memory_order_relaxed); }
void NoteHoleBytesPassed(std::uint64_t bytes) { holeBytesPassed.fetch_add(bytes, std::memory_order_relaxed); }

// At offset_, with every byte before it read or handed out: asks where
// the data begin. A hole of whole pieces becomes zerosLeft_ (a hole's bytes
// short of a piece are read, as zeros); after data, or where the system
// cannot tell, reads go on plainly for a while (a pipe: for good).
void FileReader::LookForHole() {
    const long at = _llseek(file_, 0, 1);
    if (at < 0) {
        dataEnd_ = kNoHoles;
        return;
    }
    base_ = static_cast<std::uint64_t>(at) - offset_;
    const auto here = static_cast<std::uint64_t>(at);
    const std::optional<std::uint64_t> data = DataFrom(file_, here);
    const bool inHole = data && *data > here;
    zerosLeft_ = inHole ? WholePiecesIn(*data - here) : 0;
    offset_ += zerosLeft_;
    if (zerosLeft_ > 0) {
        dataEnd_ = offset_;  // after the zeros, look again
        return;              // ZeroRun moves the position as they are handed out
    }
    dataEnd_ = offset_ + (inHole ? kPieceSize : kDataBeforeHoleLook);
    if (inHole) _llseek(file_, at, 0);  // DataFrom moved it past the hole
}

// Reads the next buffer, up to the next hole; after the data, finds the
// hole (or the data) that follows.
bool FileReader::Refill() {
    position_ = fill_ = 0;
    if (offset_ >= dataEnd_) {
        LookForHole();
        if (zerosLeft_ > 0) return true;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.size(), dataEnd_ - offset_));
    const long got = _lread(file_, bytes_.first(want));
    if (got < 0) {
        failed_ = true;
        return false;
    }
    fill_ = static_cast<std::size_t>(got);
    offset_ += fill_;
    ended_ = fill_ < want;
    return true;
}

// The next run of the hole being handed out; the file's position follows.
PieceRun FileReader::ZeroRun() {
    const std::uint64_t run = holes_ == Holes::Counted ? zerosLeft_ : std::min<std::uint64_t>(zerosLeft_, kZeroBlock);
    zerosLeft_ -= run;
    _llseek(file_, static_cast<long>(base_ + offset_ - zerosLeft_), 0);
    NoteHoleBytesPassed(run);
    if (holes_ == Holes::Counted) return {{}, false, false, run};
    return {ZeroBlock().first(static_cast<std::size_t>(run)), false, false};
}

PieceRun FileReader::NextRun() {
    if (failed_) return {{}, false, true};
    if (zerosLeft_ == 0 && position_ == fill_ && !ended_ && !Refill()) return {{}, false, true};
    if (zerosLeft_ > 0) return ZeroRun();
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
