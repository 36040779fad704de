// SPDX-License-Identifier: MIT
// Escaping of printed names; see printable.h.
#include "cli/printable.h"

namespace brivox::cli {
namespace {

// Turns arbitrary bytes into text that a terminal shows without acting on it. Utf8SequenceLength
// measures the character at an offset, EscapeForTerminal walks the text by that measure and
// rewrites what may not pass, and MarkedName puts a backslash before a text that was changed.
// EscapeLinesForTerminal splits a report into fields and sends each through MarkedName, so its
// separators stay raw. Bytes are compared as unsigned char, because plain char may be signed.
unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

}  // namespace

// `at` must be below text.size(), as the lead byte is read unchecked.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the later bytes are read: E2 82 at the end of the text needs 3 bytes, has
    // 2, and gives 0.
    if (at + length > text.size()) return 0;
    if (ByteAt(text, at + 1) < low || ByteAt(text, at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((ByteAt(text, at + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

namespace {

// C0 controls, DEL, and the C1 controls (U+0080 to U+009F, "\xC2\x80" to
// "\xC2\x9F"), which some terminals act on as well.
bool IsControl(std::string_view character) {
    const unsigned char first = ByteAt(character, 0);
    if (character.size() == 1) return first < 0x20 || first == 0x7F;
    // The piece is already valid UTF-8, so the second byte is at least 80: C2 85 is a control, C2
    // A0 is not.
    return character.size() == 2 && first == 0xC2 && ByteAt(character, 1) <= 0x9F;
}

void AppendHexEscapes(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
}

}  // namespace

PrintableText EscapeForTerminal(std::string_view text) {
    PrintableText printable;
    printable.text.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        // An invalid byte is taken alone and decoding resumes right behind it: E2 followed by "A"
        // gives \xE2 and a plain A. The piece is never empty, so the loop always advances.
        const std::string_view piece = text.substr(at, length == 0 ? 1 : length);
        at += piece.size();
        // A backslash is escaped too, or a name holding a real backslash and "n" would print like
        // one holding a newline.
        const bool plain = length != 0 && !IsControl(piece) && piece != "\\";
        if (plain) {
            printable.text += piece;
            continue;
        }
        printable.escaped = true;
        if (piece == "\n") {
            printable.text += "\\n";
        } else if (piece == "\\") {
            printable.text += "\\\\";
        } else {
            AppendHexEscapes(printable.text, piece);
        }
    }
    return printable;
}

std::string MarkedName(std::string_view name) {
    PrintableText printable = EscapeForTerminal(name);
    // A newline between a and b gives \a\nb, while a name with nothing to escape comes back as it
    // was.
    return printable.escaped ? "\\" + printable.text : std::move(printable.text);
}

std::string EscapeLinesForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view ending = "\n";
        if (end == std::string_view::npos) {
            end = text.size();
            ending = {};
        }
        std::string_view line = text.substr(start, end - start);
        // CR counts as part of the line end only right before LF; anywhere else it stays in its
        // field and prints as \x0D.
        if (!ending.empty() && line.ends_with('\r')) {
            line.remove_suffix(1);
            ending = "\r\n";
        }
        // Each field is marked on its own: "a", TAB, "c" and BEL print as a, TAB, \c\x07. An empty
        // line is one empty field and adds nothing.
        for (std::size_t field = 0;;) {
            const std::size_t tab = line.find('\t', field);
            shown += MarkedName(line.substr(field, tab == std::string_view::npos ? std::string_view::npos : tab - field));
            if (tab == std::string_view::npos) break;
            shown += '\t';
            field = tab + 1;
        }
        shown += ending;
        // After a last line without LF this passes the size and ends the loop; a final LF adds no
        // empty line.
        start = end + 1;
    }
    return shown;
}

}  // namespace brivox::cli
