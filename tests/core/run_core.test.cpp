// SPDX-License-Identifier: MIT
// Whole runs of the run core without any window: a request in; the key file
// or errors file bytes, the transcript of events and the outcome out. The
// checksums are the engine's known answers, written down.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/core_fixture.h"

namespace brivox::test {
namespace {

// The contents the trees below use, with their CRC-32 as the key files
// hold it: "123456789" 2DFD2D88, "" 00000000, 0xFF 2D02EF8D, 0x80 0x7F
// FB39F4E6, "a" 3AB551CE.
constexpr std::string_view kDigits = "123456789";
constexpr std::string_view kMd5Digits = "C958E708C8E94E3A093CFA23771069B9";

using GenerateCoreTest = CoreThreadsTest;
using VerifyCoreTest = CoreThreadsTest;
BRIVOX_ON_ONE_AND_FOUR_THREADS(GenerateCoreTest);
BRIVOX_ON_ONE_AND_FOUR_THREADS(VerifyCoreTest);

// A tree of every kind of entry a walk meets.
void MakeTree(const CoreTest& t) {
    t.Write("ABCD.TXT", kDigits);
    t.Write("SEVEN.C", "");
    t.Write("sub/EIGHTCHR", "\xff");
    t.Write("sub/deep/x.y", "\x80\x7f");
    t.Write("empty/.hidden", "never");
    t.Write(".dot/A.TXT", "never");
}

TEST_P(GenerateCoreTest, Walks) {
    struct Case {
        const char* what;
        bool subdirs, namesOnly;
        std::vector<std::string> selected;  // Files list entries selected, with no include pattern
        std::string lines;                  // after the header; "D/" stands for the data folder
    } cases[] = {
        {"depth first, every directory its line", true, false, {},
         "Method:CRC-32\r\nD/\r\n\tABCD.TXT\t2DFD2D88\r\n\tSEVEN.C\t\t00000000\r\nD/empty/\r\nD/sub/\r\n"
         "\tEIGHTCHR\t2D02EF8D\r\nD/sub/deep/\r\n\tx.y\t\tFB39F4E6\r\n"},
        {"names only: subdirectories below the start directory's .\\", true, true, {},
         "Method:CRC-32\r\n.\\\r\n\tABCD.TXT\t2DFD2D88\r\n\tSEVEN.C\t\t00000000\r\n.\\empty/\r\n.\\sub/\r\n"
         "\tEIGHTCHR\t2D02EF8D\r\n.\\sub/deep/\r\n\tx.y\t\tFB39F4E6\r\n"},
        {"the top directory only", false, false, {}, "Method:CRC-32\r\nD/\r\n\tABCD.TXT\t2DFD2D88\r\n\tSEVEN.C\t\t00000000\r\n"},
        {"a Files selection chooses in the top directory only", true, false, {"SEVEN.C"},
         "Method:CRC-32\r\nD/\r\n\tSEVEN.C\t\t00000000\r\nD/empty/\r\nD/sub/\r\nD/sub/deep/\r\n"},
    };
    MakeTree(*this);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = GenerateRequest();
        request.includeSubdirs = c.subdirs;
        request.options.namesOnly = c.namesOnly;
        request.options.overwriteKeyFile = true;
        if (!c.selected.empty()) {
            request.include = {};
            request.filesList = {{"ABCD.TXT"}, {"SEVEN.C"}};
            for (ListedFile& entry : request.filesList)
                entry.selected = std::ranges::find(c.selected, entry.name) != c.selected.end();
        }
        events = RecordingEvents{};
        const RunOutcome outcome = Run(request);
        EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
        EXPECT_EQ(outcome.unreadFiles, 0u);
        std::string expected = std::string(kKeyHeader) + c.lines;
        // Searched on past each replacement: the data folder's own name may hold "D/".
        for (std::size_t at = 0; (at = expected.find("D/", at)) != std::string::npos; at += Data().size())
            expected.replace(at, 2, Data());
        EXPECT_EQ(ReadFile(request.keyPath), expected);
    }
    // The events of the last run: directories and files in walk order.
    EXPECT_EQ(events.transcript, (std::vector<std::string>{"options?", "started", "file SEVEN.C", "dir " + Data() + "empty/",
                                                            "dir " + Data() + "sub/", "dir " + Data() + "sub/deep/"}));
}

TEST_P(GenerateCoreTest, DisplayModeShowsEachChecksumUntilCancel) {
    Write("A.TXT", kDigits);
    Write("B.TXT", kDigits);
    Write("C.TXT", kDigits);
    RunRequest request = GenerateRequest(kMd5Method);
    request.useKeyFile = false;
    events.pauseAnswers = {PauseAnswer::Next, PauseAnswer::Cancel};
    const RunOutcome outcome = Run(request);
    EXPECT_EQ(outcome.kind, OutcomeKind::Stopped);
    EXPECT_TRUE(outcome.displayMode);
    const std::string shown = "show " + std::string(kMd5Digits);
    EXPECT_EQ(events.transcript,
              (std::vector<std::string>{"started display wide", "file A.TXT", shown, "file B.TXT", shown}));
    EXPECT_FALSE(std::filesystem::exists(request.keyPath));
}

// Overwriting writes the new key file beside the old one: a run that does
// not finish leaves the old one whole, a finished run replaces it.
TEST_P(GenerateCoreTest, OverwritingReplacesTheKeyFileOnlyWhenTheRunFinishes) {
    Write("A.TXT", kDigits);
    Write("B.TXT", "a");  // CRC-32 3AB551CE
    RunRequest request = GenerateRequest();
    request.options.overwriteKeyFile = true;
    const std::string old = std::string(kKeyHeader) + "Method:MD5\r\n/old/\r\n\tOLD.TXT\t\t" + std::string(kMd5Digits) + "\r\n";
    struct Case {
        const char* what;
        std::function<void(RecordingEvents&)> arrange;
        OutcomeKind outcome;
    } cases[] = {
        {"cancel while reading", [this](RecordingEvents& e) {
             Write("BIG.BIN", std::string(256 * 1024, 'x'));
             e.stopInFile = "BIG.BIN";
         }, OutcomeKind::Stopped},
        {"a new key file that cannot be written", [this](RecordingEvents&) {
             SetWriteFaultForTesting([this](std::string_view path) { return path.starts_with(Keys()); });
         }, OutcomeKind::KeyFileWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(request.keyPath, old);
        events = RecordingEvents{};
        c.arrange(events);
        EXPECT_EQ(Run(request).kind, c.outcome);
        SetWriteFaultForTesting(nullptr);
        EXPECT_EQ(ReadFile(request.keyPath), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Keys()), {}), 1) << "no temporary file left";
        std::filesystem::remove(Data() + "BIG.BIN");
    }
    events = RecordingEvents{};
    EXPECT_EQ(Run(request).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(request.keyPath), std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() +
                                             "\r\n\tA.TXT\t\t2DFD2D88\r\n\tB.TXT\t\t3AB551CE\r\n");
}

