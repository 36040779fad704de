// SPDX-License-Identifier: MIT
// brivox-cli generate and verify against the dialog program: the same tree,
// the same settings, once clicked through the main window with the test
// driver and once from the command line, must give the same key file and
// the same errors file byte for byte. Plus the exit statuses and messages,
// and the default method read from the settings without creating them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/methods.h"
#include "formats/keyfile.h"
#include "headless/driver.h"
#include "os/files.h"
#include "support/tempdir.h"
#include "resources/resources.h"
#include "run/run.h"
#include "shell/shell.h"
#include "support/paths.h"

namespace brivox {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Both ways of running the command fill this: Cli in this process and RunProgram through a shell.
// RunProgram gives status -1 when the shell did not end by a normal exit.
struct Outcome {
    int status;
    std::string out, err;
};

// What a user sets in the main window before pressing Generate.
struct Choices {
    std::string method;  // as listed
    bool recurse = false;
    bool namesOnly = false;
    bool overwrite = false;
    // OpenMainWindow starts from a fresh window, so DialogGenerate writes both pattern fields each
    // time, and GenerateArgs always passes -i and -x. Neither side depends on its own default
    // patterns.
    std::string include = "*.*";
    std::string exclude;
};

// An existing key file that each Generate run appends to or overwrites.
const std::string kSeedKeyFile = std::string(kKeyFileHeader) + "Method:CRC-16\r\n/old/\r\n\told\t\t1234\r\n";

// Each test gets its own tree, with the key files and settings in sibling directories, so that
// what a run writes there never becomes part of the tree being checked. The working directory, the
// fault hooks, the window system and the shell state belong to the whole process, so TearDown puts
// them back for the next test.
class CliRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCwd_ = fs::current_path();
        // The expected texts hold full paths built from this one. Resolving symbolic links first
        // makes them agree with the path that the system reports for the working directory. The
        // closing slash is needed because paths are joined by plain concatenation throughout.
        root_ = fs::canonical(temp_.path()).string() + "/";
        tree = root_ + "tree/";
        keys = root_ + "keys/";
        settings = root_ + "settings/";
        for (const std::string& dir : {tree, keys, settings}) fs::create_directories(dir);
        // A settings file exists, so the dialog program's start is not its first.
        WriteFile(settings + "brivox.ini", "[Brivox]\nDefaultCRC=CRC-32\n");
        // Must come before anything reads the settings, so that a test depends on the file written
        // above and not on the settings of the user who runs it.
        SetSettingsLocationsForTesting(settings, settings);
        MakeTree();
        // Runs that name no directory work on the current one;
        // StandardAlgorithmsGenerateAndVerifyAsAnyMethod relies on this and expects the tree as
        // the directory line.
        ASSERT_EQ(::chdir(tree.c_str()), 0);
    }
    // Runs before the fixture's members are destroyed, so the process has left the tree by the
    // time temp_ goes away. A fault left set here would make files unreadable in the next test.
    void TearDown() override {
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
        driver::ResetWindowSystem();
        ResetShellForTesting();
        SetSettingsLocationsForTesting("", "");
        fs::current_path(savedCwd_);
    }

    // Blanks and several dots in names, names of 7 and 8 characters,
    // subdirectories two deep, one with a blank, and a hidden one.
    void MakeTree() {
        // The digests in StandardAlgorithmsGenerateAndVerifyAsAnyMethod are those of exactly these
        // six bytes; changing the content means computing them all again.
        WriteFile(tree + "a.txt", "alpha\n");
        WriteFile(tree + "with blank.txt", "blank name");
        std::string bytes;
        // The cast keeps the value modulo 256, so i = 37 gives 259 and the byte 3. As 7 and 256
        // share no factor, the first 256 bytes take every value once, zero, CR and LF among them,
        // and the pattern then repeats.
        for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
        WriteFile(tree + "archive.tar.gz", bytes);
        WriteFile(tree + "README", "readme");
        WriteFile(tree + "ABCDEFGH", "eight");
        // An ordinary file: it becomes unreadable only once a test passes its path to
        // MakeUnreadable.
        WriteFile(tree + "locked.bin", "locked");
        fs::create_directories(tree + "sub/deeper");
        fs::create_directories(tree + "sub two");
        fs::create_directories(tree + ".hidden");
        WriteFile(tree + "sub/b.dat", std::string(3000, 'b'));
        WriteFile(tree + "sub/deeper/c.TXT", "c");
        WriteFile(tree + "sub two/d e.txt", "d e");
        WriteFile(tree + ".hidden/x.txt", "x");
    }

    // Faults that make files unreadable: the open of one, the reads of another.
    void MakeUnreadable(const std::string& notOpened, const std::string& notRead) {
        // The paths are captured by copy because the hooks stay set after this call returns. They
        // are compared whole, so a caller must pass the full path, and an empty string matches no
        // file and leaves that kind of fault out. The expected messages differ: a refused open
        // adds "Permission denied", a failed read does not.
        SetOpenFaultForTesting([notOpened](std::string_view path) { return path == notOpened; });
        SetReadFaultForTesting([notRead](std::string_view path) { return path == notRead; });
    }

    // The dialog program's main window, as its entry point makes it in the
    // tree, with the key file chosen as the Select Key File dialog leaves it.
    HWND OpenMainWindow(const std::string& keyPath, const std::string& errorsPath) {
        // A test may open the window many times, once for each case, so whatever the previous run
        // left in the window system and the shell is cleared before the new window is made.
        driver::ResetWindowSystem();
        InstallResources();
        ResetShellForTesting();
        InitStartupPaths();
        // Set after InitStartupPaths, so that nothing done there can replace the path the test
        // asked for.
        shell.errorsPath = errorsPath;
        EXPECT_EQ(RegisterMainClass(0), 1);
        HWND window = CreateDialog(0, IDD_MAIN, HWND{}, &MAINDLGPROC);
        EXPECT_TRUE(window);
        mainWindow.window = window;
        ShowWindow(window, SW_SHOWNORMAL);
        shell.keyDir = keys;
        // Takes the part after the keys directory, so keyPath must lie directly below it: keys +
        // "dialog.key" leaves "dialog.key".
        shell.keyName = keyPath.substr(keys.size());
        shell.keyPath = keyPath;
        SetDlgItemText(window, IDC_KEYNAME, shell.keyName);
        // Answers every message box with OK at once, as no user is there to close it.
        driver::SetMessageBoxHandler([](std::string_view, std::string_view, UINT) { return IDOK; });
        return window;
    }

    // What a click on the control sends to its dialog.
    static void ClickItem(HWND dialog, int id) {
        // The message has the layout of 16-bit Windows: the control's id in wParam, and in lParam
        // the control's window in the low word and the notification code in the high word.
        SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(GetDlgItem(dialog, id).id, BN_CLICKED));
        driver::PumpMessages();
    }

    // Generate through the main window's controls, as a user's clicks send it.
    void DialogGenerate(const std::string& keyPath, const Choices& c) {
        HWND window = OpenMainWindow(keyPath, root_ + "unused.err");
        SetDlgItemText(window, IDC_INCLUDE, c.include);
        SetDlgItemText(window, IDC_EXCLUDE, c.exclude);
        int method = 0;
        while (method < kAllMethodCount && MethodName(method) != c.method) ++method;
        // The index found by name is also used as the position in the method list box, so both
        // must keep the same order. A failed ASSERT leaves only this helper; the calling test goes
        // on and then compares an unchanged seed file.
        ASSERT_LT(method, kAllMethodCount) << c.method;
        SendDlgItemMessage(window, IDC_METHOD, CB_SETCURSEL, static_cast<WPARAM>(method), 0);
        // A click toggles the box, so it is sent only when subdirectories are wanted and counts on
        // the box being clear in a new window.
        if (c.recurse) ClickItem(window, IDC_SUBDIRS);
        ClickItem(window, IDC_USEKEYFILE);
        ASSERT_TRUE(shell.useKeyFile);
        // Set before Generate is clicked, because the options dialog opens while that click is
        // still being handled. The handler returns false until the active window has a names-only
        // box, then sets both boxes and returns true. Holding c by reference works because the
        // caller's object outlives the click.
        driver::SetIdleHandler([&c] {
            HWND options = GetActiveWindow();
            if (!GetDlgItem(options, IDC_NAMESONLY)) return false;
            CheckDlgButton(options, IDC_NAMESONLY, c.namesOnly ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(options, IDC_OVERWRITE, c.overwrite ? BST_CHECKED : BST_UNCHECKED);
            // Posted and not sent, so the handler returns before the dialog acts on OK and closes.
            PostMessage(options, WM_COMMAND, IDOK, MAKELPARAM(0, BN_CLICKED));
            return true;
        });
        ClickItem(window, IDC_GENERATE);
        driver::ResetWindowSystem();
    }

    // Verify through the main window's controls, Finish at the first pause.
    void DialogVerify(const std::string& keyPath, const std::string& errorsPath) {
        HWND window = OpenMainWindow(keyPath, errorsPath);
        ClickItem(window, IDC_USEKEYFILE);
        // Like the handler in DialogGenerate, this must be in place before the click. It does
        // nothing while there is no progress dialog or the run is still going, and presses Finish
        // once runState shows anything else.
        driver::SetIdleHandler([] {
            HWND progress = ProgressDialog();
            if (!progress || runState != RUN_GOING) return false;
            PostMessage(progress, WM_COMMAND, IDC_FINISH, MAKELPARAM(0, BN_CLICKED));
            return true;
        });
        ClickItem(window, IDC_VERIFY);
        driver::ResetWindowSystem();
    }

    // brivox-cli in this process, so the fault seams apply to it too.
    static Outcome Cli(const std::vector<std::string>& args) {
        // The pointers refer to the strings in args, which the caller keeps alive for the whole
        // call. The first entry is the program name, as a shell would pass it.
        std::vector<const char*> argv{"brivox-cli"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        int status = cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err});
        return {status, out.str(), err.str()};
    }

    static std::vector<std::string> GenerateArgs(const std::string& keyPath, const Choices& c,
                                                 const std::string& dir) {
        // Each value is an argument of its own, so a method such as "CRC-16 Reverse" or a pattern
        // list with blanks needs no quoting, and an empty exclude list is passed as an empty
        // argument.
        std::vector<std::string> args{"generate", "-q", "-k", keyPath, "-m", c.method, "-i", c.include, "-x", c.exclude};
        if (c.recurse) args.push_back("-r");
        if (c.namesOnly) args.push_back("--names-only");
        if (c.overwrite) args.push_back("--overwrite");
        args.push_back(dir);
        return args;
    }

    // Full paths that end in a slash, so a file name can be added directly.
    std::string tree, keys, settings;

