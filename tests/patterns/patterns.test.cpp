// SPDX-License-Identifier: MIT
#include "patterns/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/state.h"

namespace brivox {
namespace {

// The slots of `list` up to its last held pattern; an empty slot shows as "-".
std::vector<std::string> Slots(const PatternList& list) {
    std::vector<std::string> slots;
    for (const auto& slot : list) slots.push_back(slot ? *slot : "-");
    while (!slots.empty() && slots.back() == "-") slots.pop_back();
    return slots;
}

PatternList ListOf(const std::vector<std::string>& slots) {
    PatternList list;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] != "-") list[i] = slots[i];
    }
    return list;
}

class PatternsTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        IncludeList().fill(std::nullopt);
        ExcludeList().fill(std::nullopt);
        shell = ShellState{};
    }

    // The preparation at Generate, with the plain names of the two fields
    // collected instead of selected in a Files list.
    void Prepare(std::string_view include, std::string_view exclude) {
        PatternFields fields = PreparePatternFields(
            include, exclude, [&](const std::string& name) { plainNames.push_back("+" + name); },
            [&](const std::string& name) { plainNames.push_back("-" + name); });
        IncludeList() = fields.include;
        ExcludeList() = fields.exclude;
    }

    std::vector<std::string> plainNames;
};

TEST_F(PatternsTest, NameRule) {
    const struct {
        std::string text;
        int valid;
        int wildcard;
    } cases[] = {
        {"README.TXT", 1, 0},
        {"*", 1, 1},
        {"A*.?", 1, 1},
        {"AB.", 1, 0},
        {"AB.C.D", 1, 0},
        {"VERYLONGNAME.TXT", 1, 0},
        {"A.TEXT", 1, 0},
        {"*.JPEG", 1, 1},
        {"*.TXT,*.DOC", 1, 1},
        {"", 0, 0},
        {".TXT", 0, 0},
        {".*", 0, 0},
        {"A/B*", 0, 0},
        {std::string(254, 'A') + "*", 1, 1},
        {std::string(255, 'A') + "*", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidName(c.text), c.valid) << c.text;
        EXPECT_EQ(HasWildcard(c.text), c.wildcard) << c.text;
    }
}