// Below the start directory the patterns alone choose, and an exclude match
// beats an include match there as in the start directory.
TEST_P(GenerateCoreTest, InSubdirectoriesAnExcludeMatchBeatsAnIncludeMatch) {
    Write("A.DAT", "a");
    Write("sub/B.TXT", "b");
    Write("sub/C.DAT", "c");  // CRC-32 D4BB30E2: reflected, initial 0, no final XOR
    RunRequest request = GenerateRequest();
    request.includeSubdirs = true;
    AddPattern(request.exclude, "*.TXT");
    ASSERT_EQ(Run(request).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(request.keyPath), std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() +
                                             "\r\n\tA.DAT\t\t3AB551CE\r\n" + Data() + "sub/\r\n\tC.DAT\t\tD4BB30E2\r\n");
}

// Files that cannot be recorded are named and counted, never passed over in
// silence: unreadable files, names no key file line can carry, and the key
// file itself is passed over by identity, not by its name.
TEST_P(GenerateCoreTest, WhatCannotBeRecordedIsNamed) {
    Write("A.TXT", kDigits);
    Write("BAD.TXT", "read fails");
    Write("new\nline.txt", "x");
    Write("tab\tdir/F.TXT", "x");
    RunRequest request = GenerateRequest();
    request.includeSubdirs = true;
    request.keyPath = Data() + "a.key";
    WriteFile(Data() + "A.KEY", kDigits);  // another file that only looks like the key file
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("BAD.TXT"); });
    events.chooseOptions = true;
    events.chosenOptions = GenerateOptions{false, false};

    const RunOutcome outcome = Run(request);

    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    EXPECT_EQ(outcome.unreadFiles, 2u);
    EXPECT_EQ(outcome.unreadDirectories, 1u);
    EXPECT_EQ(events.transcript,
              (std::vector<std::string>{"options?", "started", "unread " + Data() + "new\nline.txt: Name holds a control character",
                                        "file A.KEY", "file A.TXT", "file BAD.TXT",
                                        "unread " + Data() + "BAD.TXT: Can't read file",
                                        "unread " + Data() + "tab\tdir/: Name holds a control character"}));
    EXPECT_EQ(ReadFile(request.keyPath), std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() +
                                             "\r\n\tA.KEY\t\t2DFD2D88\r\n\tA.TXT\t\t2DFD2D88\r\n");
}

