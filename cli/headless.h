// Drives the dialog program's main window without a terminal: the window
// layer's in-memory driver, the program's own main window, its fields and
// check boxes set through messages, and its Generate or Verify command sent
// as a click would send it. The passes, the key file, the errors file and
// the file selection are the dialog program's own; this file only answers
// the questions that they ask. Private to cli/.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivox::cli {

// What the main window is set up with before its command is sent.
struct MainWindowSetup {
    std::string curDir;      // full path ending in '/'
    std::string keyPath;     // full path of the key file
    std::string errorsPath;  // full path of the errors file
    std::optional<int> method;  // method index; nothing: the settings file's default
    bool includeSubdirs = false;
    std::string include = "*.*";
    std::string exclude;
};

// Answers to the questions that a run asks.
struct RunAnswers {
    bool namesOnly = false;      // Generate Options: Only Filenames in Key File
    bool overwrite = false;      // Generate Options: Overwrite existing Key File
    bool replaceNotKeyFile = false;  // "Not a Brivox Key File.  Overwrite?"
};

// Watches a run as it goes: every file and directory that the progress
// dialog is told about, and every result of a verified file.
struct RunObserver {
    std::function<void(const std::string& directory)> onDirectory;
    std::function<void(const std::string& name)> onFile;
    std::function<void(const std::string& result)> onResult;
};

// What the run said and did.
struct RunReport {
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> messageBoxes;  // in the order shown
    bool progressShown = false;     // the run got past its start
    bool displayMode = false;       // Generate ran without a key file
    bool refusedNotKeyFile = false; // the overwrite question was answered No

    // The text of the first box with `caption`, or nothing.
    std::optional<std::string> BoxText(std::string_view caption) const;
};

// Runs Generate (true) or Verify (false) once in a fresh headless window
// system. Throws std::runtime_error when the run waits for something that
// nothing answers.
RunReport RunHeadless(const MainWindowSetup& setup, const RunAnswers& answers, const RunObserver& observer,
                      bool generate);

}  // namespace brivox::cli
