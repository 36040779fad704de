// SPDX-License-Identifier: MIT
// The inner loop of both passes: one open file through the engine's loop,
// with the events asked to go on between runs of pieces.
#include <cerrno>

#include "core/internal.h"
#include "formats/errorsfile.h"

namespace brivox::core_detail {

std::uint64_t SizeOfOpenFile(HFILE file) {
    const long end = _llseek(file, 0, 2);
    if (_llseek(file, 0, 0) != 0 || end < 0) return 0;
    return static_cast<std::uint64_t>(end);
}

// The file's position is how far it has been read: the reader reads it
// front to back with plain reads.
FileRead ChecksumOpenFile(HFILE file, std::uint16_t kind, RunEvents& events, ChecksumWork& work) {
    const std::uint64_t size = SizeOfOpenFile(file);
    std::uint64_t told = 0;
    FileChecksum sum = ChecksumFile(work.reader, file, kind, [&events, &told, file, size] {
        if (const long at = size > 0 ? _llseek(file, 0, 1) : -1; at > 0 && static_cast<std::uint64_t>(at) != told) {
            told = static_cast<std::uint64_t>(at);
            events.FileProgress(told, size);
        }
        return events.KeepGoing() ? HookAnswer::Continue : HookAnswer::Stop;
    });
    switch (sum.outcome) {
        case ChecksumOutcome::Whole: work.text = std::move(sum.text); return FileRead::Whole;
        case ChecksumOutcome::Stopped: return FileRead::Stopped;
        case ChecksumOutcome::ReadFailed: break;
    }
    return FileRead::Failed;
}

bool IsPassedOver(HFILE file, const std::vector<FileIdentity>& runFiles, bool reports) {
    if (IsOneOf(IdentityOfHandle(file), runFiles)) return true;
    if (!reports) return false;
    std::uint8_t head[kErrorsHeader.size()];
    const long got = _lreadat(file, head, 0);
    return got == static_cast<long>(sizeof head) &&
           std::string_view(reinterpret_cast<const char*>(head), sizeof head) == kErrorsHeader;
}

OpenedFile OpenForChecksumRun(const std::string& path, bool named) {
    const ReadOpen opened = named ? OpenNamedForReading(path) : OpenForReading(path);
    if (opened.file != HFILE_ERROR) return {opened.file, FileProblem::None};
    if (opened.refusal == kReasonPseudoFileSystem) return {HFILE_ERROR, FileProblem::PseudoFileSystem};
    if (opened.refusal == kReasonNotRegularFile) return {HFILE_ERROR, FileProblem::NotRegularFile};
    if (errno == EACCES || errno == EPERM) return {HFILE_ERROR, FileProblem::NoPermission};
    return {HFILE_ERROR, FileProblem::NotFound};
}

}  // namespace brivox::core_detail
