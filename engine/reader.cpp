// The piecewise reader: one buffer for the run, handed out 64 bytes at a time.
#include "engine/reader.h"

#include <cstring>
#include <new>
#include <vector>

namespace brivox {
namespace {

// The read buffer of the run. Each refill asks the platform for as many
// bytes as the buffer holds; the platform may lend the bytes where it already
// has them (readView) rather than copy them into the buffer, which then only
// serves when it does not. Invariants: the buffer's size is 0 or a multiple
// of 64; readView is no longer than the buffer; readPosition is 0 or a
// multiple of 64 below readView's size. readPosition 0 means that the next
// piece starts with a refill.
struct ReadBuffer {
    std::vector<std::uint8_t> bytes;
    std::span<const std::uint8_t> readView;
    std::size_t readPosition = 0;
};
ReadBuffer reader;

static_assert(kSmallReadBuffer % kPieceSize == 0 && kLargeReadBuffer % kPieceSize == 0);

}  // namespace

bool AllocReadBuffer(const std::string& directory) {
    const int drive = GetDriveType(directory);
    const bool small = drive == DRIVE_UNKNOWN || drive == DRIVE_NO_ROOT_DIR || drive == DRIVE_REMOVABLE;
    reader.readView = {};
    reader.readPosition = 0;
    try {
        reader.bytes.assign(small ? kSmallReadBuffer : kLargeReadBuffer, 0);
    } catch (const std::bad_alloc&) {
        FreeReadBuffer();
        return false;
    }
    return true;
}

void FreeReadBuffer() {
    std::vector<std::uint8_t>().swap(reader.bytes);
    reader.readView = {};
    reader.readPosition = 0;
}

std::size_t ReadBufferSize() { return reader.bytes.size(); }

HFILE OpenForChecksum(const std::string& path) {
    reader.readPosition = 0;  // also when the open fails
    return _lopen(path, OF_READ);
}

HFILE StartChecksumOf(HFILE file) {
    reader.readPosition = 0;
    return file;
}

int ReadPiece(HFILE file, Piece& piece) {
    if (reader.bytes.empty()) return -1;
    if (reader.readPosition == 0) {
        // On failure readPosition stays 0: the next file starts cleanly.
        if (_lreadview(file, reader.bytes, reader.readView) < 0) return -1;
    }
    const std::size_t position = reader.readPosition;
    const std::size_t fill = reader.readView.size();
    const std::size_t next = position + kPieceSize;
    const std::uint8_t* from = reader.readView.data() + position;
    reader.readPosition = next >= fill ? 0 : next;
    if (next <= fill) {
        // A copy of constant size, which the compiler makes four 16-byte
        // moves: the update routines then load the piece straight from them.
        std::memcpy(piece.data(), from, kPieceSize);
        return static_cast<int>(kPieceSize);
    }
    const std::size_t count = fill - position;  // the last piece, short
    if (count > 0) std::memcpy(piece.data(), from, count);
    return static_cast<int>(count);
}

}  // namespace brivox
