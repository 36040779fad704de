// SPDX-License-Identifier: MIT
// The choice of files for a generate run; see selection.h.
#include "cli/selection.h"

#include <vector>

#include "os/files.h"
#include "os/match.h"
#include "patterns/patterns.h"

namespace brivox::cli {
namespace {

// The plain files of the request's directory, in Files list order.
void ListFiles(RunRequest& request) {
    FindRecord found;
    for (int more = FindFirst(request.directory + "*.*", 0, found); more == 0; more = FindNext(found))
        request.filesList.push_back(ListedFile{found.name, false});
    SortFilesList(request.filesList);
}

bool AnyPatternMatches(const PatternList& list, std::string_view name) {
    for (const auto& slot : list) {
        if (!slot) break;
        if (MatchPattern(*slot, name) == 1) return true;
    }
    return false;
}

bool IsChosen(const RunRequest& request, const ListedFile& entry) {
    return IsNameSelected(entry.name, entry.selected, request.include, request.exclude) == 1;
}

std::vector<bool> ChosenEntries(const RunRequest& request) {
    std::vector<bool> chosen(request.filesList.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = IsChosen(request, request.filesList[i]);
    return chosen;
}

// A deselected entry is still chosen by an include pattern that matches it,
// so each entry that -x names also goes into the exclude patterns under its
// own name. Such a pattern also matches a sibling whose name differs only in
// letter case, or one that a '*' or '?' held in the name matches: siblings
// that were chosen are selected back, so that only the named files are left
// out of the top directory. (Below it, where only patterns decide, files of
// the same name are left out too.)
Status LeaveOut(RunRequest& request, const std::vector<std::size_t>& named) {
    if (named.empty()) return Ok();
    const std::vector<bool> chosenBefore = ChosenEntries(request);
    std::vector<bool> leftOut(request.filesList.size());
    for (std::size_t index : named) {
        const std::string& name = request.filesList[index].name;
        AddPattern(request.exclude, name);
        CompactPatterns(request.exclude);
        if (!AnyPatternMatches(request.exclude, name))
            return Error{"too many exclude patterns and names (at most " + std::to_string(kPatternSlots) + ")"};
        leftOut[index] = true;
    }
    for (std::size_t i = 0; i < request.filesList.size(); ++i) {
        ListedFile& entry = request.filesList[i];
        if (chosenBefore[i] && !leftOut[i] && !IsChosen(request, entry)) entry.selected = true;
    }
    return Ok();
}

}  // namespace

Status ChooseFiles(RunRequest& request, std::string_view include, std::string_view exclude) {
    ListFiles(request);
    std::vector<std::size_t> named;
    PatternFields fields = PreparePatternFields(
        include, exclude, [&](const std::string& name) { SelectListName(request.filesList, name, 1); },
        [&](const std::string& name) {
            const int index = FindListedFile(request.filesList, name);
            if (index < 0) return;
            request.filesList[static_cast<std::size_t>(index)].selected = false;
            named.push_back(static_cast<std::size_t>(index));
        });
    request.include = std::move(fields.include);
    request.exclude = std::move(fields.exclude);
    return LeaveOut(request, named);
}

}  // namespace brivox::cli
