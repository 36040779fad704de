#include "patterns/patterns.h"

#include <algorithm>

#include "shell/state.h"

namespace brivox {
namespace {

// The longest name the platform allows, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// The program's include and exclude lists.
struct PatternLists {
    PatternList include;
    PatternList exclude;
};
PatternLists lists;

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualFoldingAscii(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ToUpperAscii(x) == ToUpperAscii(y); });
}

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// True for the key file in its own directory, which Generate must not
// checksum into itself.
bool IsKeyFileHere(std::string_view name) {
    return shell.useKeyFile && EqualFoldingAscii(name, shell.keyName) &&
           EqualFoldingAscii(shell.curDir, shell.keyDir);
}

// 1 when a pattern of `list`, read up to its first empty slot, matches `name`.
bool AnyPatternMatches(const PatternList& list, std::string_view name) {
    for (const auto& slot : list) {
        if (!slot) break;
        if (MatchPattern(*slot, name) == 1) return true;
    }
    return false;
}

}  // namespace

PatternList& IncludeList() { return lists.include; }
PatternList& ExcludeList() { return lists.exclude; }

bool IsPatternListEmpty(const PatternList& list) {
    return std::ranges::none_of(list, [](const auto& slot) { return slot.has_value(); });
}

int IsValidName(std::string_view text) {
    if (text.empty() || text.size() > kMaxNameBytes) return 0;
    if (text.front() == '.') return 0;
    return text.find('/') == std::string_view::npos ? 1 : 0;
}

int HasWildcard(std::string_view text) {
    return IsValidName(text) == 1 && text.find_first_of("*?") != std::string_view::npos ? 1 : 0;
}

int ComparePatterns(std::string_view a, std::string_view b) {
    if (MatchPattern(a, b) == 1) return 1;
    if (MatchPattern(b, a) == 1) return 2;
    return 0;
}

void AddPattern(PatternList& list, std::string_view pattern) {
    std::optional<std::size_t> freeSlot;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& slot = list[i];
        if (slot) {
            int cover = ComparePatterns(*slot, pattern);
            if (cover == 1) return;  // a held pattern covers it: dropped
            if (cover != 2) continue;
            slot.reset();  // it covers the held pattern, which goes
        }
        if (!freeSlot) freeSlot = i;
    }
    if (freeSlot) list[*freeSlot] = std::string(pattern);
}

void CompactPatterns(PatternList& list) {
    std::size_t hole = 0;
    std::size_t last = list.size() - 1;
    while (hole < last) {
        while (hole < list.size() && list[hole]) ++hole;
        if (hole == list.size()) return;  // full, hence compact
        if (hole < last) {
            list[hole] = std::move(list[last]);
            list[last].reset();
            --last;
        }
    }
}

void PruneIncludes() {
    CompactPatterns(lists.exclude);
    for (const auto& exclude : lists.exclude) {
        if (!exclude) break;
        for (auto& include : lists.include) {
            if (include && ComparePatterns(*exclude, *include) == 1) include.reset();
        }
    }
}

void ParsePatternText(PatternList& list, std::string_view fieldText, const PlainNameHandler& onPlainName) {
    list.fill(std::nullopt);
    std::string text(fieldText);
    std::ranges::transform(text, text.begin(), ToUpperAscii);
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end == pos) break;
        std::string token = text.substr(pos, end - pos);
        if (HasWildcard(token) == 1) {
            AddPattern(list, token);
        } else if (IsValidName(token) == 1 && onPlainName) {
            onPlainName(token);
        }
        pos = end;
    }
}

int IsNameSelected(std::string_view name, bool selectedInFilesList) {
    if (selectedInFilesList) return 1;
    if (IsKeyFileHere(name)) return 0;
    if (AnyPatternMatches(lists.exclude, name)) return 0;
    if (AnyPatternMatches(lists.include, name)) return 1;
    return 0;
}

}  // namespace brivox
