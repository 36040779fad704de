// SPDX-License-Identifier: MIT
#include "patterns/patterns.h"

#include <algorithm>

#include "os/text.h"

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


bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// 1 when a pattern of `list`, read up to its first empty slot, matches `name`.
bool AnyPatternMatches(const PatternList& list, std::string_view name) {
    for (const auto& slot : list) {
        // A pattern behind a hole is not seen, so a list has to be compacted before it gets here.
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
    // This direction is tried first, so two equal patterns give 1 and AddPattern drops the
    // duplicate.
    if (MatchPattern(a, b) == 1) return 1;
    if (MatchPattern(b, a) == 1) return 2;
    return 0;
}

void AddPattern(PatternList& list, std::string_view pattern) {
    std::optional<std::size_t> freeSlot;
    // The scan goes on past a free slot, because a later pattern may still cover the new one or be
    // covered by it. With "AB*", "C*" and "AD*" held, adding "A*" empties slots 0 and 2 and lands
    // in slot 0; slot 2 stays a hole until CompactPatterns runs.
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
    // Two indexes close in on each other: hole climbs to the lowest empty slot while last falls
    // from the end of the table.
    std::size_t hole = 0;
    std::size_t last = list.size() - 1;
    while (hole < last) {
        while (hole < list.size() && list[hole]) ++hole;
        if (hole == list.size()) return;  // full, hence compact
        if (hole < last) {
            // The last slot may itself be empty. Then the hole stays open, and the next round
            // tries the slot below.
            list[hole] = std::move(list[last]);
            // A moved-from optional still counts as holding a value, so the slot has to be emptied
            // explicitly.
            list[last].reset();
            --last;
        }
    }
}

void PruneIncludes(PatternList& includeList, PatternList& excludeList) {
    // The loop below ends at the first empty slot, so holes left by AddPattern must be closed
    // first.
    CompactPatterns(excludeList);
    for (const auto& exclude : excludeList) {
        if (!exclude) break;
        for (auto& include : includeList) {
            // Only a result of 1 removes the include. Exclude "A*" removes include "AB*", but
            // exclude "AB*" gives 2 against include "A*", which stays and is narrowed later by
            // IsNameSelected.
            if (include && ComparePatterns(*exclude, *include) == 1) include.reset();
        }
    }
}

PatternFields PreparePatternFields(std::string_view includeText, std::string_view excludeText,
                                   const PlainNameHandler& onInclude, const PlainNameHandler& onExclude) {
    PatternFields fields;
    ParsePatternText(fields.include, includeText, onInclude);
    ParsePatternText(fields.exclude, excludeText, onExclude);
    // Pruning needs both lists parsed, and it empties slots in the include list, so that list is
    // compacted only afterwards. The exclude list was already compacted by the pruning.
    PruneIncludes(fields.include, fields.exclude);
    CompactPatterns(fields.include);
    return fields;
}

void ParsePatternText(PatternList& list, std::string_view fieldText, const PlainNameHandler& onPlainName) {
    list.fill(std::nullopt);
    std::string text(fieldText);
    AnsiUpper(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        // Blanks at the end of the field leave an empty token, which ends the parse.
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

void SortFilesList(FilesList& list) {
    // Names that fold to the same text fall back to byte order, so "A" comes before "a" whatever
    // order the directory gave.
    std::ranges::stable_sort(list, [](const ListedFile& a, const ListedFile& b) {
        const int c = lstrcmpi(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
}

int FindListedFile(const FilesListView& list, std::string_view name, int after) {
    const std::size_t count = list.Count();
    // An `after` of -1 starts at entry 0; passing back the last hit continues behind it.
    for (std::size_t i = static_cast<std::size_t>(after + 1); i < count; ++i) {
        if (StartsWithNoCase(list.Name(i), name)) return static_cast<int>(i);
    }
    return -1;
}

int FindListedFile(const FilesList& list, std::string_view name, int after) {
    // The temporary view lasts until the call returns, and only an index comes back, so nothing
    // refers to it afterwards.
    return FindListedFile(FilesListOf(list), name, after);
}

void SelectListName(FilesList& list, std::string_view name, int flag) {
    const int index = FindListedFile(list, name);
    if (index >= 0) list[static_cast<std::size_t>(index)].selected = flag != 0;
}

namespace {

// The entry that stands for `name`: the first that equals it byte for byte,
// else the first that begins with it, ASCII letters folded; -1 when none.
int EntryFor(const FilesListView& list, std::string_view name) {
    int index = FindListedFile(list, name);
    // An equal name also begins with `name`, so walking the prefix hits cannot miss it. With
    // entries "a.txt" and "A.txt", looking for "A.txt" passes over the first and returns the
    // second.
    for (int i = index; i >= 0; i = FindListedFile(list, name, i)) {
        if (list.Name(static_cast<std::size_t>(i)) == name) return i;
    }
    return index;
}

}  // namespace

int IsFileSelected(const FilesList* filesList, std::string_view name, const PatternList& include,
                   const PatternList& exclude) {
    bool selected = false;
    if (filesList) {
        const FilesListOf list(*filesList);
        const int index = EntryFor(list, name);
        selected = index >= 0 && list.Selected(static_cast<std::size_t>(index));
    }
    return IsNameSelected(name, selected, include, exclude);
}

FilesListIndex::FilesListIndex(const FilesListView& list) : list_(list) {
    const std::size_t count = list.Count();
    bool anySelected = false;
    for (std::size_t i = 0; i < count && !anySelected; ++i) anySelected = list.Selected(i);
    // With nothing selected the answer is false for every name, so byName_ stays empty and
    // Selected takes that as its answer.
    if (!anySelected) return;
    byName_.resize(count);
    for (std::size_t i = 0; i < byName_.size(); ++i) byName_[i] = static_cast<std::uint32_t>(i);
    // The numbers start in ascending order and the sort is stable, so equal names stay in list
    // order. lower_bound then finds the lowest-numbered one, the same entry EntryFor would pick.
    std::ranges::stable_sort(byName_, {}, [&list](std::uint32_t i) { return list.Name(i); });
}

bool FilesListIndex::Selected(std::string_view name) const {
    if (byName_.empty()) return false;  // nothing selected
    const auto nameOf = [this](std::uint32_t i) { return list_.Name(i); };
    const auto it = std::ranges::lower_bound(byName_, name, {}, nameOf);
    if (it != byName_.end() && list_.Name(*it) == name) return list_.Selected(*it);
    // The byte-order index cannot serve a case-folded prefix search, so this falls back to the
    // pass over the list.
    const int index = EntryFor(list_, name);  // a name the list does not hold: rare
    return index >= 0 && list_.Selected(static_cast<std::size_t>(index));
}

int IsFileSelected(const FilesListIndex* filesList, std::string_view name, const PatternList& include,
                   const PatternList& exclude) {
    // A null index means no Files list applies, and the patterns alone decide.
    return IsNameSelected(name, filesList && filesList->Selected(name), include, exclude);
}

int IsNameSelected(std::string_view name, bool selectedInFilesList, const PatternList& include,
                   const PatternList& exclude) {
    // The order of the tests sets the precedence: selection beats an exclude, and an exclude beats
    // an include. A file that nothing matches stays out, so with both lists empty only selected
    // files take part.
    if (selectedInFilesList) return 1;
    if (AnyPatternMatches(exclude, name)) return 0;
    if (AnyPatternMatches(include, name)) return 1;
    return 0;
}

int IsNameSelected(std::string_view name, bool selectedInFilesList) {
    return IsNameSelected(name, selectedInFilesList, lists.include, lists.exclude);
}

}  // namespace brivox
