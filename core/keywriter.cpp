// SPDX-License-Identifier: MIT
// What every run that writes a key file does around its writing: the
// writer lock for the whole run, and the placing of the new version only
// while the key file is still the one the run started from.
#include "core/internal.h"

namespace brivox::core_detail {

bool TakeKeyFileLock(const RunRequest& request, RunEvents& events, KeyFileHold& hold) {
    hold.lock = WriterLock::Take(request.keyPath, false);
    if (hold.lock.state() == WriterLock::State::Busy && request.waitForKeyFile) {
        events.WaitingForKeyFile();
        hold.lock = WriterLock::Take(request.keyPath, true);
    }
    if (hold.lock.state() == WriterLock::State::Busy) return false;
    hold.startedFrom = VersionOf(request.keyPath);
    return true;
}

bool PlaceKeyFile(Replacement& next, const KeyFileHold& hold, RunOutcome& outcome) {
    const CommitResult commit = CommitReplacementIfUnchanged(next, hold.startedFrom);
    switch (commit.placement) {
        case Placement::Placed: return true;
        case Placement::Failed: EndRun(outcome, OutcomeKind::KeyFileNotWritable); break;
        case Placement::Changed:
            EndRun(outcome, OutcomeKind::KeyFileChanged);
            outcome.keptVersion = commit.keptAs;
            break;
    }
    return false;
}

}  // namespace brivox::core_detail
