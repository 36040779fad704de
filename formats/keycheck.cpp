// Key file header test; see keycheck.h.
#include "formats/keycheck.h"

#include <filesystem>

#include "formats/keyfile.h"
#include "shell/state.h"

namespace brivox {
namespace {

// Creates the key file holding only the header, and closes it. Failing to
// create it refuses without a word; failing to write the header is an error
// the user must see, because the file is left without its header.
HeaderTest CreateWithHeader(HWND owner) {
    NewKeyFile key = CreateKeyFile(shell.keyPath);
    if (key.file == HFILE_ERROR) {
        if (!key.writeFailed) return HeaderTest::Refused;
        MessageBox(owner, kKeyFileWriteError, "Error", MB_OK);
        return HeaderTest::WriteFailed;
    }
    _lclose(key.file);
    return HeaderTest::Passed;
}

// Something is at the path, though it could not be opened for reading.
bool SomethingExistsAt(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

HeaderTest RefuseUnreadable(HWND owner) {
    MessageBox(owner, kKeyFileReadError, "Error", MB_OK);
    return HeaderTest::Refused;
}

}  // namespace

HeaderTest TestKeyFileHeader(HWND owner, bool forGenerate) {
    if (!shell.useKeyFile) return HeaderTest::Refused;
    switch (ReadKeyFileHeader(shell.keyPath)) {
    case HeaderRead::Matches:
        return HeaderTest::Passed;
    case HeaderRead::CannotOpen:
        // A missing key file is created for Generate. One that exists but
        // cannot be read may still be a key file: it is never emptied unasked.
        if (SomethingExistsAt(shell.keyPath)) return RefuseUnreadable(owner);
        return forGenerate ? CreateWithHeader(owner) : HeaderTest::Refused;
    case HeaderRead::CannotRead:
        return RefuseUnreadable(owner);
    case HeaderRead::Differs:
        break;
    }
    if (!forGenerate) {
        MessageBox(owner, kNotKeyFile, "Verify Error", MB_OK);
        return HeaderTest::Refused;
    }
    if (MessageBox(owner, kNotKeyFileOverwrite, "Message", MB_YESNO) != IDYES) return HeaderTest::Refused;
    return CreateWithHeader(owner);
}

bool CheckKeyFileHeader(HWND owner, bool forGenerate) {
    return TestKeyFileHeader(owner, forGenerate) == HeaderTest::Passed;
}

}  // namespace brivox
