// RunCore: one run of either pass.
#include "core/internal.h"

namespace brivox {

RunOutcome RunGenerate(const RunRequest& request, RunEvents& events);
RunOutcome RunVerify(const RunRequest& request, RunEvents& events);

RunOutcome RunCore(const RunRequest& request, RunEvents& events) {
    return request.mode == RunMode::Generate ? RunGenerate(request, events) : RunVerify(request, events);
}

}  // namespace brivox
