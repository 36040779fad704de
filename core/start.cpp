// SPDX-License-Identifier: MIT
// The key file header test that both passes run before they touch the key
// file, and the creation of a key file that holds only the header.
#include <filesystem>

#include "core/internal.h"
#include "formats/keyfile.h"

namespace brivox::core_detail {

HeaderCheck CheckKeyFileHeader(const std::string& keyPath) {
    switch (ReadKeyFileHeader(keyPath)) {
        case HeaderRead::Matches: return HeaderCheck::Passed;
        case HeaderRead::Differs: return HeaderCheck::NotKeyFile;
        case HeaderRead::CannotRead: return HeaderCheck::Unreadable;
        case HeaderRead::CannotOpen: break;
    }
    // A file that exists but cannot be opened may still be a key file, and
    // so may one in a directory that cannot be searched: it is reported,
    // never replaced.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(keyPath, ec);
    if (ec && status.type() != std::filesystem::file_type::not_found) return HeaderCheck::Unreadable;
    return std::filesystem::exists(status) ? HeaderCheck::Unreadable : HeaderCheck::Missing;
}

}  // namespace brivox::core_detail
