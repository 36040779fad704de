// The key file header test that Generate and Verify run before they touch
// the key file at shell.keyPath. Its questions go through the window layer.
#pragma once

#include "window/window.h"

namespace brivox {

enum class HeaderTest {
    Passed,       // the key file begins with the header, or was just created with it
    Refused,      // Use Key File off, no key file for Verify, not a key file, or No
    WriteFailed,  // the key file was created but the header could not be written
};

// With Use Key File on: a key file passes; a file that cannot be opened is
// created with the header for Generate; any other file asks, for Generate,
// "Not a Brivox Key File.  Overwrite?" (Yes replaces it by the bare header at
// once), and tells Verify "Not a Brivox Key File.". A missing key file
// refuses Verify without a message. A file that exists but cannot be read is
// never replaced: it is refused with "Cannot read the Key File.". The owner
// window owns the message boxes. The file is left closed.
HeaderTest TestKeyFileHeader(HWND owner, bool forGenerate);

// True when TestKeyFileHeader passed.
bool CheckKeyFileHeader(HWND owner, bool forGenerate);

}  // namespace brivox
