// SPDX-License-Identifier: MIT
// Shell state: the values that the main window owns and that its runs take
// into their requests. One instance for the program.
#pragma once

#include <string>

namespace brivox {

struct ShellState {
    // The main window's current directory: a full path ending in exactly one
    // '/'. The Generate walk extends it in place and cuts it back.
    std::string curDir;
    // Where Verify writes the errors file, fixed after start-up: the
    // start-up directory followed by "BRIVOX.ERR", or the state location's
    // (errorsFallbackPath) when the program was started at a path, so that
    // no report lands in a folder the user opened.
    std::string errorsPath;
    // BRIVOX.ERR in the state location ($XDG_STATE_HOME/brivox/ or
    // ~/.local/state/brivox/): where the report goes when errorsPath cannot
    // be written (a read-only disk). A report there is named in the closing
    // message.
    std::string errorsFallbackPath;
    // The program was started with a folder or file to open.
    bool startedAtPath = false;
    // The two check boxes of the main window, kept by their flags.
    bool useKeyFile = false;
    bool includeSubdirs = false;
    // The chosen key file: its name, its directory (ending in '/') and the
    // two joined. keyName is empty until a key file is chosen.
    std::string keyName;
    std::string keyDir;
    std::string keyPath;
    // A key file in the start-up directory named on the command line; the
    // entry point chooses it once the main window shows.
    std::string startKeyName;
    // Method index selected in the method box at start.
    int defaultMethod = 0;
    // The Generate options; off again after every Generate run.
    bool namesOnly = false;
    bool overwriteKeyFile = false;
    // Threads that checksum files ahead of a run; 0: one per core. Tests
    // that act from inside a file's reading set 1.
    unsigned runThreads = 0;
};

// The program's one shell state. Tests reset it with `shell = ShellState{}`.
inline ShellState shell;

}  // namespace brivox
