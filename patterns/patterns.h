// SPDX-License-Identifier: MIT
// Include and exclude patterns: the two pattern lists that the Include and
// Exclude fields of the main window are turned into at every Generate, and
// the decision whether a file that the Generate walk finds takes part.
//
// A token of a field that holds '*' or '?' becomes a pattern of its list; a
// plain, valid name instead selects (Include) or deselects (Exclude) the
// first entry of the Files list that begins with it. Names are matched with
// ASCII letters folded, so the capitals held in the lists match names in any
// case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/match.h"

namespace brivox {

// Each list has 20 slots; a slot is empty or holds one pattern.
inline constexpr std::size_t kPatternSlots = 20;
using PatternList = std::array<std::optional<std::string>, kPatternSlots>;

// The program's two lists, empty at start, which the main window rebuilds
// from its fields at every Generate and hands to the run in its request.
// Tests set and clear them directly.
PatternList& IncludeList();
PatternList& ExcludeList();

// One entry of the main window's Files list, in list order, and whether it
// is selected.
struct ListedFile {
    std::string name;
    bool selected = false;
};
using FilesList = std::vector<ListedFile>;

// The Files list as a run reads it: its entries in list order, by number,
// read where they are kept. The dialog program's run reads the main
// window's list box through it, so that a directory of a hundred thousand
// files is not copied for the run; names stay valid while the list is
// unchanged.
class FilesListView {
public:
    virtual ~FilesListView() = default;
    virtual std::size_t Count() const = 0;
    virtual std::string_view Name(std::size_t index) const = 0;
    virtual bool Selected(std::size_t index) const = 0;
};

// A FilesList read as a view; the list must outlive it.
class FilesListOf final : public FilesListView {
public:
    explicit FilesListOf(const FilesList& list) : list_(&list) {}
    std::size_t Count() const override { return list_->size(); }
    std::string_view Name(std::size_t index) const override { return (*list_)[index].name; }
    bool Selected(std::size_t index) const override { return (*list_)[index].selected; }

private:
    const FilesList* list_;
};

// True when no slot of `list` holds a pattern.
bool IsPatternListEmpty(const PatternList& list);

// --- Name rule and comparisons ---------------------------------------------

// 1 when `text` is a usable name: at least one byte before the first '.',
// at most 255 bytes in all, and no '/'. Wildcards count as ordinary bytes.
int IsValidName(std::string_view text);

// 1 when IsValidName holds and `text` holds a '*' or a '?'.
int HasWildcard(std::string_view text);

// 1 when b matches a as a pattern (a covers b); else 2 when a matches b as a
// pattern (b covers a); else 0. The text in the name's place is taken
// literally, so the test is approximate: "A?" covers "A*".
int ComparePatterns(std::string_view a, std::string_view b);

// --- Building the lists ----------------------------------------------------

// Puts `pattern` into the lowest slot that was empty or that it emptied,
// after removing every held pattern that it covers. It is dropped silently
// when a held pattern covers it (held patterns after that one are not
// looked at) or when no slot is free.
void AddPattern(PatternList& list, std::string_view pattern);

// Moves the patterns into the leading slots, filling holes from the end of
// the table (the order is not kept).
void CompactPatterns(PatternList& list);

// Compacts the exclude list, then removes every include pattern that an
// exclude pattern covers.
void PruneIncludes(PatternList& include, PatternList& exclude);

// Receives each plain, valid name of a field (in capitals).
using PlainNameHandler = std::function<void(const std::string& name)>;

// Empties `list` and refills it from `fieldText`: ASCII letters turned into
// capitals, split at blanks and tabs. Tokens with a wildcard are added with
// AddPattern; plain valid names go to `onPlainName`; the rest is ignored.
void ParsePatternText(PatternList& list, std::string_view fieldText, const PlainNameHandler& onPlainName);

// The two lists a run takes, prepared from the texts of the Include and
// Exclude fields the same way in every front end: the Include text parsed,
// then the Exclude text, the includes an exclude covers removed, and both
// lists compacted. Plain names go to `onInclude` and `onExclude` in field
// order (a front end selects or deselects them in its Files list).
struct PatternFields {
    PatternList include{};
    PatternList exclude{};
};
PatternFields PreparePatternFields(std::string_view includeText, std::string_view excludeText,
                                   const PlainNameHandler& onInclude, const PlainNameHandler& onExclude);

// Puts the plain files of a directory listing into Files list order: ASCII
// case ignored, ties in byte order, as the main window's sorted list shows
// them.
void SortFilesList(FilesList& list);

// The index of the first entry after `after` (-1: from the top) whose name
// begins with `name`, ASCII letters folded; -1 when none does.
int FindListedFile(const FilesList& list, std::string_view name, int after = -1);
int FindListedFile(const FilesListView& list, std::string_view name, int after = -1);

// Selects (flag 1) or deselects (flag 0) the first entry that begins with
// `name`, ASCII letters folded; nothing when none does.
void SelectListName(FilesList& list, std::string_view name, int flag);

// --- The decision for a found file -----------------------------------------

// 1 when the found file `name` takes part in Generate, else 0. In the top
// directory `filesList` is the Files list: the entry that equals the name
// byte for byte stands for it (names that differ only in case are different
// files), else the first entry that begins with it, and a selected entry
// always takes part. Below it (no list) only the patterns decide, as in
// IsNameSelected.
int IsFileSelected(const FilesList* filesList, std::string_view name, const PatternList& include,
                   const PatternList& exclude);

// The Files list indexed once for a whole run, so that the decision for each
// found file costs a binary search rather than a pass over the list: with a
// hundred thousand files a pass per file made a run quadratic. Only a list
// with a selected entry is indexed, at four bytes an entry. The list must
// outlive the index and stay unchanged.
class FilesListIndex {
public:
    explicit FilesListIndex(const FilesListView& list);
    explicit FilesListIndex(const FilesListView&& list) = delete;  // it would outlive a temporary
    // Whether the entry that stands for `name`, as IsFileSelected finds it,
    // is selected.
    bool Selected(std::string_view name) const;

private:
    const FilesListView& list_;
    std::vector<std::uint32_t> byName_;  // entry numbers by name in byte order, then by number
};
int IsFileSelected(const FilesListIndex* filesList, std::string_view name, const PatternList& include,
                   const PatternList& exclude);

// Whether the file `name` takes part in Generate, given whether it is
// selected in the Files list: a selected file always does; otherwise an
// exclude pattern that matches keeps it out; an include pattern that matches
// lets it in. Both lists are read up to their first empty slot. Without
// lists: the program's two lists.
int IsNameSelected(std::string_view name, bool selectedInFilesList, const PatternList& include,
                   const PatternList& exclude);
int IsNameSelected(std::string_view name, bool selectedInFilesList);

}  // namespace brivox
