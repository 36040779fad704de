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
    // A file that exists but cannot be opened may still be a key file: it is
    // reported, never replaced.
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(keyPath, ec));
    return exists ? HeaderCheck::Unreadable : HeaderCheck::Missing;
}

}  // namespace brivox::core_detail
