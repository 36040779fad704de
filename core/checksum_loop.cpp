// The inner loop of both passes: one open file through the engine's loop,
// with the events asked to go on between runs of pieces.
#include "core/internal.h"

namespace brivox::core_detail {

FileRead ChecksumOpenFile(HFILE file, RunEvents& events, ChecksumWork& work) {
    FileChecksum sum = ChecksumFile(work.reader, file, [&events] {
        return events.KeepGoing() ? HookAnswer::Continue : HookAnswer::Stop;
    });
    switch (sum.outcome) {
        case ChecksumOutcome::Whole: work.text = std::move(sum.text); return FileRead::Whole;
        case ChecksumOutcome::Stopped: return FileRead::Stopped;
        case ChecksumOutcome::ReadFailed: break;
    }
    return FileRead::Failed;
}

}  // namespace brivox::core_detail
