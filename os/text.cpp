// SPDX-License-Identifier: MIT
// Text helpers; see text.h.
#include "os/text.h"

#include <algorithm>

namespace brivox {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx. ASCII and lead bytes do not, so the stepping
// loops stop on them.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void AnsiUpper(std::string& text) {
    for (char& c : text) c = AsciiUpper(c);
}

std::size_t AnsiNext(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    // The first step is unconditional, so a loop over AnsiNext makes progress from whatever byte
    // pos is on.
    ++pos;
    while (pos < text.size() && IsContinuation(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

std::size_t AnsiPrev(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    pos = std::min(pos, text.size());
    --pos;
    while (pos > 0 && IsContinuation(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

int lstrcmpi(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, bytes from 0x80 up sort after ASCII even where plain char is
        // signed.
        auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lstrcmpi(text.substr(0, prefix.size()), prefix) == 0;
}

std::string_view CutToBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[n] is the first byte left out, in range because the text is longer than maxBytes. For
    // the bytes 61 C3 A9 and maxBytes 2, text[2] is a continuation byte, so n drops to 1.
    std::size_t n = maxBytes;
    while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
    return text.substr(0, n);
}

}  // namespace brivox
