// SPDX-License-Identifier: MIT
// RunCore: one run of either pass.
#include <exception>
#include <new>
#include <string>

#include "core/internal.h"

namespace brivox {

RunOutcome RunGenerate(const RunRequest& request, RunEvents& events);
RunOutcome RunVerify(const RunRequest& request, RunEvents& events);
RunOutcome RunUpdate(const RunRequest& request, RunEvents& events);

// Whatever a run throws ends it with a reason, never the process: the key
// file's new version is then dropped unseen, and the old one stays.
RunOutcome RunCore(const RunRequest& request, RunEvents& events) {
    RunOutcome failed;
    try {
        switch (request.mode) {
            case RunMode::Generate: return RunGenerate(request, events);
            case RunMode::Verify: return RunVerify(request, events);
            case RunMode::Update: return RunUpdate(request, events);
        }
    } catch (const std::bad_alloc&) {
        core_detail::EndRunFailed(failed, std::string(core_detail::kOutOfMemory));
    } catch (const std::exception& e) {
        core_detail::EndRunFailed(failed, e.what());
    }
    return failed;
}

}  // namespace brivox
