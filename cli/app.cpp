// SPDX-License-Identifier: MIT
// Argument parsing: one Add...Command per subcommand registers its options
// and, when it is the one named, the call that runs it.
#include <CLI/CLI.hpp>

#include <exception>
#include <functional>
#include <memory>

#include "cli/commands.h"
#include "cli/printable.h"

namespace brivox::cli {
namespace {

using Run = std::function<int()>;

// A string_view, so it is turned into a std::string where text is appended to it with +, and
// streamed as it is elsewhere.
constexpr std::string_view kProgram = "brivox-cli";

// A usage error as every message of the program begins, the user's words in
// it escaped as printed names are.
std::string UsageMessage(const CLI::App*, const CLI::Error& error) {
    // App::exit calls this for errors with a nonzero exit code, so the help and version texts do
    // not pass through here.
    return std::string(kProgram) + ": " + EscapeForTerminal(error.what()).text +
           "\nRun with --help for more information.\n";
}

// Shows the pattern of the Add...Command functions: the callback does not run the command, it only
// stores a call in `run`, and Main makes that call once parsing has succeeded. `run` is captured
// by reference and must outlive the parse; `streams` is copied, but still refers to the caller's
// two ostreams.
void AddMethodsCommand(CLI::App& app, Streams streams, Run& run) {
    auto* command = app.add_subcommand("methods", "List the 22 checksum methods and the standard algorithms, in list order");
    command->callback([&run, streams] { run = [streams] { return Methods(streams); }; });
}

void AddSumCommand(CLI::App& app, Streams streams, Run& run) {
    // The options below bind to fields of this object by reference, and parsing fills them in
    // after this function has returned. The callback's copy of the shared_ptr keeps the object
    // alive until then, and the call stored in `run` holds another; a plain local would leave the
    // options writing to a dead object.
    auto options = std::make_shared<SumOptions>();
    auto* command = app.add_subcommand("sum", "Print the checksum of each FILE (\"-\" is standard input)");
    // -m is looked up by the command itself, before any file is touched.
    command->add_option("-m,--method", options->method,
                        "Checksum method, or the start of only one name (case ignored)")
        ->required()
        ->type_name("METHOD");
    // Required on a vector means at least one word; the names keep the order in which they were
    // typed.
    command->add_option("files", options->files, "Files to sum")->required();
    command->callback([&run, streams, options] { run = [streams, options] { return Sum(*options, streams); }; });
}

// --no-state: no state database beside the key file.
void AddNoStateOption(CLI::App& command, bool& noState) {
    // Binds to the caller's bool by reference, so `noState` must be a field of the shared options
    // object and not a local.
    command.add_flag("--no-state", noState,
                     "Neither read nor write the key file's state (KEYFILE.state: sizes and time stamps of the files)");
}

// -j N: the threads that checksum files ahead of the run, at least one.
void AddJobsOption(CLI::App& command, unsigned& jobs) {
    // The range keeps a typed 0 out: "-j 0" is a usage error, while "-j 1" and "-j 1024" pass. A
    // `jobs` of 0 therefore comes only from the option being absent, and stands for one thread per
    // core.
    command.add_option("-j,--jobs", jobs, "Threads that checksum files (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
}

// Shared by generate, update and join, the subcommands that write a key file.
void AddWaitOption(CLI::App& command, bool& wait) {
    command.add_flag("--wait", wait, "While another run writes the key file, wait for it instead of failing");
}

// Registers generate. The parser settles what can be judged from the words alone (required
// options, the format names, options that exclude each other); the method and the patterns reach
// Generate as plain text.
void AddGenerateCommand(CLI::App& app, Streams streams, Run& run) {
    auto options = std::make_shared<GenerateOptions>();
    auto* command = app.add_subcommand(
        "generate", "Write one key file run for DIR (default: the working directory), as Generate does");
    command->add_option("-k,--key-file", options->keyFile, "The key file to create, append to or overwrite")
        ->required();
    // check only tests the value and, unlike transform, does not rewrite it: "GNU" is accepted and
    // reaches Generate in capitals. Without the option the field keeps its initial "brivox".
    command->add_option("--format", options->format,
                        "brivox (a key file run), or a check file written whole: gnu (HASH  name), "
                        "bsd (SHA256 (name) = HASH) or sfv (name CRC32)")
        ->check(CLI::IsMember({"brivox", "gnu", "bsd", "sfv"}, CLI::ignore_case))
        ->type_name("FORMAT");
    // Binds to a std::optional, which stays without a value when -m is absent, so that Generate
    // can tell "not given" from any text that was typed.
    command->add_option("-m,--method", options->method,
                        "Checksum method, or the start of only one name (default: the default method of the settings)")
        ->type_name("METHOD");
    // The returned pointer is kept, as are those of -i and -x, because --files-from names these
    // options in its excludes calls below.
    auto* recurse = command->add_flag("-r,--recurse", options->recurse, "Include subdirectories");
    // -i and -x may be given more than once: their words are joined as if
    // typed into one field.
    auto* include = command
                        ->add_option("-i,--include", options->include,
                                     "Include patterns and file names, separated by blanks (default: *.*)")
                        ->join(' ');
    auto* exclude =
        command
            ->add_option("-x,--exclude", options->exclude,
                         "Exclude patterns, and names of files of DIR to leave out, separated by blanks")
            ->join(' ');
    // A list already says exactly which files to take, so it cannot be combined with the options
    // that choose files. excludes looks at what was typed, not at the fields: the initial "*.*" in
    // `include` does not clash with a list, but an explicit -i "*.*" does and ends with status 2.
    command
        ->add_option("--files-from", options->filesFrom,
                     "Checksum exactly the files LIST names, one a line or NUL-separated (\"-\": standard input)")
        ->type_name("LIST")
        ->excludes(recurse)
        ->excludes(include)
        ->excludes(exclude);
    command->add_flag("--names-only", options->namesOnly, "Only file names in the key file, no directory paths");
    // Separate from --force: this one chooses between replacing and appending, the other allows
    // the loss of a file that is not a key file.
    command->add_flag("--overwrite", options->overwrite, "Overwrite an existing key file instead of appending");
    command->add_flag("--force", options->force, "Replace a file that is not a key file");
    command->add_flag("-q,--quiet", options->quiet, "No progress line on a terminal");
    command->add_flag("--json", options->json, "Print each file and a summary as JSON Lines");
    AddWaitOption(*command, options->wait);
    AddNoStateOption(*command, options->noState);
    AddJobsOption(*command, options->jobs);
    // A positional without required(), so the field keeps its initial value when no directory is
    // given.
    command->add_option("dir", options->dir, "The directory to checksum");
    command->callback([&run, streams, options] { run = [streams, options] { return Generate(*options, streams); }; });
}

// Registers verify, which has two forms: "verify -k KEYFILE DIR" and "verify FILE".
void AddVerifyCommand(CLI::App& app, Streams streams, Run& run) {
    auto options = std::make_shared<VerifyOptions>();
    auto* command = app.add_subcommand(
        "verify", "Verify the files listed in a key file or a GNU, BSD tag or SFV check file, as Verify does");
    // Not required, unlike in generate and update, because in the short form the positional names
    // the key file. The parser also accepts a line with neither, so that case is left to Verify.
    command->add_option("-k,--key-file", options->keyFile, "The key file or check file to verify against");
    command->add_option("-m,--method", options->method,
                        "The method of a check file's lines, where the checksums' width does not tell it")
        ->type_name("METHOD");
    // No value means no errors file at all, which differs from "-", a value that sends the file to
    // standard output.
    command->add_option("-e,--errors-file", options->errorsFile,
                        "Write the errors file there (\"-\": to standard output; default: none)");
    command->add_flag("--force", options->force, "Replace an existing file at -e that is not an errors file");
    command->add_flag("--new", options->newFiles,
                      "Also report the files of the key file's directories that it does not list, and a missing "
                      "file found as one of them as moved");
    command->add_flag("-r,--recurse", options->recurse, "With --new, look in subdirectories too");
    command->add_flag("-q,--quiet", options->quiet, "No progress line on a terminal");
    // JSON does not go with "-e -", as both would write to standard output. excludes could not
    // express this, since it sees only that -e is present and would also refuse -e with a real
    // file; the pair is for Verify to judge.
    command->add_flag("--json", options->json,
                      "Print each file's result and a summary as JSON Lines; messages go to standard error");
    command->add_flag("--notify", options->notify, "When a file fails, also show a desktop notification");
    AddNoStateOption(*command, options->noState);
    AddJobsOption(*command, options->jobs);
    command->add_option("dir", options->dir,
                        "The directory that names-only key files refer to; without -k, the key file or check file");
    command->callback([&run, streams, options] { run = [streams, options] { return Verify(*options, streams); }; });
}

// Registers update. There is no -j here, and no --force either.
void AddUpdateCommand(CLI::App& app, Streams streams, Run& run) {
    auto options = std::make_shared<UpdateOptions>();
    auto* command = app.add_subcommand(
        "update", "Bring a key file up to date with DIR, reading only the files that changed");
    // Required, because here the positional is the directory to compare with and cannot stand in
    // for the key file.
    command->add_option("-k,--key-file", options->keyFile, "The key file to bring up to date")->required();
    command->add_option("-m,--method", options->method,
                        "The method of the files added (default: the key file's last method)")
        ->type_name("METHOD");
    command->add_flag("-r,--recurse", options->recurse, "Include subdirectories");
    // Repeated options become one text: -i "*.c" -i "*.h" gives "*.c *.h". What is typed replaces
    // the initial "*.*" and is not added to it.
    command->add_option("-i,--include", options->include,
                        "Include patterns and file names, separated by blanks (default: *.*)")
        ->join(' ');
    command->add_option("-x,--exclude", options->exclude,
                        "Exclude patterns, and names of files of DIR to leave out, separated by blanks")
        ->join(' ');
    command->add_flag("--names-only", options->namesOnly, "Only file names in the run of the files added");
    // Without it, files that are gone are reported but stay listed, and the status is then 1.
    command->add_flag("--prune", options->prune, "Take the lines of files that are gone out of the key file");
    AddWaitOption(*command, options->wait);
    AddNoStateOption(*command, options->noState);
    command->add_flag("-q,--quiet", options->quiet, "No progress line on a terminal");
    command->add_flag("--json", options->json, "Print each change and a summary as JSON Lines");
    command->add_option("dir", options->dir, "The directory the key file records");
    command->callback([&run, streams, options] { run = [streams, options] { return Update(*options, streams); }; });
}

void AddJoinCommand(CLI::App& app, Streams streams, Run& run) {
    auto options = std::make_shared<JoinOptions>();
    auto* command = app.add_subcommand("join", "Join key files into one: one header, their runs in order");
    // Takes exactly one word, so in "join -o K A B" the output is K, and A and B go to the key
    // files.
    command->add_option("-o,--output", options->output, "The key file to write (never one of those joined)")
        ->required();
    // Order matters, as the runs are written in the order of these words. A single key file
    // satisfies required() too.
    command->add_option("keyfiles", options->keyFiles, "The key files to join, in order")->required();
    AddWaitOption(*command, options->wait);
    command->callback([&run, streams, options] { run = [streams, options] { return Join(*options, streams); }; });
}

}  // namespace

// Works in two stages: parsing fills the options and stores one call in `run`, then that call is
// made outside the parser's try block. A failure of the command itself thus never passes through
// App::exit.
int Main(int argc, const char* const* argv, Streams streams) {
    CLI::App app("Computes file checksums with the methods of Brivox.", std::string(kProgram));
    app.failure_message(UsageMessage);  // before the subcommands, which take it over
    // At most one subcommand; a missing one is reported below, so that an
    // unknown word is named as such rather than as a missing subcommand.
    app.require_subcommand(0, 1);
    // CLI11 reports this flag by throwing from parse, as it does for help; the handler below
    // prints the text to `out` and answers 0.
    app.set_version_flag("--version", std::string("brivox-cli ") + BRIVOX_VERSION +
                                          "\nCopyright (c) 2026 The Brivox developers"
                                          "\nLicense: MIT <https://opensource.org/licenses/MIT>."
                                          "\nThis is free software: you are free to change and redistribute it."
                                          "\nThere is NO WARRANTY, to the extent permitted by law.");
    // Empty until a subcommand's callback fills it, and so also the sign that none was named.
    Run run;
    // The order of these calls is the order in which the subcommands are listed, in the help and
    // in the message for a missing one.
    AddMethodsCommand(app, streams, run);
    AddSumCommand(app, streams, run);
    AddGenerateCommand(app, streams, run);
    AddVerifyCommand(app, streams, run);
    AddUpdateCommand(app, streams, run);
    AddJoinCommand(app, streams, run);
    try {
        // Callbacks run only after the arguments have been checked, so a bad line leaves by the
        // exception before any command has started.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and the version answer 0; every other parse failure is a usage error.
        return app.exit(error, streams.out, streams.err) == 0 ? 0 : 2;
    }
    // Reached with an empty `run` when parsing succeeded without a subcommand, as for a bare
    // "brivox-cli".
    if (!run) {
        // The filter that accepts everything is needed: get_subcommands without one gives only the
        // subcommands that were parsed, here none.
        streams.err << kProgram << ": A subcommand is required:";
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
            streams.err << ' ' << command->get_name();
        streams.err << "\nRun with --help for more information.\n";
        return 2;
    }
    // A failure the engine throws (libcrypto missing for a SHA method, say)
    // ends the command with its reason, not an abort.
    try {
        // The command's own status (0, 1 or 2) is passed on unchanged.
        return run();
    } catch (const std::exception& error) {
        streams.err << kProgram << ": " << error.what() << '\n';
        return 2;
    }
}

}  // namespace brivox::cli
