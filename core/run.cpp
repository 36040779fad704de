// RunCore: one run, with the read buffer that it holds from start to end.
#include "core/internal.h"

namespace brivox {

RunOutcome RunGenerate(const RunRequest& request, RunEvents& events);
RunOutcome RunVerify(const RunRequest& request, RunEvents& events);

RunOutcome RunCore(const RunRequest& request, RunEvents& events) {
    if (!AllocReadBuffer(request.directory)) return RunOutcome{OutcomeKind::Stopped};
    RunOutcome outcome =
        request.mode == RunMode::Generate ? RunGenerate(request, events) : RunVerify(request, events);
    FreeReadBuffer();
    return outcome;
}

}  // namespace brivox