private:
    TempDir temp_;
    fs::path savedCwd_;
    std::string root_;
};

// Both programs start from equal copies of the seed key file and run over the same tree with the
// same read fault, so any difference between the two results comes from the programs themselves.
TEST_F(CliRunTest, GenerateWritesTheKeyFileThatTheDialogProgramWrites) {
    struct Case {
        Choices choices;
        int status;  // locked.bin cannot be read whenever it is selected
    };
    // A row holds the method, recurse, names only, overwrite, include and exclude, then the
    // status. In the Checksum 8 row the plain name ABCD chooses ABCDEFGH by its beginning, and
    // nothing there matches locked.bin, so that row alone expects status 0.
    const Case cases[] = {
        {{"CRC-32", false, false, false, "*.*", ""}, 1},
        {{"CRC-32", true, false, false, "*.*", ""}, 1},
        {{"CRC-32", true, true, false, "*.*", ""}, 1},
        {{"CRC-32", false, true, true, "*.*", ""}, 1},
        {{"MD5", false, false, false, "*.*", ""}, 1},
        {{"MD5", true, false, true, "*.*", ""}, 1},
        {{"MD5", true, true, false, "*.*", ""}, 1},
        {{"CRC-16 Reverse", true, true, true, "*.*", ""}, 1},
        {{"Checksum 8", true, false, false, "*.gz ABCD *.TXT", "*.DAT README"}, 0},
        {{"SHA-512", true, false, false, "*.*", ""}, 1},
        {{"BLAKE3", false, true, true, "*.*", ""}, 1},
        {{"MD5 (RFC 1321)", true, true, false, "*.*", ""}, 1},
    };
    for (const Case& c : cases) {
        const Choices& ch = c.choices;
        SCOPED_TRACE(ch.method + (ch.recurse ? " -r" : "") + (ch.namesOnly ? " names-only" : "") +
                     (ch.overwrite ? " overwrite" : " append") + " -i " + ch.include);
        // The empty first path leaves opening alone: locked.bin opens but its reads fail, for the
        // dialog run and the command alike, as both run in this process.
        MakeUnreadable("", tree + "locked.bin");
        // Written again for every case, since a run that appends would otherwise build on the
        // result of the case before.
        WriteFile(keys + "dialog.key", kSeedKeyFile);
        WriteFile(keys + "cli.key", kSeedKeyFile);
        DialogGenerate(keys + "dialog.key", ch);
        const Outcome outcome = Cli(GenerateArgs(keys + "cli.key", ch, tree));

        const std::string expected = ReadFile(keys + "dialog.key");
        EXPECT_EQ(ReadFile(keys + "cli.key"), expected);
        // Appending must leave the old text untouched at the front; overwriting must not keep it
        // there.
        EXPECT_EQ(expected.starts_with(kSeedKeyFile), !ch.overwrite);
        EXPECT_NE(expected.find("Method:" + ch.method + "\r\n"), std::string::npos) << expected;
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        // The unreadable file is reported even with -q, first by name and then in the count.
        EXPECT_EQ(outcome.err, c.status == 0 ? ""
                                             : "brivox-cli: " + tree + "locked.bin: Can't read file\n"
                                               "brivox-cli: 1 file(s) could not be read.\n");
    }
}

