// SPDX-License-Identifier: MIT
// How brivox-cli prints a name: bytes that a terminal would act on, and
// bytes that are not UTF-8, become visible escapes; valid UTF-8 stays.
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace brivox::cli {
namespace {

TEST(CliPrintable, ControlBytesBackslashesAndInvalidUtf8AreEscaped) {
    struct Case {
        std::string name, printed;
        bool escaped;
    };
    const Case cases[] = {
        {"", "", false},
        {"plain name.txt", "plain name.txt", false},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt", false},              // é
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", false},  // two CJK characters
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", false},            // U+1F600, four bytes
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp", false},                    // U+00A0, just past the C1 controls
        {"a\nb", "a\\nb", true},
        {"back\\slash", "back\\\\slash", true},
        {"\x1B[31mred", "\\x1B[31mred", true},
        {"bell\a", "bell\\x07", true},
        {"cr\rtab\t", "cr\\x0Dtab\\x09", true},
        {"del\x7F", "del\\x7F", true},
        {"csi\xC2\x9B", "csi\\xC2\\x9B", true},              // U+009B, a C1 control
        {"c1\xC2\x80", "c1\\xC2\\x80", true},                 // U+0080, the first C1 control
        {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9", true},      // é in Latin-1
        {"\xFF\xFE", "\\xFF\\xFE", true},
        {"cut\xC3", "cut\\xC3", true},                         // a sequence cut short at the end
        {"cut\xE2\x82" "A", "cut\\xE2\\x82A", true},           // cut short before an ASCII byte
        {"\x80lead", "\\x80lead", true},                       // a stray continuation byte
        {"\xC0\xAF", "\\xC0\\xAF", true},                      // an overlong '/'
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", true},             // overlong in three bytes
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", true},             // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", true},    // past U+10FFFF
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80", true},
        {std::string("nul\0x", 5), "nul\\x00x", true},
        {"mixed\\\n\x1B\xC3\xA9", "mixed\\\\\\n\\x1B\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const PrintableText printable = EscapeForTerminal(c.name);
        EXPECT_EQ(printable.text, c.printed);
        EXPECT_EQ(printable.escaped, c.escaped);
        EXPECT_EQ(MarkedName(c.name), c.escaped ? "\\" + c.printed : c.printed);
    }
}

}  // namespace
}  // namespace brivox::cli
