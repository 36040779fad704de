// The inner loop of both passes: one open file through the engine's loop,
// with the events asked to go on between runs of pieces.
#include <cerrno>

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

OpenedFile OpenForChecksumRun(const std::string& path) {
    const ReadOpen opened = OpenForReading(path);
    if (opened.file != HFILE_ERROR) return {opened.file, FileProblem::None};
    if (opened.refusal == kReasonPseudoFileSystem) return {HFILE_ERROR, FileProblem::PseudoFileSystem};
    if (opened.refusal == kReasonNotRegularFile) return {HFILE_ERROR, FileProblem::NotRegularFile};
    if (errno == EACCES || errno == EPERM) return {HFILE_ERROR, FileProblem::NoPermission};
    return {HFILE_ERROR, FileProblem::NotFound};
}

}  // namespace brivox::core_detail
