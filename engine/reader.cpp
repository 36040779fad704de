// The piecewise reader: one buffer for the run, handed out 64 bytes at a time.
#include "engine/reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace brivox {
namespace {

// The read buffer of the run. Invariants: the buffer's size is 0 or a
// multiple of 64; readPosition is 0 or a multiple of 64 below readFill, so
// the 64 bytes at readPosition always lie inside the buffer. readPosition 0
// means that the next piece starts with a refill.
struct ReadBuffer {
    std::vector<std::uint8_t> bytes;
    std::size_t readFill = 0;
    std::size_t readPosition = 0;
};
ReadBuffer reader;

static_assert(kSmallReadBuffer % kPieceSize == 0 && kLargeReadBuffer % kPieceSize == 0);

}  // namespace

bool AllocReadBuffer(const std::string& directory) {
    const int drive = GetDriveType(directory);
    const bool small = drive == DRIVE_UNKNOWN || drive == DRIVE_NO_ROOT_DIR || drive == DRIVE_REMOVABLE;
    reader.readFill = 0;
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
    reader.readFill = 0;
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
        const long got = _lread(file, reader.bytes);
        if (got < 0) return -1;  // readPosition stays 0: the next file starts cleanly
        reader.readFill = std::min(static_cast<std::size_t>(got), reader.bytes.size());
    }
    const std::size_t position = reader.readPosition;
    // A copy of constant size, which the compiler makes four 16-byte moves:
    // the update routines then load the piece straight from those stores.
    std::memcpy(piece.data(), reader.bytes.data() + position, kPieceSize);
    const std::size_t next = position + kPieceSize;
    const int count = next > reader.readFill ? static_cast<int>(reader.readFill - position) : static_cast<int>(kPieceSize);
    reader.readPosition = next >= reader.readFill ? 0 : next;
    return count;
}

}  // namespace brivox