// The standard algorithms go into key files as any method does: their lines
// carry the digests that the peer tools print (sha1sum, sha256sum,
// sha512sum, b3sum, xxhsum -H2 and md5sum over "alpha\n", upper-cased),
// they verify clean, and a changed file is found.
TEST_F(CliRunTest, StandardAlgorithmsGenerateAndVerifyAsAnyMethod) {
    const std::pair<std::string, std::string> cases[] = {
        {"SHA-1", "D046CD9B7FFB7661E449683313D41F6FC33E3130"},
        {"SHA-256", "B6A98D9CE9A2D9149288FA3DF42D377C3E42737AFDCDAF714E33C0A100B51060"},
        {"SHA-512", "62D0791D22F871EF4B4E8F6FA1374091F6D540BA5E3E9BC23B0E6FD2E3D6534F"
                    "9087B8C195634C7627FC26A33F17576B4E107DA4AB421D486ACC2636538BB58F"},
        {"BLAKE3", "AC678D92B3D739773D18CD952CFCEA443FA4A5A98FFC9554B66795BB22D5532D"},
        {"XXH3-128", "890C8A5C5AD2A8A2EDBA9E94785346A3"},
        {"MD5 (RFC 1321)", "9F9F90DBE3E5EE1218C86B8839DB1995"},
    };
    for (const auto& [method, hex] : cases) {
        SCOPED_TRACE(method);
        // The three SHA methods share their first three letters, so the digest length tells their
        // files apart: SHA-1 gives SHA40.key, SHA-256 SHA64.key and SHA-512 SHA128.key. The second
        // loop builds the same names to find the files again.
        const std::string key = keys + method.substr(0, 3) + std::to_string(hex.size()) + ".key";
        ASSERT_EQ(Cli({"generate", "-q", "-k", key, "-m", method, "-i", "a.txt"}).status, 0);
        // Compares the whole file, so a stray section or line would fail too. The directory line
        // is the tree although the command named no directory.
        EXPECT_EQ(ReadFile(key), std::string(kKeyFileHeader) + "Method:" + method + "\r\n" + tree + "\r\n\ta.txt\t\t" +
                                     hex + "\r\n");
        EXPECT_EQ(Cli({"verify", "-k", key}).out, "All files verified OK.\n");
    }
    // Changed only after the first loop has made every key file, since each digest there is that
    // of the old content.
    WriteFile(tree + "a.txt", "alpha!\n");
    for (const auto& [method, hex] : cases) {
        const Outcome outcome = Cli({"verify", "-k", keys + method.substr(0, 3) + std::to_string(hex.size()) + ".key"});
        EXPECT_EQ(outcome.status, 1) << method;
        EXPECT_NE(outcome.out.find("a.txt"), std::string::npos) << method << ": " << outcome.out;
    }
}

