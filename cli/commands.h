// SPDX-License-Identifier: MIT
// brivox-cli: one function per subcommand, each answering the exit status
// (0 success, 1 a failure it reported, 2 a usage error), and Main, which
// parses the arguments and runs the subcommand named.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brivox::cli {

// Where a command writes: results to `out`, messages to `err`.
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

// `methods`: the 22 method names in list order, one a line.
int Methods(Streams streams);

// `sum -m METHOD FILE...`: one line per file, the checksum in upper case, two
// blanks and the name as given; "-" is standard input. METHOD is a method's
// name or the start of only one name, case folded. A name that holds a
// control byte, a backslash or bytes that are not UTF-8 is printed escaped
// and its line begins with a backslash (see cli/printable.h). A file that
// cannot be summed is reported on `err` and the others are still summed.
struct SumOptions {
    std::string method;
    std::vector<std::string> files;
};
int Sum(const SumOptions& options, Streams streams);

// `generate -k KEYFILE [DIR]`: one key file run for DIR (default: the working
// directory), as the dialog program's Generate writes it with DIR as its
// current directory, Use Key File on and the other choices below; a plain
// name in `exclude` leaves its file out. Status 0 when the run was written,
// 1 when a selected file could not be read or when no file is chosen (the
// key file is then left alone), 2 for a bad argument (a token of `include`
// or `exclude` that can never choose a file among them), a file that is not
// a key file (without `force`) or a key file that could not be written.
// With `format` gnu, bsd or sfv, KEYFILE is written whole as a check file of
// the common tools instead (see formats/checkfile.h), its names relative to
// its own directory; the method is then SHA-256 (sfv: PK-Zip, the zlib
// CRC-32) unless -m names another that the format can carry.
struct GenerateOptions {
    std::string keyFile;
    std::string format = "brivox";
    std::optional<std::string> method;  // nothing: the settings file's default method
    bool recurse = false;    // Include Subdirectories
    std::string include = "*.*";
    std::string exclude;
    bool namesOnly = false;  // Only Filenames in Key File
    bool overwrite = false;  // Overwrite existing Key File
    bool force = false;      // replace a file that is not a key file
    bool quiet = false;      // no progress line
    unsigned jobs = 0;       // threads that checksum files; 0: one per core
    std::string dir;
    // --files-from LIST: checksum exactly the files LIST names ("-":
    // standard input), one a line or NUL-separated, relative ones taken
    // against DIR; directories in it are passed over. Not with -i, -x, -r.
    std::optional<std::string> filesFrom;
    bool json = false;       // each file and a summary as JSON Lines on `out`
    // While another run writes KEYFILE, wait for it (saying so on `err`)
    // instead of ending at once with status 2.
    bool wait = false;
    bool noState = false;    // keep no state beside the key file
};
int Generate(const GenerateOptions& options, Streams streams);

// `verify -k KEYFILE [DIR]` or `verify FILE`: verifies as the dialog program's Verify does
// with Finish pressed before the first failure, DIR (default: the working
// directory) standing for the current directory of names-only key files.
// Each failure goes to `out` as "PATH: REASON", then the summary line. The
// errors file is written only where `errorsFile` says: a file, or "-" for
// `out`, and then the failures and the summary go to `err` instead.
// Status 0 when every file passed, 1 when one failed or none was checked, 2
// for a bad argument, a key file that is missing, unreadable or not a key
// file, or an errors file that cannot be written or (without `force`) is
// another file.
// With `newFiles` the files of the key file's directories that it does not
// list are failures too ("PATH: New file"); with `recurse` also those of
// their subdirectories.
// A check file of the common tools (GNU, BSD tag or SFV) is verified as a
// key file is, its names taken against its own directory; `method` names
// the method of its lines when its checksums' width does not tell it.
struct VerifyOptions {
    std::string keyFile;  // empty: `dir` names the key file or check file
    std::optional<std::string> method;
    std::optional<std::string> errorsFile;  // nothing: no errors file
    bool force = false;  // replace an existing file at errorsFile that is not an errors file
    bool quiet = false;
    bool newFiles = false;
    bool recurse = false;
    unsigned jobs = 0;  // threads that checksum files; 0: one per core
    std::string dir;
    // Each file's result and a summary as JSON Lines on `out`; the failures
    // and the summary line go to `err` then. Not with "-e -".
    bool json = false;
    bool noState = false;  // neither read nor write the key file's state
    bool notify = false;   // a failed run also shows a desktop notification
};
int Verify(const VerifyOptions& options, Streams streams);

// `update -k KEYFILE [DIR]`: brings the key file up to date with the files
// of DIR (default: the working directory) without reading the files whose
// state is unchanged (see core/update.cpp): changed files get their new
// checksum, files that are gone are reported (and with `prune` taken out),
// and the files not listed yet, chosen as `generate` chooses them, are
// appended as a run of their own. Without -m that run takes the key file's
// last method. Each change goes to `out` as "PATH: New file", "PATH:
// Changed", "PATH: Removed" (or "PATH: Removed, taken out"), then a summary
// line. Status 0 when the key file is up to date, 1 when a file could not
// be read or a file that is gone stays listed, 2 for a bad argument or a
// key file that is missing, not a key file, or could not be written.
struct UpdateOptions {
    std::string keyFile;
    std::optional<std::string> method;
    bool recurse = false;
    std::string include = "*.*";
    std::string exclude;
    bool namesOnly = false;
    bool prune = false;
    bool wait = false;       // while another run writes KEYFILE, wait for it
    bool noState = false;
    bool quiet = false;
    bool json = false;
    std::string dir;
};
int Update(const UpdateOptions& options, Streams streams);

// `join K1 K2 ... -o K`: one key file holding the header once and the runs
// of K1, K2, ... in that order. Anything that is not a key file is refused;
// K is never one of the inputs, and a file at K that is not a key file is
// never replaced. K is written whole or not at all, and never over a
// version another program wrote meanwhile (that one stays, and the joined
// file is kept beside it). While another run writes K, join ends at once,
// or with `wait` waits for it. Status 0 when written, 2 otherwise.
struct JoinOptions {
    std::vector<std::string> keyFiles;
    std::string output;
    bool wait = false;
};
int Join(const JoinOptions& options, Streams streams);

// Parses `argv` and runs the subcommand it names.
int Main(int argc, const char* const* argv, Streams streams);

}  // namespace brivox::cli
