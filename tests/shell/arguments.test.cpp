// SPDX-License-Identifier: MIT
// The dialog program's command line: --help and --version answer and end;
// one path is where it starts, and one that is missing, or neither a
// directory nor a file, ends it with status 1; anything else is refused
// with the usage lines and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "support/tempdir.h"
#include "support/paths.h"
#include "support/tmux.h"

namespace brivox::test {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs the built brivox with `args` (a shell fragment), standard error into
// a file beside standard output so each can be checked.
Outcome RunBrivox(const std::string& args) {
    TempDir temp;
    const std::string errFile = temp.path() + "err";
    const std::string command = ShellQuote(BinDir() + "/brivox") + " " + args + " 2>" + errFile + " </dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[1024];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
    const int raw = ::pclose(pipe.release());
    std::string err;
    if (FILE* file = std::fopen(errFile.c_str(), "r")) {
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) err.append(buffer, got);
        std::fclose(file);
    }
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, err};
}

TEST(Arguments, HelpAndVersionAnswerAPathStartsAndOthersAreRefused) {
    const std::string usage = "Usage: brivox [DIR | FILE]\n       brivox --help | --version\n";
    struct Case {
        std::string args;
        int status;
        std::string outStart, err;
    };
    const Case cases[] = {
        {"--version", 0,
         "brivox 1.0\n"
         "Copyright (c) 2026 The Brivox developers\n"
         "License: MIT <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n",
         ""},
        {"--help", 0, usage, ""},
        {"-h", 2, "", "brivox: unexpected argument '-h'\n" + usage},
        {"--version extra", 2, "", "brivox: unexpected argument 'extra'\n" + usage},
        {"/ /tmp", 2, "", "brivox: unexpected argument '/tmp'\n" + usage},
        {"/no/such/dir", 1, "", "brivox: /no/such/dir: No such file or directory\n"},
        {"/no/such/sums.key", 1, "", "brivox: /no/such/sums.key: No such file or directory\n"},
        {"/dev/null", 1, "", "brivox: /dev/null: Neither a directory nor a file\n"},
        {"/dev/null/x", 1, "", "brivox: /dev/null/x: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome outcome = RunBrivox(c.args);
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(outcome.out.substr(0, c.outStart.size()), c.outStart);
        } else {
            EXPECT_EQ(outcome.out, "");
        }
        EXPECT_EQ(outcome.err, c.err);
    }
}

}  // namespace
}  // namespace brivox::test