// Each case makes a key file from an intact tree, then damages the tree in four ways: one file
// changed, one removed, one refused at opening and one failing while it is read. Both programs
// then verify that same state, and their errors files are compared.
TEST_F(CliRunTest, VerifyWritesTheErrorsFileThatTheDialogProgramWrites) {
    struct Case {
        std::vector<std::string> generateArgs;
        std::vector<std::string> failures;  // standard output before the summary
    };
    const Case cases[] = {
        // The console tells a file that is not there from one that may not be
        // opened; the errors file gives the dialog program's words for both.
        {{"-m", "CRC-32", "-r"},
         {tree + "README: Can't find file", tree + "a.txt: CRCs don't match (changed since the key file)",
          tree + "locked.bin: Can't read file: Permission denied", tree + "sub/b.dat: Can't read file"}},
        // Names only: each subdirectory is found again below DIR.
        {{"-m", "MD5", "-r", "--names-only"},
         {tree + "README: Can't find file", tree + "a.txt: CRCs don't match (changed since the key file)",
          tree + "locked.bin: Can't read file: Permission denied", tree + "sub/b.dat: Can't read file"}},
        // Check files of other tools, chosen as the key file: the same report.
        {{"--format", "sfv", "--force", "-r"},
         {tree + "README: Can't find file", tree + "a.txt: CRCs don't match (changed since the key file)",
          tree + "locked.bin: Can't read file: Permission denied", tree + "sub/b.dat: Can't read file"}},
        {{"--format", "gnu", "--force", "-r"},
         {tree + "README: Can't find file", tree + "a.txt: CRCs don't match (changed since the key file)",
          tree + "locked.bin: Can't read file: Permission denied", tree + "sub/b.dat: Can't read file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generateArgs[1]);
        // Undoes the damage of the case before. This also deletes the directory the process is
        // working in, so after creating the tree again it must change into the new one.
        fs::remove_all(tree);
        fs::create_directories(tree);
        ASSERT_EQ(::chdir(tree.c_str()), 0);
        MakeTree();
        // All cases share k.key, so from the second on each run replaces the file of the one
        // before; the gnu case replaces an sfv file.
        std::vector<std::string> args{"generate", "-q", "--overwrite", "-k", keys + "k.key"};
        args.insert(args.end(), c.generateArgs.begin(), c.generateArgs.end());
        args.push_back(tree);
        const Outcome generated = Cli(args);
        // Status 0 shows that every file was read, so each failure reported later comes from the
        // damage done below and not from a fault still set.
        ASSERT_EQ(generated.status, 0) << generated.err;

        WriteFile(tree + "a.txt", "changed\n");
        fs::remove(tree + "README");
        // Set only now, because the key file had to be made with both files readable.
        MakeUnreadable(tree + "locked.bin", tree + "sub/b.dat");
        DialogVerify(keys + "k.key", keys + "dialog.err");
        const Outcome outcome = Cli({"verify", "-q", "-k", keys + "k.key", "-e", keys + "cli.err", tree});

        const std::string expected = ReadFile(keys + "dialog.err");
        EXPECT_EQ(ReadFile(keys + "cli.err"), expected);
        EXPECT_TRUE(expected.starts_with("Brivox v1.0  --  Errors File\r\n" + keys + "k.key\r\n")) << expected;
        // The failures come in the order listed, one to a line, followed by the count: four lines
        // and then "4 error(s) detected."
        std::string out;
        for (const std::string& line : c.failures) out += line + "\n";
        out += std::to_string(c.failures.size()) + " error(s) detected.\n";
        EXPECT_EQ(outcome.out, out);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "");
        // Without this the next case could not read the two files while generating, and its status
        // would not be 0.
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
    }
}

TEST_F(CliRunTest, TheDefaultMethodIsReadFromTheSettingsWhichAreNeverCreated) {
    struct Case {
        std::string settingsFile;  // empty: none
        std::string methodLine;
    };
    // A shortened name in the settings settles on one method: "crc" gives CRC-16, although "-m
    // crc" on the command line is refused as ambiguous in ExitStatusesAndMessages. Text that
    // matches no method gives Checksum 8, while having no file at all gives CRC-32.
    const Case cases[] = {
        {"", "Method:CRC-32\r\n"},
        {"[Brivox]\nDefaultCRC=md\n", "Method:MD4\r\n"},
        {"[Brivox]\nDefaultCRC=crc\n", "Method:CRC-16\r\n"},
        {"[Brivox]\nDefaultCRC=nothing\n", "Method:Checksum 8\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsFile);
        // SetUp wrote a settings file, and the first case needs there to be none.
        fs::remove(settings + "brivox.ini");
        if (!c.settingsFile.empty()) WriteFile(settings + "brivox.ini", c.settingsFile);
        const Outcome generated = Cli({"generate", "-q", "--overwrite", "-k", keys + "m.key", "-i", "README", tree});
        ASSERT_EQ(generated.status, 0) << generated.err;
        EXPECT_TRUE(ReadFile(keys + "m.key")
                        .starts_with(std::string(kKeyFileHeader) + c.methodLine + tree + "\r\n\tREADME\t\t"))
            << ReadFile(keys + "m.key");
        // The run must neither create the file nor, as checked next, rewrite one that exists.
        EXPECT_EQ(fs::exists(settings + "brivox.ini"), !c.settingsFile.empty());
        if (!c.settingsFile.empty()) {
            EXPECT_EQ(ReadFile(settings + "brivox.ini"), c.settingsFile);
        }
    }
}

// Runs the built program in `dir` with a shell fragment of arguments.
Outcome RunProgram(const std::string& dir, const std::string& args) {
    // The directory must end in a slash and hold no single quote. The test's settings locations do
    // not reach a separate process, so XDG_CONFIG_HOME points it away from the user's own
    // configuration. The shell creates .out and .err before the program starts; their leading dot
    // keeps a Generate run in the same directory from choosing them.
    const std::string command = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' '" + test::BinDir() +
                                "/brivox-cli' " + args + " >.out 2>.err";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, from which the exit status has to be taken; a shell ended
    // by a signal gives -1.
    Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir + ".out"), ReadFile(dir + ".err")};
    fs::remove(dir + ".out");
    fs::remove(dir + ".err");
    return outcome;
}

