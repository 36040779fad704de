// SPDX-License-Identifier: MIT
// Fuzz target: include and exclude fields turned into pattern lists, and
// names matched against them. Whatever the text, "*.*" matches every valid
// name, a plain name matches itself in any ASCII case, and a name that an
// exclude pattern matches never takes part.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "os/match.h"
#include "patterns/patterns.h"

namespace brivox::fuzz {
namespace {

bool HasWildcardByte(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void CheckPlainName(std::string_view name) {
    Check(MatchPattern(name, name) == 1, "a plain name matches itself");
    Check(MatchPattern(name, Lower(std::string(name))) == 1, "a plain name matches itself in lower case");
}

bool AnyMatches(const PatternList& list, std::string_view name) {
    for (const auto& slot : list) {
        if (slot && MatchPattern(*slot, name) == 1) return true;
    }
    return false;
}

}  // namespace
}  // namespace brivox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brivox;
    using namespace brivox::fuzz;
    FuzzedDataProvider input(data, size);
    const std::string includeText = input.ConsumeRandomLengthString(200);
    const std::string excludeText = input.ConsumeRandomLengthString(200);
    const std::string name = input.ConsumeRemainingBytesAsString();

    std::vector<std::string> plainNames;
    auto collect = [&plainNames](const std::string& plain) { plainNames.push_back(plain); };
    const PatternFields fields = PreparePatternFields(includeText, excludeText, collect, collect);
    IncludeList() = fields.include;
    ExcludeList() = fields.exclude;
    for (const std::string& plain : plainNames) CheckPlainName(plain);

    if (IsValidName(name) == 1) {
        Check(MatchPattern("*.*", name) == 1, "*.* matches every valid name");
        if (!HasWildcardByte(name)) CheckPlainName(name);
    }
    for (const PatternList* list : {&IncludeList(), &ExcludeList()}) {
        for (const auto& slot : *list) {
            if (slot) (void)ComparePatterns(*slot, name);
        }
    }
    if (AnyMatches(ExcludeList(), name)) Check(IsNameSelected(name, false) == 0, "an excluded name stays out");
    return 0;
}