TEST_F(PatternsTest, ComparePatternsTellsWhichCovers) {
    const struct {
        std::string_view a, b;
        int expected;
    } cases[] = {
        {"*.TXT", "A*.TXT", 1},
        {"A*.TXT", "*.TXT", 2},
        {"*.*", "*.TXT", 1},
        {"*.TXT", "*.DOC", 0},
        {"A?", "A*", 1},  // approximate: the '?' stands for the '*'
        {"A*", "A?", 1},
        {"A*", "A?.*", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ComparePatterns(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// The Include and Exclude fields as the main window prepares them at
// Generate, and the decision for files found in a subdirectory (not in the
// Files list).
TEST_F(PatternsTest, FieldsToListsAndDecisions) {
    std::string twentyOne;
    std::vector<std::string> firstTwenty;
    for (int i = 1; i <= 21; ++i) {
        std::string p = "F" + std::to_string(100 + i) + "*";
        twentyOne += p + " ";
        if (i <= 20) firstTwenty.push_back(p);
    }
    const struct {
        std::string include, exclude;
        std::vector<std::string> includeSlots, excludeSlots, plainNames;
        std::vector<std::pair<std::string, int>> decisions;
    } cases[] = {
        {"*.TXT A*.TXT", "", {"*.TXT"}, {}, {}, {{"ABC.TXT", 1}, {"B.TXT", 1}, {"B.DOC", 0}}},
        {"A*.TXT *.TXT", "", {"*.TXT"}, {}, {}, {{"ABC.TXT", 1}}},
        {"A? A*", "", {"A?"}, {}, {}, {{"AB", 1}, {"ABC", 0}}},
        {"*.*", "*.EXE", {"*.*"}, {"*.EXE"}, {}, {{"X.EXE", 0}, {"x.exe", 0}, {"X.TXT", 1}, {"README", 1}}},
        {"*.TXT", "*.*", {}, {"*.*"}, {}, {{"A.TXT", 0}}},
        {"*.TXT", "A*.TXT", {"*.TXT"}, {"A*.TXT"}, {}, {{"ABC.TXT", 0}, {"B.TXT", 1}}},
        // Lower case becomes capitals; matching still folds names on disk.
        {"*.txt", "", {"*.TXT"}, {}, {}, {{"notes.txt", 1}, {"NOTES.TXT", 1}}},
        // Blanks and tabs separate, in runs; nothing else does. A comma is
        // part of a name, so '*.TXT,*.DOC' is one pattern that matches
        // neither A.TXT nor B.DOC. '.TXT' breaks the name rule.
        {"\t *.TXT \t\t A?  ", "", {"*.TXT", "A?"}, {}, {}, {{"AB", 1}}},
        {"*.TXT,*.DOC .TXT", "", {"*.TXT,*.DOC"}, {}, {}, {{"A.TXT", 0}, {"B.DOC", 0}, {"A.TXT,B.DOC", 1}}},
        // Plain names select (+) or deselect (-) in the Files list and never
        // enter a list, so they select nothing in subdirectories.
        {"readme.txt VERYLONGNAME.TXT", "A.TEXT", {}, {}, {"+README.TXT", "+VERYLONGNAME.TXT", "-A.TEXT"},
         {{"README.TXT", 0}}},
        // Twenty patterns of which none covers another fill the list; the
        // twenty-first is dropped.
        {twentyOne, "", firstTwenty, {}, {}, {{"F120", 1}, {"F121", 0}}},
        // A pattern that covers held ones takes the lowest slot it emptied.
        {twentyOne + "F1*", "", {"F1*"}, {}, {}, {{"F121", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("include '" + c.include + "' exclude '" + c.exclude + "'");
        plainNames.clear();
        Prepare(c.include, c.exclude);
        EXPECT_EQ(Slots(IncludeList()), c.includeSlots);
        EXPECT_EQ(Slots(ExcludeList()), c.excludeSlots);
        EXPECT_EQ(plainNames, c.plainNames);
        EXPECT_EQ(IsPatternListEmpty(IncludeList()), c.includeSlots.empty());
        for (const auto& [name, expected] : c.decisions) EXPECT_EQ(IsNameSelected(name, false), expected) << name;
    }
}

TEST_F(PatternsTest, AddPatternAndCompactOnPreparedSlots) {
    const struct {
        std::vector<std::string> before;
        std::string add;  // empty: compact instead
        std::vector<std::string> after;
    } cases[] = {
        // A covered pattern before the one that covers the new pattern is
        // removed all the same; the new pattern is dropped.
        {{"A?.X", "*.*"}, "A?.*", {"-", "*.*"}},
        // The new pattern takes the first slot that was empty.
        {{"A?", "-", "B?"}, "C?", {"A?", "C?", "B?"}},
        // Holes are filled from the end of the table.
        {{"A?", "-", "B?", "-", "C?"}, "", {"A?", "C?", "B?"}},
        {{"-", "-", "A?"}, "", {"A?"}},
    };
    for (const auto& c : cases) {
        PatternList list = ListOf(c.before);
        if (c.add.empty()) {
            CompactPatterns(list);
        } else {
            AddPattern(list, c.add);
        }
        EXPECT_EQ(Slots(list), c.after) << c.add;
    }
    PatternList full;
    full.fill("Z?");
    CompactPatterns(full);
    EXPECT_EQ(Slots(full), std::vector<std::string>(kPatternSlots, "Z?"));
}

// The Files list selection against the patterns, and entries found by the
// start of their names as the main window finds them.
TEST_F(PatternsTest, SelectionAndFilesList) {
    const struct {
        std::string include, exclude, name;
        bool selected;
        int expected;
    } cases[] = {
        // A selected file takes part despite an exclude pattern.
        {"", "*.*", "A.TXT", true, 1},
        {"*.*", "*.*", "A.TXT", false, 0},
        {"*.*", "", "KEYS.KEY", false, 1},
        {"", "", "KEYS.KEY", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Prepare(c.include, c.exclude);
        EXPECT_EQ(IsNameSelected(c.name, c.selected), c.expected);
    }
    FilesList list = {{"b.txt"}, {"A.TXT"}, {"a.txt"}, {"ab.c"}};
    SortFilesList(list);
    std::vector<std::string> order;
    for (const ListedFile& entry : list) order.push_back(entry.name);
    EXPECT_EQ(order, (std::vector<std::string>{"A.TXT", "a.txt", "ab.c", "b.txt"}));
    SelectListName(list, "A", 1);   // the first entry that begins with it, case folded
    SelectListName(list, "AB", 1);
    SelectListName(list, "Q", 1);   // none: nothing happens
    EXPECT_TRUE(list[0].selected);
    EXPECT_FALSE(list[1].selected);
    EXPECT_TRUE(list[2].selected);
    EXPECT_FALSE(list[3].selected);
    EXPECT_EQ(FindListedFile(list, "a", 0), 1);
    EXPECT_EQ(FindListedFile(list, "zz"), -1);
}

}  // namespace
}  // namespace brivox
