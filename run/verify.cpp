// The Verify pass: reads a key file from top to bottom, recomputes the
// checksum of every file it lists under the method it names, shows every
// result, and writes and pauses at every failure.
#include <optional>
#include <string>

#include "engine/checksum.h"
#include "engine/methods.h"
#include "engine/reader.h"
#include "formats/errorsfile.h"
#include "formats/keyfile.h"
#include "resources/resources.h"
#include "run/passes.h"
#include "shell/state.h"

namespace brivox {
namespace {

constexpr std::string_view kReasonReadFailed = "Can't read file";

// One Verify run's state.
struct VerifyRun {
    unsigned errors = 0;
    HFILE errorsFile = HFILE_ERROR;
    CHECKSUMSTATE state;
    Piece piece{};
};

// A method line: the method box names the method, as the user sees it; an
// unknown name leaves the method in force. The box's selection never moves.
void ApplyMethodLine(HWND mainWindow, const KeyLine& line) {
    if (!line.hasName || line.name.empty()) return;
    LRESULT index = SendDlgItemMessage(mainWindow, IDC_METHOD, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                       TextArg(line.name.c_str()));
    if (index >= 0 && index < kMethodCount) SelectMethod(methodKinds[static_cast<std::size_t>(index)]);
}

void ApplyDirectoryLine(HWND progress, VerifyRun& run, const KeyLine& line) {
    SendMessage(progress, GVM_DIRECTORY, 0, TextArg(line.directory.c_str()));
    WriteErrorsDirectory(run.errorsFile, line.directory);
}

// The result for one file line's file: recomputed and compared, or why not.
// Nothing when the run was stopped while the file was read.
std::optional<VerifyResult> CheckFile(HWND progress, VerifyRun& run, const KeyLine& line) {
    HFILE file = OpenForChecksum(line.path);
    bool whole = false;
    if (file != HFILE_ERROR) {
        whole = ChecksumPieces(file, progress, run.state, run.piece);
        _lclose(file);
    }
    if (runState == RUN_STOPPED) return std::nullopt;
    if (file == HFILE_ERROR) return VERIFY_NOT_FOUND;
    if (!whole) return VERIFY_READ_FAILED;
    return ChecksumMatches(line.checksum, ChecksumTextOf(run.state)) ? VERIFY_PASSED : VERIFY_MISMATCH;
}

// A file line: counted and named as soon as it has a name; checked when it
// also has a stored checksum. A line cut for length, or naming a path too
// long for the platform, fails visibly rather than being passed over.
void VerifyFileLine(HWND progress, VerifyRun& run, const KeyLine& line) {
    if (!line.hasName) return;
    SendMessage(progress, GVM_FILE, 0, TextArg(line.name.c_str()));
    std::optional<VerifyResult> result;
    if (line.tooLong) {
        result = VERIFY_NOT_FOUND;
    } else if (line.hasChecksum) {
        result = CheckFile(progress, run, line);
    }
    if (!result) return;
    if (*result != VERIFY_PASSED) ++run.errors;
    ReportVerifyResult(progress, *result, line.name, run.errorsFile);
}

// The closing message. A key file that could not be read to its end is
// reported as such, never as verified.
void ShowSummary(HWND progress, unsigned errors, bool keyFileRead) {
    if (!keyFileRead) MessageBox(progress, kKeyFileReadError, "Error", MB_OK | MB_ICONSTOP);
    if (runState != RUN_STOPPED && errors == 0 && keyFileRead) {
        MessageBox(progress, "All files verified OK.", "Message", MB_OK);
    } else if (errors > 0) {
        MessageBox(progress, std::to_string(errors) + " error(s) detected.", "Warning", MB_OK);
    }
}

}  // namespace

void VerifyKeyFile(HWND mainWindow, HWND progress) {
    VerifyRun run;
    Result<KeyFileReader> reader = KeyFileReader::Open(shell.keyPath, shell.curDir);
    if (!reader) return;
    run.errorsFile = CreateErrorsFile();
    if (!reader->SkipTitleLine()) {
        if (reader->failed()) ShowSummary(progress, 0, false);
    } else {
        EnableWindow(GetDlgItem(progress, IDC_NEXT), 1);
        EnableWindow(GetDlgItem(progress, IDC_FINISH), 1);
        ShowWindow(progress, SW_SHOW);
        UpdateWindow(progress);
        SelectMethod(KIND_CRC16);
        while (runState != RUN_STOPPED) {
            std::optional<KeyLine> line = reader->Next();
            if (!line) break;
            switch (line->kind) {
            case KeyLine::File: VerifyFileLine(progress, run, *line); break;
            case KeyLine::Method: ApplyMethodLine(mainWindow, *line); break;
            case KeyLine::Directory: ApplyDirectoryLine(progress, run, *line); break;
            }
        }
        ShowSummary(progress, run.errors, !reader->failed());
    }
    if (run.errorsFile != HFILE_ERROR) _lclose(run.errorsFile);
}

void ReportVerifyResult(HWND progress, VerifyResult result, std::string_view name, HFILE errorsFile) {
    if (result == VERIFY_PASSED) {
        SetDlgItemText(progress, IDC_RESULT, "Passed");
        return;
    }
    std::string_view reason = result == VERIFY_MISMATCH    ? kReasonMismatch
                              : result == VERIFY_READ_FAILED ? kReasonReadFailed
                                                             : kReasonNotFound;
    SetDlgItemText(progress, IDC_RESULT, reason);
    WriteFailureLine(errorsFile, name, reason);
    PauseWhileGoing(progress);
    if (runState == RUN_NEXT) {
        runState = RUN_GOING;
    } else if (runState == RUN_FINISH) {
        EnableWindow(GetDlgItem(progress, IDC_NEXT), 0);
        EnableWindow(GetDlgItem(progress, IDC_FINISH), 0);
        runState = RUN_NOPAUSE;
    }
}

}  // namespace brivox
