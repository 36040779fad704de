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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/match.h"
#include "window/window.h"

namespace brivox {

// Each list has 20 slots; a slot is empty or holds one pattern.
inline constexpr std::size_t kPatternSlots = 20;
using PatternList = std::array<std::optional<std::string>, kPatternSlots>;

// The program's two lists, empty at start. The Generate pass reads the
// include list (IsPatternListEmpty); the main window compacts it after
// PruneIncludes. Tests set and clear them directly.
PatternList& IncludeList();
PatternList& ExcludeList();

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
void PruneIncludes();

// Receives each plain, valid name of a field (in capitals).
using PlainNameHandler = std::function<void(const std::string& name)>;

// Empties `list` and refills it from `fieldText`: ASCII letters turned into
// capitals, split at blanks and tabs. Tokens with a wildcard are added with
// AddPattern; plain valid names go to `onPlainName`; the rest is ignored.
void ParsePatternText(PatternList& list, std::string_view fieldText, const PlainNameHandler& onPlainName);

// Empties the include list (for IDC_INCLUDE) or the exclude list (any other
// id) and refills it from the field `fieldId` of the main window with
// ParsePatternText; a plain name selects (Include) or deselects (Exclude) its
// Files entry. Without such a field the list stays empty.
void ParsePatternField(HWND window, int fieldId);

// Selects (flag 1) or deselects (flag 0) the first entry of the main
// window's Files list that begins with `name`, ASCII letters folded; nothing
// when none does.
void SelectListName(HWND window, std::string_view name, int flag);

// --- The decision for a found file -----------------------------------------

// 1 when the found file `name` takes part in Generate, else 0. With the main
// window (the top directory) a file selected in its Files list always takes
// part; with no window (HWND{}, in subdirectories) only the key file rule
// and the patterns decide, as in IsNameSelected.
int IsFileSelected(HWND window, std::string_view name);

// Whether the file `name` takes part in Generate, given whether it is
// selected in the main window's Files list: a selected file always does;
// otherwise the key file in its own directory does not; an exclude pattern
// that matches keeps it out; an include pattern that matches lets it in.
// Both lists are read up to their first empty slot.
int IsNameSelected(std::string_view name, bool selectedInFilesList);

}  // namespace brivox
