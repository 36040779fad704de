// SPDX-License-Identifier: MIT
// The key file: the text file in which Generate records, directory by
// directory, the checksum of every selected file, and from which Verify reads
// them back. Every line ends in CR LF:
//
//   Brivox v1.0 -- KeyFile              the 26-byte header: a title line
//                                       and an empty line
//   Method:CRC-32                       one run per Generate run: its method,
//   /home/ann/data/                     a line per directory entered (".\"
//   <TAB>A.TXT<TAB><TAB>1A2B3C4D        with names only), a line per file
//   <TAB>LONGNAME.TXT<TAB>0F00BA44
//
// This header offers the header test, the line composers and writers that
// the Generate pass uses, and the reader that the Verify pass uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/files.h"
#include "os/result.h"

namespace brivox {

// ---- Header -----------------------------------------------------------------
inline constexpr std::string_view kKeyFileHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";

// True when `bytes` begins with the 26 header bytes, compared byte for byte.
bool StartsWithKeyFileHeader(std::string_view bytes);

// What the first bytes of an existing file say.
enum class HeaderRead { Matches, Differs, CannotOpen, CannotRead };
HeaderRead ReadKeyFileHeader(const std::string& path);

// Creates the key file (emptying an existing one) and writes the header.
struct NewKeyFile {
    HFILE file = HFILE_ERROR;  // open for writing behind the header, or -1
    bool writeFailed = false;  // created, but the header could not be written
};
NewKeyFile CreateKeyFile(const std::string& path);

// The whole content of the key file at `path`, for a run appended to it; the
// error says it could not be read (kKeyFileReadError).
Result<std::string> ReadKeyFileContent(const std::string& path);

// An old key file's content made ready for a run to follow it: a trailing
// end-of-file mark (a Ctrl-Z with nothing but Ctrl-Z, CR and LF after it) is
// dropped, and a last line without its line end gets CR LF.
std::string KeyFileReadyToAppend(std::string content);

// Texts of the header test's messages and of a failed key file write.
inline constexpr std::string_view kNotKeyFileOverwrite = "Not a Brivox Key File.  Overwrite?";
inline constexpr std::string_view kNotKeyFile = "Not a Brivox Key File.";
inline constexpr std::string_view kKeyFileWriteError = "Cannot write the Key File.";
inline constexpr std::string_view kKeyFileReadError = "Cannot read the Key File.";

// ---- Writer -----------------------------------------------------------------
// The names-only directory line's marker. It is not a path: it reads ".\" on
// every system, so names-only key files are the same everywhere.
inline constexpr std::string_view kNamesOnlyMarker = ".\\";
inline constexpr std::string_view kMethodTag = "Method:";

// Whole lines, CR LF included.
std::string MethodLine(std::string_view methodName);
std::string DirectoryLine(std::string_view directory);
// The names-only line of a directory below the run's start directory:
// ".\" and the path relative to the start directory ("photos/2025/"); the
// start directory's own line is ".\" alone.
std::string NamesOnlyDirectoryLine(std::string_view relative = {});
// TAB, the name verbatim, two TABs after a name of fewer than 8 bytes or one
// after a longer one, the checksum in upper case.
std::string FileLine(std::string_view name, std::string_view checksum);

// Each writes its line whole, in one write; the error says the key file could
// not be written (kKeyFileWriteError), and the run must end.
Status WriteKeyLine(HFILE file, std::string_view line);
Status WriteMethodLine(HFILE file, std::string_view methodName);
Status WriteDirectoryLine(HFILE file, std::string_view directory, bool namesOnly);
Status WriteFileLine(HFILE file, std::string_view name, std::string_view checksum);

// ---- Reader -----------------------------------------------------------------
struct KeyLine {
    enum Kind { File, Method, Directory };
    Kind kind = Directory;
    // File: the file name and the stored checksum text, each when present.
    // Method: the method name as stored (blanks belong to it).
    std::string name;
    std::string checksum;
    bool hasName = false;
    bool hasChecksum = false;
    // Directory: the directory as resolved: a full path as written; ".",
    // ".\" or "./" the current directory; ".\" followed by a path below it
    // ("photos/2025/") that path under it. File (set by KeyFileReader): the
    // directory in force, and the path to open, that directory followed by
    // the name.
    std::string directory;
    std::string path;
    // Method: the index of the first method, in list order, whose name begins
    // with the stored name (ASCII case folded); -1 when none does.
    int methodIndex = -1;
    // File: the line was longer than a line may be, or the name or the
    // composed path exceed the platform's limits. Such a file must fail
    // verification visibly, never be passed over. A cut file line whose kept
    // part names nothing (only blanks and TABs) is given the name
    // LineLabel(lineNumber) so that it can be reported.
    bool tooLong = false;
    // File or directory: the line is not as a writer writes it. It holds a
    // control byte other than TAB (a stray Ctrl-Z is one); or, for a
    // directory line, it begins with a dot but is none of ".", ".\", "./"
    // and ".\" followed by '/'-separated names (none empty, "." or "..",
    // none holding a TAB) ending in '/', or it is a full path (from '/' or
    // a drive, "C:\") that does not end in '/' or '\', or it ends in one
    // but is no full path. Such a line, and every file line under such a
    // directory line, must fail verification visibly. Method lines are
    // never marked.
    bool damaged = false;
    // Directory (set by KeyFileReader): the line is no directory line at
    // all: it neither begins with a dot or like a full path nor ends in a
    // path separator (the header's empty line excepted), most often a file
    // line that lost its leading TAB. It fails visibly and leaves the
    // directory in force as it was.
    bool malformed = false;
    // The line's number in the file, the title line being 1 (set by
    // KeyFileReader).
    std::size_t lineNumber = 0;
};

// How a line without a usable name is shown where a file name would be:
// "(line 12)".
std::string LineLabel(std::size_t lineNumber);

// Classifies one line (without its line end) and takes it apart. `curDir` is
// the main window's current directory at the time of Verify.
KeyLine ClassifyKeyLine(std::string_view text, std::string_view curDir);

// Whether a recomputed checksum text equals the stored one: whole strings,
// ASCII letters compared without regard to case (hand-edited key files may
// hold lower-case digits).
bool ChecksumMatches(std::string_view stored, std::string_view computed);

// The path of a file: the directory with the name appended, no separator
// added; with an empty directory, the bare name.
std::string ComposeKeyPath(std::string_view directory, std::string_view name);

// Reads a key file line by line, keeping the directory in force.
class KeyFileReader {
public:
    static Result<KeyFileReader> Open(const std::string& path, std::string curDir);
    // Reads the header's title line and drops it unexamined; false when the
    // file holds no line at all.
    bool SkipTitleLine();
    // The next line, classified; nothing at the end (or at a Ctrl-Z). A file
    // line carries the path to open under the directory in force.
    std::optional<KeyLine> Next();
    const std::string& directory() const { return directory_; }
    // True when a read of the key file failed: the lines stopped there.
    bool failed() const { return stream_.failed(); }

private:
    KeyFileReader(TextStream stream, std::string curDir);
    TextStream stream_;
    std::string curDir_;
    std::string directory_;  // the empty directory until a directory line
    bool directoryTooLong_ = false;  // the directory line was cut
    bool directoryDamaged_ = false;  // the directory line was damaged
    std::size_t lineNumber_ = 0;     // lines read so far
};

}  // namespace brivox
