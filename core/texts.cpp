// SPDX-License-Identifier: MIT
// The words for a file's problem; see core.h.
#include <string>
#include <vector>

#include "core/core.h"
#include "formats/errorsfile.h"
#include "formats/keyfile.h"
#include "os/files.h"

namespace brivox {

// The words do not lead back to the problem: NotFound and LineTooLong share one text, as do
// ReadFailed and NoPermission. None gives an empty view, so a caller that needs a word for
// success, as RunState::Verified does with "OK", supplies its own.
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
        case FileProblem::NameNotInFormat: return "SFV cannot hold this name";
        case FileProblem::NotListable: return "Can't list directory";
        case FileProblem::PseudoFileSystem: return kReasonPseudoFileSystem;
        case FileProblem::NotRegularFile: return kReasonNotRegularFile;
        case FileProblem::NewFile: return "New file";
        case FileProblem::NoPermission: return "Can't read file";
        case FileProblem::UnknownMethod: return "Unknown method";
        case FileProblem::Moved: return "Moved to";
    }
    // Reached only by a value that none of the cases names; there is no default case.
    return {};
}

// An empty view means the kind alone has no sentence to show. The one for NothingChosen is also
// the opening that NothingChosenText builds on.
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
        case OutcomeKind::KeyFileBusy: return "Another run is writing the Key File.";
        case OutcomeKind::KeyFileChanged: return "The Key File was changed by another program during the run; it is left as it is.";
    }
    return {};
}

namespace {

// A pattern without a dot or '?' matches only names without a dot: its '*'
// stops at the name's first dot, and nothing in it can stand for that dot.
bool MatchesOnlyDotlessNames(std::string_view pattern) {
    // True for "*" and "README", false for "*.txt" and "a?c". An empty pattern counts as true as
    // well.
    return pattern.find_first_of(".?") == std::string_view::npos;
}

// "\"A\"", "\"A\" and \"B\"", "\"A\", \"B\" and \"C\"".
std::string QuotedList(const std::vector<std::string_view>& patterns) {
    std::string text;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // The separator goes in front of each item but the first. With three patterns, i = 1 gives
        // ", " since 2 is not 3, and i = 2 gives " and " since 3 is the size; with two patterns, i
        // = 1 already gives " and ".
        if (i > 0) text += i + 1 == patterns.size() ? " and " : ", ";
        text += '"';
        text += patterns[i];
        text += '"';
    }
    return text;
}

}  // namespace

// Starts from the general sentence and adds a reason for each group of patterns. With "*" and
// "*.txt" unmatched, the first block explains "*" and the second says that "*.txt" matches no
// file.
std::string NothingChosenText(const RunOutcome& outcome) {
    std::string text(OutcomeText(OutcomeKind::NothingChosen));
    // Where no files were found at all, the patterns are not to blame, so the general sentence
    // stands alone.
    if (!outcome.filesFound) return text;
    // These views point into the strings of outcome.unmatchedPatterns, which must stay unchanged
    // until the text is built.
    std::vector<std::string_view> dotless, others;
    for (const std::string& pattern : outcome.unmatchedPatterns)
        (MatchesOnlyDotlessNames(pattern) ? dotless : others).push_back(pattern);
    // Appended piece by piece: a temporary string behind a literal made
    // GCC 12 at -O3 warn of an overlapping copy.
    if (!dotless.empty()) {
        text += ' ';
        text += QuotedList(dotless);
        text += dotless.size() == 1 ? " matches" : " match";
        text += " only names without a dot; \"*.*\" matches every name.";
    }
    if (!others.empty()) {
        text += ' ';
        text += QuotedList(others);
        text += others.size() == 1 ? " matches" : " match";
        text += " no file.";
    }
    // Files were found and no pattern went unmatched, so the reason left is Exclude. Both lists
    // are empty in this case, so this sentence never follows either of the two above.
    if (outcome.unmatchedPatterns.empty()) text += " Exclude leaves out every file that Include matches.";
    return text;
}

// None gives an empty view, so a file the state can say nothing about gets no added words.
std::string_view SuspectText(Suspect suspect) {
    switch (suspect) {
        case Suspect::Corruption: return "content changed, time stamp unchanged: possible corruption";
        case Suspect::Changed: return "changed since the key file";
        case Suspect::None: break;
    }
    return {};
}

}  // namespace brivox
