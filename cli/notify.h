// SPDX-License-Identifier: MIT
// verify --notify: a failed run also shows a desktop notification, sent to
// org.freedesktop.Notifications on the session bus by `gdbus call` (from
// GLib's tools), so that brivox-cli links no bus library. Private to cli/.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/core.h"

namespace brivox::cli {

// The arguments of the `gdbus call` that shows `summary` and `body`.
std::vector<std::string> NotifyCommand(const std::string& summary, const std::string& body);

// `text` as a GVariant string literal: in single quotes, with backslash
// before a quote or a backslash.
std::string GVariantString(const std::string& text);

// Tells the session's notification server that verifying `keyPath` failed;
// says on `streams.err` why when it could not.
void NotifyFailure(const std::string& keyPath, const RunOutcome& outcome, Streams streams);

}  // namespace brivox::cli
