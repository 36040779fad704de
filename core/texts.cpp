// SPDX-License-Identifier: MIT
// The words for a file's problem; see core.h.
#include "core/core.h"
#include "formats/errorsfile.h"
#include "formats/keyfile.h"
#include "os/files.h"

namespace brivox {

std::string_view ProblemText(FileProblem problem) {
    switch (problem) {
        case FileProblem::None: return {};
        case FileProblem::NotFound: return kReasonNotFound;
        case FileProblem::ReadFailed: return "Can't read file";
        case FileProblem::Mismatch: return kReasonMismatch;
        case FileProblem::NoChecksum: return "No checksum";
        case FileProblem::LineTooLong: return kReasonNotFound;
        case FileProblem::DamagedLine: return "Damaged line";
        case FileProblem::PathTooLong: return "Path too long";
        case FileProblem::UnusableName: return "Name holds a control character";
        case FileProblem::NotListable: return "Can't list directory";
        case FileProblem::PseudoFileSystem: return kReasonPseudoFileSystem;
        case FileProblem::NotRegularFile: return kReasonNotRegularFile;
        case FileProblem::NewFile: return "New file";
        case FileProblem::NoPermission: return "Can't read file";
        case FileProblem::UnknownMethod: return "Unknown method";
        case FileProblem::Moved: return "Moved to";
    }
    return {};
}

std::string_view OutcomeText(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Finished:
        case OutcomeKind::Stopped:
        case OutcomeKind::Failed: return {};
        case OutcomeKind::NothingChosen: return "No files chosen.";
        case OutcomeKind::NoKeyFile: return "Key File not found.";
        case OutcomeKind::NotKeyFile: return kNotKeyFile;
        case OutcomeKind::KeyFileUnreadable: return kKeyFileReadError;
        case OutcomeKind::KeyFileNotWritable: return kKeyFileWriteError;
        case OutcomeKind::KeyFileWriteFailed: return "Can't write key file.";
        case OutcomeKind::ErrorsFileNotWritable: return "Can't write the errors file.";
        case OutcomeKind::ErrorsFileIsKeyFile: return "The errors file can't be the Key File.";
        case OutcomeKind::ErrorsFileNotErrorsFile: return kNotErrorsFile;
        case OutcomeKind::NoFilesToVerify: return "No files to verify.";
    }
    return {};
}

std::string_view SuspectText(Suspect suspect) {
    switch (suspect) {
        case Suspect::Corruption: return "content changed, time stamp unchanged: possible corruption";
        case Suspect::Changed: return "changed since the key file";
        case Suspect::None: break;
    }
    return {};
}

}  // namespace brivox
