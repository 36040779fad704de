// SPDX-License-Identifier: MIT
#include "os/match.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brivox {
namespace {

// The matcher of the DOS form, for names and patterns with at most one dot:
// a '*' swallows the rest of the current part of both texts, dot included; a
// '?' stands for exactly one character (a '.' included) and fails at the end
// of the name; every other character must be equal.
std::size_t PastNextDot(std::string_view text, std::size_t from) {
    std::size_t dot = text.find('.', from);
    return dot == std::string_view::npos ? text.size() : dot + 1;
}

int DosMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    while (p < pattern.size() || n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            p = PastNextDot(pattern, p);
            n = PastNextDot(name, n);
        } else if (p < pattern.size() && pattern[p] == '?') {
            if (n == name.size()) return 0;
            ++p, ++n;
        } else {
            if (p == pattern.size() || n == name.size() || pattern[p] != name[n]) return 0;
            ++p, ++n;
        }
    }
    return 1;
}

// Every text of up to `maxLength` characters over `alphabet` with at most one dot.
std::vector<std::string> TextsWithAtMostOneDot(std::string_view alphabet, std::size_t maxLength) {
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0; begin < texts.size(); ++begin) {
        if (texts[begin].size() == maxLength) continue;
        for (char c : alphabet) {
            if (c == '.' && texts[begin].find('.') != std::string::npos) continue;
            texts.push_back(texts[begin] + c);
        }
    }
    return texts;
}

TEST(MatchPattern, EqualsTheDosRuleOnNamesWithAtMostOneDot) {
    // Names hold '*' and '?' as well, as they do when ComparePatterns puts a
    // pattern in the name's place.
    const auto texts = TextsWithAtMostOneDot("AB.*?", 5);
    int mismatches = 0;
    for (const auto& pattern : texts) {
        for (const auto& name : texts) {
            int expected = DosMatch(pattern, name);
            if (MatchPattern(pattern, name) != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "pattern '" << pattern << "' name '" << name << "': expected " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct MatchCase {
    std::string_view pattern;
    std::string_view name;
    int expected;
};

TEST(MatchPattern, Examples) {
    const MatchCase cases[] = {
        // '*.*' matches every name; '*' and '*.' only names without a dot.
        {"*.*", "README", 1},
        {"*.*", "README.TXT", 1},
        {"*.*", "A.", 1},
        {"*.*", "A.TAR.GZ", 1},
        {"*", "README", 1},
        {"*", "README.TXT", 0},
        {"*", "A.TAR.GZ", 0},
        {"*.", "README", 1},
        {"*.", "README.TXT", 0},
        {"*.", "A.TAR.GZ", 0},
        // The last parts line up with the end of a name with several dots.
        {"*.GZ", "A.TAR.GZ", 1},
        {"*.TAR.GZ", "A.TAR.GZ", 1},
        {"*.TAR.GZ", "A.B.TAR.GZ", 1},
        {"*.TAR.GZ", "A.GZ", 0},
        {"*.GZ", "A.GZ.TAR", 0},
        {"README.*", "README.OLD.TXT", 1},
        {"README.*", "README", 0},
        {"A*.TXT", "AB.C.TXT", 1},
        {"B*.TXT", "AB.C.TXT", 0},
        // Characters between a '*' and the next dot are never looked at.
        {"A*B.TXT", "AXYZ.TXT", 1},
        {"A*B.TXT", "BXYZ.TXT", 0},
        {"*.T*", "X.TXT", 1},
        {"*.T*", "X.T", 1},
        {"*.T*", "X.DOC", 0},
        // '?' stands for one character, a dot included, and fails at the end.
        {"A?C", "ABC", 1},
        {"A?C", "A.C", 1},
        {"*.T?T", "X.TXT", 1},
        {"*.T?T", "X.TT", 0},
        {"AB?", "AB", 0},
        {"*.??", "X.C", 0},
        // ASCII letters are folded; other bytes compare exactly.
        {"*.TXT", "notes.txt", 1},
        {"README.*", "ReadMe.md", 1},
        {"\xc3\x89T\xc3\x89.*", "\xc3\xa9t\xc3\xa9.txt", 0},
        {"\xc3\xa9T\xc3\xa9.*", "\xc3\xa9t\xc3\xa9.txt", 1},
        {"", "", 1},
        {"", "A", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchPattern(c.pattern, c.name), c.expected) << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

}  // namespace
}  // namespace brivox
