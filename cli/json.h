// SPDX-License-Identifier: MIT
// JSON Lines, as --json prints them: one object a line. Strings are UTF-8;
// a control byte is written as its \u escape (or \n, \t, ... where JSON has
// a short one). A file name is a string of bytes that need not be UTF-8:
// each byte that is no part of valid UTF-8 becomes U+FFFD in the string,
// and the object then also carries the name's exact bytes in hexadecimal
// under the field's name with "_hex" appended ("path_hex"), so that a
// reader can still tell such names apart and open the file. Private to cli/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivox::cli {

// `bytes` as a JSON string, quotes included; invalid UTF-8 as U+FFFD.
std::string JsonString(std::string_view bytes);

// Whether `bytes` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

// One object, built field by field in the order given.
class JsonObject {
public:
    JsonObject& Text(std::string_view name, std::string_view value);
    // A text, or null when empty.
    JsonObject& TextOrNull(std::string_view name, std::string_view value);
    // A file name or path: the string, and "<name>_hex" when it is not UTF-8.
    JsonObject& Name(std::string_view name, std::string_view bytes);
    JsonObject& Number(std::string_view name, std::uint64_t value);
    // The object and its line feed.
    std::string Line() const { return text_ + "}\n"; }

private:
    JsonObject& Key(std::string_view name);
    std::string text_ = "{";
};

}  // namespace brivox::cli
