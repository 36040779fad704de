// SPDX-License-Identifier: MIT
#include "engine/methods.h"

namespace brivox {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool BeginsWithFolded(std::string_view name, std::string_view prefix) {
    if (prefix.size() > name.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAscii(name[i]) != FoldAscii(prefix[i])) return false;
    return true;
}

}  // namespace

int FindMethodByPrefix(std::string_view text) {
    for (int i = 0; i < kMethodCount; ++i)
        if (BeginsWithFolded(methodNames[i], text)) return i;
    return -1;
}

}  // namespace brivox