// Folders nested under `root` until the path is exactly `length` bytes
// long (ending in '/'), made through descriptors since such paths may be
// longer than the system lets a single call take. Answers the path.
std::string NestTo(const std::string& root, std::size_t length) {
    std::string path = root;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    while (path.size() < length) {
        const std::size_t room = std::min<std::size_t>(200, length - path.size() - 1);
        const std::string name(room, 'd');
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += name + "/";
    }
    ::close(fd);
    return path;
}

// A path of exactly the platform's limit is still checksummed; one byte
// more is named as too long.
TEST_P(GenerateCoreTest, PathsAtTheLimit) {
    const std::string deep = NestTo(Data(), kMaxPath - 5);
    const std::string base = deep.substr(Data().size());
    auto make = [&](const std::string& name) {
        int fd = ::open(Data().c_str(), O_RDONLY | O_DIRECTORY);
        const int file = ::openat(fd, (base + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
        ASSERT_GE(file, 0) << (base + name).size();
        ::close(file);
    };
    make("A.TXT");   // exactly the limit
    make("AB.TXT");  // one byte more
    RunRequest request = GenerateRequest();
    request.includeSubdirs = true;
    const RunOutcome outcome = Run(request);
    EXPECT_EQ(outcome.unreadFiles, 1u);
    EXPECT_NE(std::ranges::find(events.transcript, "unread " + deep + "AB.TXT: Path too long"), events.transcript.end());
    EXPECT_NE(ReadFile(request.keyPath).find("\tA.TXT\t\t00000000\r\n"), std::string::npos);
}

TEST_P(GenerateCoreTest, NothingChosenEndsAtOnce) {
    Write("A.TXT", kDigits);
    RunRequest request = GenerateRequest();
    request.include = {};
    request.filesList = {{"A.TXT", false}};
    EXPECT_EQ(Run(request).kind, OutcomeKind::NothingChosen);
    EXPECT_TRUE(events.transcript.empty());
    EXPECT_FALSE(std::filesystem::exists(request.keyPath));
}

// A key file with every kind of result, verified with pauses answered in
// turn; the errors file holds each directory and failure.
TEST_P(VerifyCoreTest, ResultsPausesAndTheErrorsFile) {
    Write("A.TXT", kDigits);
    Write("CHANGED.TXT", "changed");
    Write("UNREAD.TXT", kDigits);
    Write("sub/B.TXT", "\xff");
    RunRequest request = VerifyRequest();
    WriteFile(request.keyPath, std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n" +
                                   "\tA.TXT\t\t2dfd2d88\r\n"  // lower case matches
                                   "\tCHANGED.TXT\t2DFD2D88\r\n"
                                   "\tGONE.TXT\t2DFD2D88\r\n"
                                   "\tUNREAD.TXT\t2DFD2D88\r\n"
                                   "\tNOSUM.TXT\r\n" +
                                   Data() + "sub/\r\n\tB.TXT\t\t2D02EF8D\r\n");
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("UNREAD.TXT"); });
    events.pauseAnswers = {PauseAnswer::Next, PauseAnswer::Finish};

    const RunOutcome outcome = Run(request);

    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    EXPECT_EQ(outcome.errors, 4u);
    EXPECT_EQ(outcome.filesChecked, 3u);
    const std::string d = Data();
    EXPECT_EQ(events.transcript,
              (std::vector<std::string>{"started", "dir ", "dir " + d, "file A.TXT", "verified " + d + "A.TXT: Passed",
                                        "file CHANGED.TXT", "verified " + d + "CHANGED.TXT: CRCs don't match", "pause",
                                        "file GONE.TXT", "verified " + d + "GONE.TXT: Can't find file", "pause",
                                        "file UNREAD.TXT", "verified " + d + "UNREAD.TXT: Can't read file",
                                        "file NOSUM.TXT", "verified " + d + "NOSUM.TXT: No checksum", "dir " + d + "sub/",
                                        "file B.TXT", "verified " + d + "sub/B.TXT: Passed"}));
    EXPECT_EQ(ReadFile(request.errorsPath), std::string(kErrorsHeader) + request.keyPath + "\r\n\r\n" + d + "\r\n" +
                                                "\tCHANGED.TXT\tCRCs don't match\r\n"
                                                "\tGONE.TXT\tCan't find file\r\n"
                                                "\tUNREAD.TXT\tCan't read file\r\n"
                                                "\tNOSUM.TXT\tNo checksum\r\n" +
                                                d + "sub/\r\n");
}