TEST_F(CliRunTest, ExitStatusesAndMessages) {
    WriteFile(keys + "other.txt", "just some text, long enough to be a header\r\n");
    WriteFile(keys + "good.key", kSeedKeyFile);
    // Covers the whole tree, so the first case below can verify it without an error. The paths are
    // relative because RunProgram changes into the tree first.
    ASSERT_EQ(RunProgram(tree, "generate -q -k ../keys/tree.key -m md5 -r").status, 0);
    struct Case {
        std::string args;
        int status;
        std::string out;
        std::string errPart;  // must appear on standard error; empty: nothing there
    };
    // Status 0 means all went well, 1 that files failed or none were chosen, and 2 that the run
    // could not be done. The order matters: other.txt has to stay plain text for the cases that
    // refuse it, so the one that replaces it with --force comes last. The failing cases that name
    // new.key must not create it, which is checked after the loop.
    const Case cases[] = {
        {"verify -k ../keys/tree.key", 0, "All files verified OK.\n", ""},
        {"verify -k ../keys/good.key -e ../keys/x.err", 1, "/old/old: Can't find file\n1 error(s) detected.\n", ""},
        {"verify -k ../keys/missing.key", 2, "", "missing.key: Key File not found."},
        {"verify -k ../keys/other.txt", 2, "", "Not a Brivox Key File."},
        {"verify -k ../keys", 2, "", "is a directory"},
        {"verify", 2, "", "--key-file"},
        {"verify -k ../keys/tree.key nowhere", 2, "", "nowhere: not a directory"},
        {"verify -k ../keys/tree.key -e ''", 2, "", "brivox-cli: -e needs a file name, or \"-\" for standard output\n"},
        {"generate -k ../keys/other.txt", 2, "", "Not a Brivox Key File. Use --force"},
        {"generate -k ../keys/new.key -m nosuch", 2, "", "unknown method \"nosuch\""},
        {"generate -k ../keys/new.key -m crc", 2, "",
         "brivox-cli: method \"crc\" is ambiguous: CRC-16, CRC-32, CRC-16 Reverse\n"},
        {"generate -k ../keys/new.key -i ''", 2, "", "no files chosen"},
        // Tokens that can never choose a file.
        {"generate -k ../keys/new.key -i '*.txt,*.md'", 2, "",
         "brivox-cli: \"*.txt,*.md\" is not a valid name or pattern\n"},
        {"generate -k ../keys/new.key -i '*.txt;*.md'", 2, "",
         "brivox-cli: \"*.txt;*.md\" is not a valid name or pattern\n"},
        {"generate -k ../keys/new.key -x sub/b.dat", 2, "",
         "brivox-cli: \"sub/b.dat\" is not a valid name or pattern\n"},
        {"generate -k ../keys/new.key -i 'README .hidden'", 2, "",
         "brivox-cli: \".hidden\" is not a valid name or pattern\n"},
        {"generate -k ../keys/new.key -x '*.gz /tmp'", 2, "", "brivox-cli: \"/tmp\" is not a valid name or pattern\n"},
        {"generate -k ../keys/new.key -i " + std::string(256, 'n'), 2, "", "\" is not a valid name or pattern\n"},
        // Nothing chosen: no key file is created, none is changed.
        {"generate -k ../keys/new.key -i '*.xyz'", 1, "", "brivox-cli: No files chosen.\n"},
        {"generate -k ../keys/new.key -i nosuchname", 1, "", "brivox-cli: No files chosen.\n"},
        {"generate -k ../keys/good.key -i '*.dat'", 1, "", "brivox-cli: No files chosen.\n"},
        {"generate -k ../keys/good.key --overwrite -i '*.txt' -x '*.txt'", 1, "", "brivox-cli: No files chosen.\n"},
        {"generate -k ../keys/good.key --overwrite -i README -x README", 1, "", "brivox-cli: No files chosen.\n"},
        {"generate -q -k ../keys/sub.key -r -i '*.dat'", 0, "", ""},
        {"generate -q -k ../keys/comma.key -i 'a,b.txt README'", 0, "", ""},
        {"generate -k ../no/such/dir/new.key", 2, "", "Cannot write the Key File."},  // the dialog's words
        {"verify -k /dev/null", 2, "", "Cannot read the Key File. (Not a regular file)"},
        {"generate --bogus -k ../keys/new.key", 2, "", "--bogus"},
        {"generate -q -k ../keys/other.txt --force -i README", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome outcome = RunProgram(tree, c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.out);
        if (c.errPart.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            // Only a part is looked for, as many of these messages also hold a path or further
            // advice.
            EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
        }
    }
    // Shows that the last case really replaced the text file with a key file.
    EXPECT_TRUE(ReadFile(keys + "other.txt").starts_with(std::string(kKeyFileHeader) + "Method:"));
    EXPECT_FALSE(fs::exists(keys + "new.key"));
    // One verify and three refused Generate runs, two of them with --overwrite, have used this
    // file by now and must not have changed a byte.
    EXPECT_EQ(ReadFile(keys + "good.key"), kSeedKeyFile);
    // No errors file unless -e names one.
    EXPECT_FALSE(fs::exists(tree + "BRIVOX.ERR"));
    EXPECT_TRUE(fs::exists(keys + "x.err"));
}

// While another run writes the key file, generate, update and join end at
// once with status 2 and leave it as it was.
TEST_F(CliRunTest, ASecondWriterOnAKeyFileEndsAtOnce) {
    WriteFile(keys + "busy.key", kSeedKeyFile);
    WriteFile(keys + "in.key", kSeedKeyFile);
    // Held until the end of the test, so every command in the loop meets it. It is taken in the
    // same process as the commands, so the lock has to hold between two takers within one process.
    WriterLock other = WriterLock::Take(keys + "busy.key", false);
    // If the lock were not held, the commands below would meet no other writer and their messages
    // would prove nothing.
    ASSERT_EQ(other.state(), WriterLock::State::Held);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"generate", "-q", "-k", keys + "busy.key", tree},
         "brivox-cli: " + keys + "busy.key: Another run is writing the Key File. (--wait waits for it)\n"},
        {{"join", "-o", keys + "busy.key", keys + "in.key"},
         "brivox-cli: " + keys + "busy.key: Another run is writing the Key File. (--wait waits for it)\n"},
        {{"update", "-q", "--no-state", "-k", keys + "busy.key", tree},
         "brivox-cli: " + keys + "busy.key: Another run is writing the Key File. (--wait waits for it)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Returning at all is part of the check: a command that waited for the lock would never
        // end, as this thread holds it.
        const Outcome outcome = Cli(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(ReadFile(keys + "busy.key"), kSeedKeyFile);
    }
}

