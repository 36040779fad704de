// SPDX-License-Identifier: MIT
// Text helpers with the shape the program's code was written for. Text is
// UTF-8 bytes; only ASCII letters are ever case-folded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivox {

// Turns ASCII a-z into A-Z in place; every other byte stays.
void AnsiUpper(std::string& text);
char AsciiUpper(char c);
// Character stepping over UTF-8: the offset of the next character after
// `pos` (at most text.size()), and of the character before `pos` (at least 0).
std::size_t AnsiNext(std::string_view text, std::size_t pos);
std::size_t AnsiPrev(std::string_view text, std::size_t pos);
// Byte-order comparison with ASCII letters folded: <0, 0, >0.
int lstrcmpi(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, ASCII letters folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// The longest head of `text` of at most maxBytes bytes that does not end
// inside a UTF-8 character.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

}  // namespace brivox
