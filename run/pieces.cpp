// The inner loop of both passes: a file's pieces into the checksum engine,
// with one window message handled per piece.
#include "engine/checksum.h"
#include "engine/reader.h"
#include "os/text.h"
#include "run/passes.h"

namespace brivox {

bool ChecksumPieces(HFILE file, HWND progress, CHECKSUMSTATE& state, Piece& piece) {
    InitChecksum(state);
    int count;
    do {
        count = ReadPiece(file, piece);
        if (count < 0) return false;
        PumpOneMessage(progress);
        UpdateChecksum(state, std::span<const std::uint8_t>(piece).first(static_cast<std::size_t>(count)));
    } while (count == static_cast<int>(kPieceSize) && runState != RUN_STOPPED);
    return true;
}

std::string ChecksumTextOf(CHECKSUMSTATE& state) {
    FinishChecksum(state);
    ChecksumText text;
    std::string hex(FormatChecksum(state, text));
    AnsiUpper(hex);
    return hex;
}

}  // namespace brivox
