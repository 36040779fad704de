// SPDX-License-Identifier: MIT
// Names as brivox-cli prints them. A file name or a key file line may hold
// bytes that a terminal acts on (ESC starts a control sequence, CR returns
// the cursor, BEL rings) or bytes that are not UTF-8; none of them reaches
// the terminal raw. Private to cli/.
#pragma once

#include <string>
#include <string_view>

namespace brivox::cli {

struct PrintableText {
    std::string text;
    bool escaped = false;  // some byte was written as an escape
};

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the
// byte there starts none (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// `text` with a newline written as \n, a backslash as \\, and every other
// control byte (C0, DEL, and the C1 controls U+0080 to U+009F) and every
// byte that is not part of valid UTF-8 as \xHH, in upper-case hexadecimal.
// Valid UTF-8 otherwise passes unchanged.
PrintableText EscapeForTerminal(std::string_view text);

// Lines of a report for a terminal: the line ends (LF, or CR LF) and the
// TABs between fields kept, and each field that holds a byte to escape
// printed as MarkedName prints a name.
std::string EscapeLinesForTerminal(std::string_view text);

// A name inside a message: escaped, and then preceded by one backslash that
// tells the reader the escapes in it are to be undone, as the checksum tools
// mark such names.
std::string MarkedName(std::string_view name);

}  // namespace brivox::cli
