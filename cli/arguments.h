// SPDX-License-Identifier: MIT
// Checks of what brivox-cli is given on its command line, made before any
// file is touched: the method that -m names, and the tokens of -i and -x.
// Private to cli/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/result.h"

namespace brivox::cli {

// The method index that -m names: the method whose name the text is, letter
// case ignored, even where that name begins longer ones ("CRC-16"); else the
// only method whose name begins with it. The error is the message for the
// user: an unknown method, or an ambiguous one with its candidates in list
// order.
Result<int> FindMethodNamed(std::string_view text);

// The tokens of an -i or -x text are separated by blanks and tabs, as in the
// dialog program's Include and Exclude fields.
bool HasNoToken(std::string_view fieldText);

// The first token that can never choose a file, or nothing when each can: a
// token that the pattern parser would pass over (a name beginning with '.',
// holding '/', or longer than a name may be), one holding a control byte
// (a directory search never lists such a name), and a pattern holding ','
// or ';', which separate nothing there (blanks do; '?' stands for such a
// byte in a name).
std::optional<std::string> FirstUnusableToken(std::string_view fieldText);

// Whether the patterns of an -i or -x text all find room in their list of
// kPatternSlots (a pattern that another one covers needs none): the dialog
// program drops the others without a word.
bool PatternsFitTheirList(std::string_view fieldText);

// The message for such a token.
std::string UnusableTokenMessage(std::string_view token);

}  // namespace brivox::cli
