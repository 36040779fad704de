// SPDX-License-Identifier: MIT
#include "cli/notify.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/printable.h"

// Reports a failed verify run on the desktop by running gdbus as a child process and waiting for
// it to end. NotifyFailure composes the body from the run's counts, NotifyCommand places it among
// the call's arguments, and GVariantString quotes the two texts. A notification that cannot be
// sent only leaves a line on the error stream; the caller gets no result.
extern char** environ;

namespace brivox::cli {

std::string GVariantString(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The "--" ends gdbus's options, since the last argument, -1, would otherwise look like one. An
// empty array shows no element type, hence the "@as" prefix.
std::vector<std::string> NotifyCommand(const std::string& summary, const std::string& body) {
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    return {"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify", "--",
            "'Brivox'", "0", "'io.github.brivox.Brivox'", GVariantString(summary), GVariantString(body),
            "@as []", "@a{sv} {'urgency': <byte 2>}", "-1"};
}

void NotifyFailure(const std::string& keyPath, const RunOutcome& outcome, Streams streams) {
    // Escaping leaves valid UTF-8 without control bytes, so a NUL in the path cannot cut the
    // argument short. GVariantString then doubles the backslashes that it adds, and gdbus's parser
    // undoes that doubling.
    std::string body = EscapeForTerminal(keyPath).text + ": ";
    if (outcome.errors > 0) {
        body += std::to_string(outcome.errors) + " error(s) detected.";
        if (outcome.corruptionSuspects > 0) {
            body += ' ';
            body += std::to_string(outcome.corruptionSuspects);
            body += " file(s): ";
            body += SuspectText(Suspect::Corruption);
            body += '.';
        }
    } else {
        body += "the verification could not be done.";
    }
    const std::vector<std::string> command = NotifyCommand("Brivox: verification failed", body);
    std::vector<char*> argv;
    // The pointers borrow from the strings in `command`, which must stay alive and unchanged until
    // the spawn has returned.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // Its output (the notification's id) is of no use here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno. The program is looked up on PATH and its
    // arguments pass through no shell.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        streams.err << "brivox-cli: --notify: gdbus: " << std::strerror(failed) << '\n';
        return;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        streams.err << "brivox-cli: --notify: the desktop notification could not be sent\n";
}

}  // namespace brivox::cli
