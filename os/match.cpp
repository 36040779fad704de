// SPDX-License-Identifier: MIT
#include "os/match.h"

#include <algorithm>
#include <cstddef>

namespace brivox {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Position just past the first '.' at or after `from`, or the end of `text`.
std::size_t PastNextDot(std::string_view text, std::size_t from) {
    std::size_t dot = text.find('.', from);
    return dot == std::string_view::npos ? text.size() : dot + 1;
}

// Where a '*' leaves the name: past the dot of the name that has exactly
// `dotsLeft` dots after it, when that dot lies at or after `from`; otherwise
// past the name's next dot, or at its end.
std::size_t StarNamePosition(std::string_view name, std::size_t from, std::size_t dotsLeft) {
    std::size_t seen = 0;
    for (std::size_t k = name.size(); k-- > from;) {
        if (name[k] != '.') continue;
        if (seen == dotsLeft) return k + 1;
        ++seen;
    }
    return PastNextDot(name, from);
}

}  // namespace

int MatchPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    while (p < pattern.size() || n < name.size()) {
        char pc = p < pattern.size() ? pattern[p] : '\0';
        if (p < pattern.size() && pc == '*') {
            bool dotBefore = pattern.substr(0, p).find('.') != std::string_view::npos;
            p = PastNextDot(pattern, p);
            if (p == pattern.size() && dotBefore) {
                n = name.size();
            } else {
                auto dotsLeft = static_cast<std::size_t>(
                    std::count(pattern.begin() + static_cast<std::ptrdiff_t>(p), pattern.end(), '.'));
                n = StarNamePosition(name, n, dotsLeft);
            }
        } else if (p < pattern.size() && pc == '?') {
            if (n == name.size()) return 0;
            ++p;
            ++n;
        } else {
            if (p == pattern.size() || n == name.size()) return 0;
            if (FoldAscii(pc) != FoldAscii(name[n])) return 0;
            ++p;
            ++n;
        }
    }
    return 1;
}

}  // namespace brivox
