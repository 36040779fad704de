// Argument parsing: one Add...Command per subcommand registers its options
// and, when it is the one named, the call that runs it.
#include <CLI/CLI.hpp>

#include <functional>
#include <memory>

#include "cli/commands.h"

namespace brivox::cli {
namespace {

using Run = std::function<int()>;

void AddMethodsCommand(CLI::App& app, Streams streams, Run& run) {
    auto* command = app.add_subcommand("methods", "List the 22 checksum methods, in list order");
    command->callback([&run, streams] { run = [streams] { return Methods(streams); }; });
}

void AddSumCommand(CLI::App& app, Streams streams, Run& run) {
    auto options = std::make_shared<SumOptions>();
    auto* command = app.add_subcommand("sum", "Print the checksum of each FILE (\"-\" is standard input)");
    command->add_option("-m,--method", options->method, "Checksum method, or the start of its name (case ignored)")
        ->required();
    command->add_option("files", options->files, "Files to sum")->required();
    command->callback([&run, streams, options] { run = [streams, options] { return Sum(*options, streams); }; });
}

}  // namespace

int Main(int argc, const char* const* argv, Streams streams) {
    CLI::App app("Computes file checksums with the methods of Brivox.", "brivox-cli");
    // At most one subcommand; a missing one is reported below, so that an
    // unknown word is named as such rather than as a missing subcommand.
    app.require_subcommand(0, 1);
    Run run;
    AddMethodsCommand(app, streams, run);
    AddSumCommand(app, streams, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help answers 0; every other parse failure is a usage error.
        return app.exit(error, streams.out, streams.err) == 0 ? 0 : 2;
    }
    if (!run) {
        streams.err << "A subcommand is required:";
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
            streams.err << ' ' << command->get_name();
        streams.err << "\nRun with --help for more information.\n";
        return 2;
    }
    return run();
}

}  // namespace brivox::cli
