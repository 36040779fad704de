// brivox-cli: one function per subcommand, each answering the exit status
// (0 success, 1 a failure it reported, 2 a usage error), and Main, which
// parses the arguments and runs the subcommand named.
#pragma once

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
// blanks and the name as given; "-" is standard input. METHOD is found as
// Verify finds a key file's method: the first name in list order that begins
// with it, case folded. A file that cannot be summed is reported on `err` and
// the others are still summed.
struct SumOptions {
    std::string method;
    std::vector<std::string> files;
};
int Sum(const SumOptions& options, Streams streams);

// Parses `argv` and runs the subcommand it names.
int Main(int argc, const char* const* argv, Streams streams);

}  // namespace brivox::cli