// Runs that must never end in "All files verified OK.".
TEST_P(VerifyCoreTest, NoFalseSuccess) {
    RunRequest request = VerifyRequest();
    const std::string key = std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t2DFD2D88\r\n";
    Write("A.TXT", kDigits);
    struct Case {
        const char* what;
        std::string keyFile;
        std::function<void(RunRequest&)> arrange;
        OutcomeKind outcome;
        bool keyFileKept;
    } cases[] = {
        {"no file line at all", std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n", nullptr,
         OutcomeKind::NoFilesToVerify, true},
        {"the errors file is the key file", key, [](RunRequest& r) { r.errorsPath = r.keyPath; },
         OutcomeKind::ErrorsFileIsKeyFile, true},
        {"the errors file is the key file under another name", key,
         [this](RunRequest& r) {
             std::filesystem::create_hard_link(r.keyPath, Keys() + "LINK.ERR");
             r.errorsPath = Keys() + "LINK.ERR";
         },
         OutcomeKind::ErrorsFileIsKeyFile, true},
        {"the errors file cannot be created", key, [this](RunRequest& r) { r.errorsPath = dir / "no/such/E.ERR"; },
         OutcomeKind::ErrorsFileNotWritable, true},
        {"the errors file cannot be written", std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\tA.TXT\t\t00000000\r\n",
         [](RunRequest& r) {
             SetWriteFaultForTesting([path = r.errorsPath](std::string_view p) { return p == path; });
         },
         OutcomeKind::ErrorsFileNotWritable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest r = request;
        std::filesystem::remove(r.errorsPath);
        WriteFile(r.keyPath, c.keyFile);
        if (c.arrange) c.arrange(r);
        events = RecordingEvents{};
        EXPECT_EQ(Run(r).kind, c.outcome);
        SetWriteFaultForTesting(nullptr);
        if (c.keyFileKept) {
            EXPECT_EQ(ReadFile(request.keyPath), c.keyFile);
        }
        std::filesystem::remove(Keys() + "LINK.ERR");
    }
}

// A name with a leading blank goes into the key file and comes back as
// written; a stray Ctrl-Z inside the key file hides nothing after it.
TEST_P(VerifyCoreTest, WhatGenerateWritesVerifiesAsWritten) {
    Write(" lead.txt", kDigits);
    Write("lead.txt", "another file");
    Write("Z.TXT", kDigits);
    RunRequest generate = GenerateRequest();
    generate.include = {};
    generate.filesList = {{" lead.txt", true}};
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    EXPECT_EQ(ReadFile(generate.keyPath),
              std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\t lead.txt\t2DFD2D88\r\n");
    EXPECT_EQ(Run(VerifyRequest()).kind, OutcomeKind::Finished);

    WriteFile(generate.keyPath, std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() + "\r\n\x1a\r\n" +
                                    "\tZ.TXT\t\t00000000\r\n");
    events = RecordingEvents{};
    const RunOutcome outcome = Run(VerifyRequest());
    EXPECT_EQ(outcome.errors, 2u);
    // The Ctrl-Z line is no line a writer wrote: it fails by its number, and
    // the file under it is still checked in the directory before.
    EXPECT_NE(std::ranges::find(events.transcript, "verified (line 5): Damaged line"), events.transcript.end());
    EXPECT_EQ(events.transcript.end()[-2], "verified " + Data() + "Z.TXT: CRCs don't match");
}

// With reportNewFiles, the files of the key file's directories that it does
// not list fail as new; hidden files, the key file and the errors file never
// do, and subdirectories count only with includeSubdirs.
TEST_P(VerifyCoreTest, NewFiles) {
    Write("A.TXT", kDigits);
    Write("NEW.TXT", "n");
    Write(".hidden", "h");
    Write("sub/OLD.TXT", "\xff");
    Write("sub/ADDED.TXT", "a");
    Write("sub/deeper/D.TXT", "d");
    struct Case {
        const char* what;
        bool namesOnly, subdirs;
        std::vector<std::string> fresh;  // relative to the data folder
    } cases[] = {
        {"the listed directories", false, false, {"NEW.TXT", "sub/ADDED.TXT"}},
        {"and their subdirectories", false, true, {"NEW.TXT", "sub/ADDED.TXT", "sub/deeper/D.TXT"}},
        {"a names-only key file", true, false, {"NEW.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = VerifyRequest();
        request.keyPath = Data() + "K.KEY";
        request.errorsPath = Data() + "K.ERR";
        request.reportNewFiles = true;
        request.includeSubdirs = c.subdirs;
        const std::string top = c.namesOnly ? ".\\" : Data();
        std::string key = std::string(kKeyHeader) + "Method:CRC-32\r\n" + top + "\r\n\tA.TXT\t\t2DFD2D88\r\n";
        if (!c.namesOnly) key += Data() + "sub/\r\n\tOLD.TXT\t\t2D02EF8D\r\n";
        WriteFile(request.keyPath, key);
        events = RecordingEvents{};
        const RunOutcome outcome = Run(request);
        std::vector<std::string> reported;
        for (const std::string& line : events.transcript)
            if (line.ends_with(": New file")) reported.push_back(line.substr(9 + Data().size(), line.size() - 9 - Data().size() - 10));
        EXPECT_EQ(reported, c.fresh);
        EXPECT_EQ(outcome.errors, c.fresh.size());
    }
}

// With reportNewFiles, a missing file whose checksum, under its own method,
// is that of exactly one new file and of no other missing file is reported
// once, as moved, at the end of the run; several candidates on either side
// pair nothing.
TEST_P(VerifyCoreTest, MovedFiles) {
    Write("sub/A2.TXT", "a");         // A.TXT moved: the one new file with its checksum
    Write("NB1", "b");                // B.TXT missing, two new files with its checksum
    Write("NB2", "b");
    Write("DN", "\xff");              // D1 and D2 missing with one checksum, one new file with it
    Write("E2", "123456789");         // E1's checksum under CRC-32, but E1 was recorded with Checksum 32
    RunRequest request = VerifyRequest();
    request.reportNewFiles = true;
    request.includeSubdirs = true;
    WriteFile(request.keyPath, std::string(kKeyHeader) + "Method:CRC-32\r\n" + Data() +
                                   "\r\n\tA.TXT\t\t3ab551ce\r\n\tB.TXT\t\tA3BC0074\r\n\tD1\t\t2D02EF8D\r\n"
                                   "\tD2\t\t2D02EF8D\r\nMethod:Checksum 32\r\n\tE1\t\t2DFD2D88\r\n");
    const RunOutcome outcome = Run(request);

    std::vector<std::string> reported;
    for (const std::string& line : events.transcript)
        if (line.starts_with("verified ")) reported.push_back(line.substr(9 + Data().size()));
    ASSERT_EQ(reported.size(), 9u);
    const std::vector<std::string> missing(reported.begin(), reported.begin() + 5);
    EXPECT_EQ(missing, (std::vector<std::string>{"A.TXT: Moved to " + Data() + "sub/A2.TXT", "B.TXT: Can't find file",
                                                 "D1: Can't find file", "D2: Can't find file", "E1: Can't find file"}));
    std::vector<std::string> fresh(reported.begin() + 5, reported.end());
    std::ranges::sort(fresh);
    EXPECT_EQ(fresh, (std::vector<std::string>{"DN: New file", "E2: New file", "NB1: New file", "NB2: New file"}));
    EXPECT_EQ(outcome.errors, 9u);
    EXPECT_EQ(outcome.kind, OutcomeKind::Finished);
    // One line for the moved file, under its own directory's line.
    const std::string errors = ReadFile(request.errorsPath);
    EXPECT_NE(errors.find(Data() + "\r\n\tA.TXT\t\tMoved to " + Data() + "sub/A2.TXT\r\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("A2.TXT\t"), std::string::npos) << errors;
}

}  // namespace
}  // namespace brivox::test
