// The inner loop of both passes: one open file's pieces into the engine.
#include "core/internal.h"
#include "os/text.h"

namespace brivox::core_detail {

FileRead ChecksumOpenFile(HFILE file, RunEvents& events, ChecksumWork& work) {
    InitChecksum(work.state);
    int count;
    do {
        count = ReadPiece(file, work.piece);
        if (count < 0) return FileRead::Failed;
        if (!events.KeepGoing()) return FileRead::Stopped;
        UpdateChecksum(work.state, std::span<const std::uint8_t>(work.piece).first(static_cast<std::size_t>(count)));
    } while (count == static_cast<int>(kPieceSize));
    FinishChecksum(work.state);
    ChecksumText text;
    work.text = FormatChecksum(work.state, text);
    AnsiUpper(work.text);
    return FileRead::Whole;
}

}  // namespace brivox::core_detail
