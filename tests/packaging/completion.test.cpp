// SPDX-License-Identifier: MIT
// bash completion for brivox-cli keeps up with the program: the subcommands
// and every option that `brivox-cli --help` and each subcommand's --help
// show are the ones it offers, and its method names are those that
// `brivox-cli methods` lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "support/paths.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
    return out;
}

std::string Help(const std::string& arguments) {
    return Output(ShellQuote(BinDir() + "/brivox-cli") + " " + arguments + " --help");
}

// What a piece of the completion script prints, run after sourcing it.
std::string FromCompletion(const std::string& script) {
    const std::string source = "source " + ShellQuote(SourceDir() + "/packaging/brivox-cli.bash") + "; ";
    return Output("bash -c " + ShellQuote(source + script));
}

std::set<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

// The options a help text shows: the names before the first blank of each
// option line ("  -k,--key-file TEXT ..."), split at their commas.
std::set<std::string> HelpOptions(const std::string& help) {
    std::istringstream in(help);
    std::set<std::string> options;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("  -")) continue;
        std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
        for (std::string name; std::getline(names, name, ',');) options.insert(name);
    }
    return options;
}

// The subcommands a help text lists, one a line below "Subcommands:".
std::set<std::string> HelpSubcommands(const std::string& help) {
    std::istringstream in(help);
    std::set<std::string> commands;
    bool listing = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Subcommands:")) {
            listing = true;
        } else if (listing && line.starts_with("  ")) {
            commands.insert(line.substr(2, line.find(' ', 2) - 2));
        } else {
            listing = false;
        }
    }
    return commands;
}

TEST(Completion, OffersWhatTheHelpShows) {
    const std::string top = Help("");
    const std::set<std::string> commands = HelpSubcommands(top);
    ASSERT_EQ(commands, (std::set<std::string>{"generate", "join", "methods", "sum", "update", "verify"})) << top;
    EXPECT_EQ(Words(FromCompletion("echo $_brivox_cli_commands")), commands);
    EXPECT_EQ(Words(FromCompletion("_brivox_cli_options ''")), HelpOptions(top)) << top;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::string help = Help(command);
        EXPECT_EQ(Words(FromCompletion("_brivox_cli_options " + command)), HelpOptions(help)) << help;
    }
    // The names `methods` lists, without the notes it puts after a TAB.
    EXPECT_EQ(FromCompletion("printf '%s\\n' \"${_brivox_cli_method_names[@]}\""),
              Output(ShellQuote(BinDir() + "/brivox-cli") + " methods | cut -f1"));
}

}  // namespace
}  // namespace brivox::test
