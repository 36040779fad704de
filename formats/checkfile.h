// SPDX-License-Identifier: MIT
// Check files of the common command-line checksum tools, read and written
// beside the key file. Every line ends in LF (a CR before it is dropped on
// reading):
//
//   GNU    0123abcd...  name          a text line ("  ") or a binary one (" *")
//          \0123abcd...  a\nb          a name holding LF, CR or '\' is escaped
//                                      and its line begins with a backslash
//   BSD    SHA256 (name) = 0123abcd...  the algorithm's tag in front, escaped
//                                      as GNU lines are
//   SFV    name 1A2B3C4D               the name, a blank and the CRC-32;
//          ; comment                   lines beginning with ';' are comments
//
// The format of a file is told by its first line that is not empty and not a
// comment. The algorithm of a BSD line is its tag, of an SFV line CRC-32, and
// of a GNU line its checksum's width (and, where two algorithms share a width,
// the check file's name: "B3SUMS" or "*.b3" holds BLAKE3, a name with "xxh"
// XXH3-128), unless the caller names the method itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/keyfile.h"
#include "os/result.h"

namespace brivox {

enum class CheckFormat { Brivox, Gnu, Bsd, Sfv };

// "brivox", "gnu", "bsd" or "sfv", letter case ignored.
std::optional<CheckFormat> CheckFormatNamed(std::string_view name);

// ---- Algorithms ---------------------------------------------------------------
// A standard algorithm as the check files name it: the BSD tag that the
// writers use, the width of its checksum in hex digits, and the method that
// computes it (its name in the method list).
struct CheckAlgorithm {
    std::string_view tag;
    std::size_t hexDigits;
    std::string_view methodName;
};

// The algorithm a BSD tag names ("SHA256", "SHA-256" and "sha256" alike);
// nothing for a tag no method computes.
std::optional<CheckAlgorithm> AlgorithmOfTag(std::string_view tag);
// The algorithm that method `methodIndex` computes as the standard tools do;
// nothing when it computes none of theirs.
std::optional<CheckAlgorithm> AlgorithmOfMethod(int methodIndex);
// The method index of an algorithm; -1 when this build has no such method.
int MethodOfAlgorithm(const CheckAlgorithm& algorithm);
// The algorithm of a GNU line whose checksum is `hexDigits` wide, in a check
// file named `fileName` (see above); nothing for a width none has.
std::optional<CheckAlgorithm> AlgorithmOfWidth(std::size_t hexDigits, std::string_view fileName);

// ---- Reading ------------------------------------------------------------------
// One line of a check file that names a file.
struct CheckEntry {
    std::string name;      // as the file is named, escapes undone
    std::string checksum;  // the hex digits as written
    std::string tag;       // BSD: the line's tag
    std::size_t lineNumber = 0;  // the first line being 1
    // Why the line could not be read ("not a GNU check line"); empty when it
    // could. Such a line names no file: it fails by its number.
    std::string problem;
};

struct CheckFile {
    CheckFormat format = CheckFormat::Gnu;
    std::vector<CheckEntry> entries;  // in file order, comments and empty lines left out
};

// The format of `content`, told by its first line that is not empty or a
// comment; nothing when that line belongs to none of the formats.
std::optional<CheckFormat> DetectCheckFormat(std::string_view content);

// The lines of `content` in the format it is detected to have. The error
// says why it is no check file, with the number of the line that shows it.
// A later line that is not of that format is kept as an entry with its
// problem, so that it fails visibly.
Result<CheckFile> ParseCheckFile(std::string_view content);

// Whether the file at `path` can be read and is a check file.
bool IsCheckFile(const std::string& path);

// Reads a check file as KeyFileReader reads a key file: first an empty
// directory line (where a key file has the header's empty line), then a
// method line whenever the algorithm changes, a directory line whenever the directory
// of the names changes (names resolved against the check file's own
// directory, or taken as they are when they are full paths), and a file
// line per entry. A line that could not be read comes as a damaged file line
// named by its number.
class CheckFileReader {
public:
    // `methodIndex` >= 0 names the method of every line (for GNU files made
    // with an algorithm of a width the reader would take for another).
    static Result<CheckFileReader> Open(const std::string& path, int methodIndex = -1);
    std::optional<KeyLine> Next();
    CheckFormat format() const { return file_.format; }

private:
    CheckFileReader(CheckFile file, std::string directory, std::string fileName, int methodIndex);
    KeyLine MethodLineFor(const CheckEntry& entry) const;
    KeyLine FileLineFor(const CheckEntry& entry) const;
    std::string DirectoryOf(const CheckEntry& entry) const;

    CheckFile file_;
    std::string directory_;  // the check file's directory, ending in '/'
    std::string fileName_;   // the check file's own name, for the width rule
    int methodIndex_;
    bool started_ = false;  // the first, empty directory line was given
    std::size_t next_ = 0;
    std::optional<int> method_;          // the method line last given
    std::optional<std::string> inForce_;  // the directory line last given
};

// ---- Writing ------------------------------------------------------------------
// Whether a line of `format` can carry `name`: SFV has no escapes, so a name
// holding a control byte, beginning with ';' or ending in a blank cannot be
// written there.
bool CheckLineCanCarry(CheckFormat format, std::string_view name);

// Whether a line of `format` can carry checksums of method `methodIndex`:
// SFV only CRC-32, GNU and BSD only the standard algorithms (a checksum of
// another method would be read back, by the other tools too, as the
// standard algorithm of its width).
bool CheckFormatCarries(CheckFormat format, int methodIndex);

// Why a check file of `format` cannot carry a method's checksums.
std::string_view CheckFormatCannotCarry(CheckFormat format);

// The method a check file of `format` is written with when none is named:
// SHA-256 where this build has it, else CRC-32 (method PK-Zip).
int DefaultCheckMethod(CheckFormat format);

// One whole line, LF included, checksum in lower case (SFV: upper case):
// the name escaped where the format escapes it.
std::string CheckLine(CheckFormat format, std::string_view tag, std::string_view name, std::string_view checksum);

}  // namespace brivox