TEST_F(CliRunTest, HelpNamesEveryOption) {
    for (const char* command : {"generate", "verify"}) {
        const Outcome outcome = RunProgram(tree, std::string(command) + " --help");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.out.find("--key-file"), std::string::npos) << outcome.out;
    }
    EXPECT_NE(RunProgram(tree, "generate --help").out.find("--names-only"), std::string::npos);
    // The manual page documents every long option that --help names.
    const std::string manual = ReadFile(test::SourceDir() + "/cli/brivox-cli.1");
    for (const char* command : {"generate", "verify", "update", "join"}) {
        const std::string help = RunProgram(tree, std::string(command) + " --help").out;
        // Each option name runs from behind its two hyphens to the next blank, comma, equals sign
        // or line end. The search goes on just behind those hyphens, and the single hyphens within
        // a name do not match. If the help ended in an option, end would be npos and substr would
        // take the rest.
        for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
            std::size_t end = help.find_first_of(" ,=\n", at);
            std::string option = help.substr(at + 2, end - at - 2);
            std::string escaped;
            // Manual pages write a hyphen as a backslash and a hyphen, so key-file is looked for
            // as key\-file, with two more escaped hyphens in front.
            for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(manual.find("\\-\\-" + escaped), std::string::npos) << command << " --" << option;
        }
    }
}

