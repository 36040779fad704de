// SPDX-License-Identifier: MIT
// Command-line checks; see arguments.h.
#include "cli/arguments.h"

#include <algorithm>
#include <vector>

#include "cli/printable.h"
#include "engine/methods.h"
#include "os/text.h"
#include "patterns/patterns.h"

namespace brivox::cli {
namespace {

// The method names that begin with `text`, letter case ignored, in list order.
std::vector<int> MethodsBeginningWith(std::string_view text) {
    std::vector<int> found;
    // Runs over kAllMethodCount, so the standard algorithms are candidates along with the 22
    // methods.
    for (int i = 0; i < kAllMethodCount; ++i) {
        if (StartsWithNoCase(MethodName(i), text)) found.push_back(i);
    }
    return found;
}

// Built by appending: GCC 12 at -O3 takes a literal put in front of a string
// for an overlapping copy (a false -Wrestrict).
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += EscapeForTerminal(text).text;
    quoted += '"';
    return quoted;
}

// Builds, for two candidates A and B, the text: method "x" is ambiguous: A, B.
std::string AmbiguousMethodMessage(std::string_view text, const std::vector<int>& candidates) {
    std::string message = "method ";
    message += Quoted(text);
    message += " is ambiguous:";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        message += i == 0 ? " " : ", ";
        message += MethodName(candidates[i]);
    }
    return message;
}

// Other white space, such as a newline, does not separate; it stays in the token, where
// HoldsControlByte finds it.
bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The tokens of a field, split as the pattern parser splits them.
std::vector<std::string_view> Tokens(std::string_view fieldText) {
    // The views point into `fieldText`, so they are valid only as long as the caller's text.
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < fieldText.size()) {
        while (pos < fieldText.size() && IsSeparator(fieldText[pos])) ++pos;
        std::size_t end = pos;
        while (end < fieldText.size() && !IsSeparator(fieldText[end])) ++end;
        // Blanks at the end leave end equal to pos, and no empty token is added: "a  b " gives "a"
        // and "b".
        if (end > pos) tokens.push_back(fieldText.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

bool HoldsControlByte(std::string_view token) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20 without
    // the cast, so names in UTF-8 would be refused.
    return std::ranges::any_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool CanChooseAFile(std::string_view token) {
    if (IsValidName(token) != 1 || HoldsControlByte(token)) return false;
    // The separators matter only in a pattern: "*.c,*.h" is refused, while the plain name
    // "a,b.txt" passes.
    return HasWildcard(token) != 1 || token.find_first_of(",;") == std::string_view::npos;
}

}  // namespace

Result<int> FindMethodNamed(std::string_view text) {
    // Each name begins with the empty text, so it is given no candidates and reported as unknown,
    // not as ambiguous among all methods.
    const std::vector<int> candidates = text.empty() ? std::vector<int>{} : MethodsBeginningWith(text);
    // An exact match must be looked for before the candidates are counted, or a name that begins
    // longer ones could never be chosen.
    for (int index : candidates) {
        if (lstrcmpi(MethodName(index), text) == 0) return index;
    }
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) return Error{"unknown method " + Quoted(text) + " (\"brivox-cli methods\" lists them)"};
    return Error{AmbiguousMethodMessage(text, candidates)};
}

bool HasNoToken(std::string_view fieldText) { return Tokens(fieldText).empty(); }

std::optional<std::string> FirstUnusableToken(std::string_view fieldText) {
    for (std::string_view token : Tokens(fieldText)) {
        if (!CanChooseAFile(token)) return std::string(token);
    }
    return std::nullopt;
}

// Fills a scratch list with the real parser, then checks that each pattern arrived there, so the
// rules for dropping one are not repeated here.
bool PatternsFitTheirList(std::string_view fieldText) {
    PatternList list;
    ParsePatternText(list, fieldText, nullptr);
    for (std::string_view token : Tokens(fieldText)) {
        if (HasWildcard(token) != 1) continue;
        // A copy, because AnsiUpper changes it in place and the token is a view of the caller's
        // text.
        std::string pattern(token);
        AnsiUpper(pattern);
        const bool held = std::ranges::any_of(list, [&pattern](const std::optional<std::string>& slot) {
            return slot && (*slot == pattern || ComparePatterns(*slot, pattern) == 1);
        });
        // Neither stored nor covered by a stored pattern: the list had no room for it.
        if (!held) return false;
    }
    return true;
}

std::string UnusableTokenMessage(std::string_view token) {
    return Quoted(token) + " is not a valid name or pattern";
}

}  // namespace brivox::cli
