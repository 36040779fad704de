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
//          SHA256(name)= 0123abcd...   OpenSSL's spelling, read too
//   SFV    name 1A2B3C4D               the name, a blank and the CRC-32;
//          ; comment                   lines beginning with ';' are comments
//                                      (in SFV files only)
//
// Empty lines, the armor of a PGP clearsigned file and, outside SFV files,
// '#' lines are passed over; GNU and BSD lines may be mixed in one file.
// The format of a file is decided from all its lines, never its first (see
// ParseCheckFile). GNU lines may also be "HASH name" or "HASH<TAB>name", as
// the first GNU line of the file says (GnuForm in checkfile.cpp). The
// algorithm of a BSD line is its tag, of an SFV line CRC-32, and of a GNU
// line its checksum's width (and, where two algorithms share a width, the
// check file's name: "B3SUMS" or "*.b3" holds BLAKE3, "B2SUMS" or "*.b2"
// BLAKE2b, a name with "xxh" XXH3-128), unless the caller names the method
// itself.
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
    bool byWidth;  // a GNU line's width can name it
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
    CheckFormat format = CheckFormat::Gnu;  // of the line: GNU and BSD lines may share a file
    // Why the line could not be read ("not a GNU check line"); empty when it
    // could. Such a line names no file: it fails by its number.
    std::string problem;
};

struct CheckFile {
    CheckFormat format = CheckFormat::Gnu;  // Gnu or Bsd (whichever has more lines), or Sfv
    std::vector<CheckEntry> entries;  // in file order, comments and empty lines left out
    bool signedText = false;  // PGP clearsigned; the signature is not checked
};

// The lines of `content`, a check file named `fileName`, in the format its
// lines tell: a line that reads only as a GNU or BSD line, or only as an
// SFV line, tells it (the more numerous kind where both are present, the
// other kind's lines then failing). Where every line reads both ways the
// file's name tells it ("*.sfv"; "*SUMS", "*.sha256", "*.b2"...), then ';'
// comments (SFV); failing those, and in a file of both kinds, a line that
// reads both ways fails as damaged, since either reading could check a
// file its writer never meant. A line of neither format fails by its
// number. The error (a file none of whose lines is a check line) says
// which line shows it is no check file; a file without any line that names
// a file has no entries.
Result<CheckFile> ParseCheckFile(std::string_view content, std::string_view fileName);
Result<CheckFile> ParseCheckFile(std::string_view content);

// Whether the file at `path` can be read and is a check file: at least one
// line names a file, and every line that is no comment is a check line of
// its format.
bool IsCheckFile(const std::string& path);
// Whether the file at `path` is a PGP clearsigned check file.
bool IsSignedCheckFile(const std::string& path);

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
// holding LF or CR, or beginning with ';' (a comment), cannot be written
// there.
bool CheckLineCanCarry(CheckFormat format, std::string_view name);

// What a check file of `format` begins with: an SFV file a ';' comment
// (as its other writers put there), which tells its format from its lines.
std::string CheckFileHeader(CheckFormat format);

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
