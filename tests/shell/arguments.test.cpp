// SPDX-License-Identifier: MIT
// The dialog program's command line: --help and --version answer and end,
// anything else is refused with the usage line and status 2.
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

TEST(Arguments, HelpAndVersionAnswerAndOthersAreRefused) {
    const std::string usage = "Usage: brivox [--help | --version]\n";
    struct Case {
        std::string args;
        int status;
        std::string outStart, err;
    };
    const Case cases[] = {
        {"--version", 0, "brivox 1.0\n", ""},
        {"--help", 0, usage, ""},
        {"-h", 2, "", "brivox: unexpected argument '-h'\n" + usage},
        {"some/dir", 2, "", "brivox: unexpected argument 'some/dir'\n" + usage},
        {"--version extra", 2, "", "brivox: unexpected argument 'extra'\n" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome outcome = RunBrivox(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out.substr(0, c.outStart.size()), c.outStart);
        if (c.status != 0) {
            EXPECT_EQ(outcome.out, "");
        }
        EXPECT_EQ(outcome.err, c.err);
    }
}

}  // namespace
}  // namespace brivox::test