// The names of a key file's file lines, in order.
std::vector<std::string> FileLineNames(const std::string& keyFile) {
    std::vector<std::string> names;
    std::istringstream lines(keyFile);
    for (std::string line; std::getline(lines, line);) {
        // Only file lines begin with a tab; the header, method and directory lines do not. The
        // name ends at the second tab: in a line for a.txt that tab is at position 6, so five
        // characters are taken from position 1.
        if (line.starts_with('\t')) names.push_back(line.substr(1, line.find('\t', 1) - 1));
    }
    return names;
}

TEST_F(CliRunTest, PlainNamesInExcludeLeaveTheirFilesOut) {
    // Needs a file system that tells upper from lower case; elsewhere this would write over
    // README.
    WriteFile(tree + "readme", "a sibling that differs from README only in case");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;
    };
    // The expected names are in key file order, capitals before small letters and the files of the
    // directory itself before those below it. "README" takes out only that file, not readme.
    // "read" matches without regard to case but takes out just one file, and README is listed
    // first.
    const Case cases[] = {
        {{"-x", "README"}, {"ABCDEFGH", "a.txt", "archive.tar.gz", "locked.bin", "readme", "with blank.txt"}},
        // The first file in Files list order whose name begins with the text.
        {{"-x", "read"}, {"ABCDEFGH", "a.txt", "archive.tar.gz", "locked.bin", "readme", "with blank.txt"}},
        {{"-x", "arch ABC *.bin"}, {"README", "a.txt", "readme", "with blank.txt"}},
        {{"-i", "README a.txt", "-x", "README"}, {"a.txt"}},
        {{"-i", "*.txt ABC", "-x", "ABCD"}, {"a.txt", "with blank.txt"}},
        // Only files of DIR are named: b.dat lies in a subdirectory.
        {{"-r", "-x", "b.dat"},
         {"ABCDEFGH", "README", "a.txt", "archive.tar.gz", "locked.bin", "readme", "with blank.txt", "b.dat",
          "c.TXT", "d e.txt"}},
    };
    for (const Case& c : cases) {
        // The last argument is the exclude text in every row, so it names the case.
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"generate", "-q", "--overwrite", "-m", "md5", "-k", keys + "x.key"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(tree);
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(FileLineNames(ReadFile(keys + "x.key")), c.names);
    }
}

TEST_F(CliRunTest, NamesHoldingControlBytesArePrintedEscaped) {
    // Both names are legal for the file system, but a line end within a name would split its line
    // in the key file. Generate reports such files, leaves them out and ends with status 1.
    WriteFile(tree + "esc\x1B[2Jname", "x");
    WriteFile(tree + "new\nline", "x");
    const Outcome generated = Cli({"generate", "-q", "-k", keys + "n.key", "-i", "*.*", tree});
    EXPECT_EQ(generated.status, 1);
    // The backslash at the start of the path marks a name printed in escaped form, the convention
    // of the GNU checksum tools; the control bytes themselves must not reach the terminal.
    EXPECT_EQ(generated.err, "brivox-cli: \\" + tree + "esc\\x1B[2Jname: Name holds a control character\n" +
                                 "brivox-cli: \\" + tree + "new\\nline: Name holds a control character\n" +
                                 "brivox-cli: 2 file(s) could not be read.\n");

    // Written by hand, because Generate refuses a name with a control byte. The names hold a
    // backslash, an escape byte, valid UTF-8 and a byte that is not UTF-8. Names of eight bytes or
    // more are followed by one tab, shorter ones by two.
    WriteFile(keys + "odd.key", std::string(kKeyFileHeader) + "Method:CRC-32\r\n" + tree + "\r\n" +
                                    "\tback\\slash\t00000000\r\n"
                                    "\tesc\x1B[2Jx\t00000000\r\n"
                                    "\t\xC3\xA9t\xC3\xA9\t\t00000000\r\n"
                                    "\t\xFF.txt\t\t00000000\r\n");
    const Outcome verified = Cli({"verify", "-q", "-k", keys + "odd.key", tree});
    EXPECT_EQ(verified.status, 1);
    // A backslash is doubled and the lone FF byte written as \xFF, both with the mark in front,
    // while valid UTF-8 is printed as it is and gets no mark. The line with the escape byte is
    // reported as damaged and still counts as one of the four errors.
    EXPECT_EQ(verified.out, "\\" + tree + "back\\\\slash: Can't find file\n" +  //
                                "\\" + tree + "esc\\x1B[2Jx: Damaged line\n" +   //
                                tree + "\xC3\xA9t\xC3\xA9: Can't find file\n" +  //
                                "\\" + tree + "\\xFF.txt: Can't find file\n" +   //
                                "4 error(s) detected.\n");
    EXPECT_EQ(verified.err, "");
}

TEST_F(CliRunTest, AFileThatMayNotBeOpenedIsNotCalledMissing) {
    // Only opening fails here. README is still processed, so the run ends with status 1 and counts
    // a single file.
    MakeUnreadable(tree + "a.txt", "");
    const Outcome outcome = Cli({"generate", "-q", "-k", keys + "r.key", "-i", "a.txt README", tree});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "brivox-cli: " + tree + "a.txt: Can't read file: Permission denied\n" +
                               "brivox-cli: 1 file(s) could not be read.\n");
}

