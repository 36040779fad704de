// SPDX-License-Identifier: MIT
// JSON Lines; see json.h.
#include "cli/json.h"

#include "cli/printable.h"

namespace brivox::cli {
namespace {

// Builds a JSON object as growing text: each field method has Key write the separator and the
// name, appends its value and returns the object so that calls can be chained. The text stays
// without its closing brace until Line adds it to a copy. Names and string values alike go through
// JsonString, which shares its UTF-8 test with IsValidUtf8. Repeated field names are not detected.
constexpr char kHexDigits[] = "0123456789abcdef";

void AppendControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    out += "\\u00";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xFF would otherwise shift to a negative index.
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            out += "\\ufffd";
            // Only one byte is skipped, so a valid character right behind a bad byte is kept. A
            // sequence cut short, "\xE2\x82", gives two replacement characters.
            ++at;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendControl(out, byte);
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    out += '"';
    return out;
}

JsonObject& JsonObject::Key(std::string_view name) {
    // The text starts as the opening brace alone, so size 1 means that no field precedes this one.
    if (text_.size() > 1) text_ += ',';
    text_ += JsonString(name);
    text_ += ':';
    return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
    Key(name).text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::TextOrNull(std::string_view name, std::string_view value) {
    if (value.empty()) {
        Key(name).text_ += "null";
        return *this;
    }
    return Text(name, value);
}

JsonObject& JsonObject::Name(std::string_view name, std::string_view bytes) {
    Text(name, bytes);
    if (!IsValidUtf8(bytes)) Text(std::string(name) + "_hex", Hex(bytes));
    return *this;
}

JsonObject& JsonObject::Number(std::string_view name, std::uint64_t value) {
    Key(name).text_ += std::to_string(value);
    return *this;
}

}  // namespace brivox::cli
