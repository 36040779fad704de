// SPDX-License-Identifier: MIT
// The files that a generate run chooses, from -i and -x, as the dialog
// program's main window chooses them from its Include and Exclude fields and
// its Files list. Private to cli/.
#pragma once

#include <string_view>

#include "core/core.h"
#include "os/result.h"

namespace brivox::cli {

// Fills the request's Files list with the plain files of its directory and
// its two pattern lists from the -i and -x texts. A plain name in -i selects
// the first file of the list whose name begins with it (letter case
// ignored); a plain name in -x deselects the file it names in the same way
// and leaves it out of the run even where an include pattern matches it.
// The error is the message for the user.
Status ChooseFiles(RunRequest& request, std::string_view include, std::string_view exclude);

}  // namespace brivox::cli
