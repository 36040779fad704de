// SPDX-License-Identifier: MIT
#include "engine/methods.h"

namespace brivox {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// An empty prefix matches every name, so FindMethodByPrefix returns 0 for empty text.
bool BeginsWithFolded(std::string_view name, std::string_view prefix) {
    // Keeps name[i] in range below, since string_view indexing does no bounds check.
    if (prefix.size() > name.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAscii(name[i]) != FoldAscii(prefix[i])) return false;
    return true;
}

bool InList(int index) { return index >= 0 && index < kAllMethodCount; }

}  // namespace

std::string_view MethodName(int index) {
    if (!InList(index)) index = 0;
    // The two tables act as one list: index 21 is the last entry of methodNames, and 22 becomes
    // standardNames[0].
    return index < kMethodCount ? methodNames[static_cast<std::size_t>(index)]
                                : standardNames[static_cast<std::size_t>(index - kMethodCount)];
}

std::uint16_t MethodKind(int index) {
    if (!InList(index)) index = 0;
    return index < kMethodCount ? methodKinds[static_cast<std::size_t>(index)]
                                : standardKinds[static_cast<std::size_t>(index - kMethodCount)];
}

std::string_view MethodNote(int index) {
    const std::string_view name = InList(index) ? MethodName(index) : std::string_view{};
    // Names are compared whole, so index 27, "MD5 (RFC 1321)", gets no note.
    if (name == "MD5") return "(variant, not RFC 1321)";
    if (name == "CRC-32" || name == "ETHERNET") return "(not the zlib CRC; PK-Zip is)";
    return {};
}

int FindMethodByPrefix(std::string_view text) {
    // The first match wins: "crc" gives 3 (CRC-16) and "md" gives 14 (MD4).
    for (int i = 0; i < kMethodCount; ++i)
        if (BeginsWithFolded(methodNames[i], text)) return i;
    for (int i = 0; i < kStandardCount; ++i) {
        const std::string_view name = standardNames[static_cast<std::size_t>(i)];
        // Equal sizes turn the prefix test into a whole-name test: "sha-1" gives 22, but "sha-"
        // gives -1.
        if (name.size() == text.size() && BeginsWithFolded(name, text)) return kMethodCount + i;
    }
    return -1;
}

}  // namespace brivox