// Lets other users read the folders and files under `root`.
void OpenToOthers(const fs::path& root) {
    // The iterator below does not visit root itself, so it is opened first. Directories also need
    // the execute bit, without which another user could list the names but not reach the files.
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::perms more = entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                                    : fs::perms::others_read;
        fs::permissions(entry.path(), more, fs::perm_options::add);
    }
}

// Runs brivox-cli in a child process whose working directory is `dir`, made
// read-only for it: as root, which may write anywhere, the child first
// becomes the user nobody. The exit status; -1 when the child could not be
// set up. The caller's tree must be readable by others.
int RunInReadOnlyDirectory(const std::string& dir, const std::vector<std::string>& args, uid_t nobody,
                           gid_t nogroup) {
    // Taking away the write bits stops the owner as well, but not root, which is why the child
    // gives up root's rights before it runs the command.
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const pid_t child = ::fork();
    if (child == 0) {
        // The order is fixed: once setuid has succeeded, the process may no longer change its
        // groups. Leaving out setgroups would let the child keep root's supplementary groups.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
            ::_exit(125);
        // Done after the change of user, so that user must be able to enter the directory. Status
        // 125 is kept for a failed set-up and is turned into -1 by the parent.
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        std::vector<const char*> argv{"brivox-cli"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        // What the child prints stays in its own memory and is lost; only the status reaches the
        // parent. It leaves through _exit so that exit handlers inherited from the test program do
        // not run a second time.
        std::ostringstream out, err;
        ::_exit(cli::Main(static_cast<int>(argv.size()), argv.data(), {out, err}));
    }
    int raw = 0;
    // A failed fork gives -1, and waitpid with -1 would wait for any child at all, so the sign is
    // tested first.
    const bool waited = child > 0 && ::waitpid(child, &raw, 0) == child;
    // Gives the write right back to the owner alone, so that the tree can be changed and removed
    // again afterwards.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    return waited && WIFEXITED(raw) && WEXITSTATUS(raw) != 125 ? WEXITSTATUS(raw) : -1;
}

TEST_F(CliRunTest, VerifyWritesAnErrorsFileOnlyWhereAsked) {
    ASSERT_EQ(Cli({"generate", "-q", "-r", "-m", "crc-32", "-k", keys + "k.key", tree}).status, 0);
    // A read-only working directory, every file passing.
    const passwd* nobody = ::getpwnam("nobody");
    // Only this part is passed over, with a printed note, as GTEST_SKIP would end the test and
    // lose the checks that follow.
    if (::geteuid() == 0 && nobody == nullptr) {
        std::cout << "[ SKIPPED  ] the read-only working directory: no user nobody to drop root's rights to\n";
    } else {
        // keys ends in a slash, so the first parent_path only drops the slash and the second gives
        // the directory above. All of it is opened, because the other user has to read the key
        // file as well as the tree.
        OpenToOthers(fs::path(keys).parent_path().parent_path());
        // nobody can be null here only when the test does not run as root, and then the child
        // never uses the two ids.
        EXPECT_EQ(RunInReadOnlyDirectory(tree, {"verify", "-q", "-k", keys + "k.key", tree},
                                         nobody ? nobody->pw_uid : 0, nobody ? nobody->pw_gid : 0),
                  0);
        EXPECT_FALSE(fs::exists(tree + "BRIVOX.ERR"));
    }

    WriteFile(tree + "a.txt", "changed\n");
    // Without -e: the failures on standard output, no errors file anywhere.
    const Outcome plain = Cli({"verify", "-q", "-k", keys + "k.key", tree});
    EXPECT_EQ(plain.status, 1);
    // The passing files are not mentioned: just the one failure and the count.
    EXPECT_EQ(plain.out, tree + "a.txt: CRCs don't match (changed since the key file)\n1 error(s) detected.\n");
    EXPECT_EQ(plain.err, "");
    EXPECT_FALSE(fs::exists(tree + "BRIVOX.ERR"));
    // -e -: the report alone on standard output, the rest on standard error.
    const Outcome report = Cli({"verify", "-q", "-k", keys + "k.key", "-e", "-", tree});
    EXPECT_EQ(report.status, 1);
    // The report lists every directory of the key file, even those in which no file failed, and
    // ends its lines in CR LF as the errors file does. The hidden directory is absent because
    // Generate did not enter it.
    EXPECT_EQ(report.out, "Brivox v1.0  --  Errors File\r\n" + keys + "k.key\r\n\r\n" + tree + "\r\n" +
                              "\ta.txt\t\tCRCs don't match\r\n" + tree + "sub/\r\n" + tree + "sub/deeper/\r\n" + tree +
                              "sub two/\r\n");
    EXPECT_EQ(report.err, tree + "a.txt: CRCs don't match (changed since the key file)\n1 error(s) detected.\n");
    // The hyphen must be taken as standard output and not as the name of a file in the working
    // directory.
    EXPECT_FALSE(fs::exists(tree + "-"));
    EXPECT_FALSE(fs::exists(tree + "BRIVOX.ERR"));
}

}  // namespace
}  // namespace brivox
