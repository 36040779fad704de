// SPDX-License-Identifier: MIT
// Directory search over a tree holding every kind of entry the search must
// take or leave: hidden names, special files, links, odd names.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::TempDir;
using test::WriteFile;
using Entry = std::pair<std::uint8_t, std::string>;

// Builds a folder of ordinary, hidden, special and linked entries and checks which of them a
// directory search reports, in what order and with which attribute. Search starts with FindFirst
// and goes on with FindNext while the result is 0; the one record carries the search from call to
// call, so it must be the same object throughout. Mask 0 asks for plain files, and FA_DIREC adds
// directories to them. The remaining tests cover folders that cannot be listed, the root and very
// long paths.
std::vector<Entry> Search(const std::string& pathWithPattern, std::uint8_t mask) {
    std::vector<Entry> found;
    FindRecord record;
    for (int r = FindFirst(pathWithPattern, mask, record); r == 0; r = FindNext(record)) {
        found.emplace_back(record.attrib, record.name);
    }
    EXPECT_EQ(FindNext(record), -1);  // stays at the end
    return found;
}

// This is the longest name that common Linux file systems accept, so a search that cuts names
// short would fail the comparison.
const std::string kLongName = std::string(251, 'n') + ".txt";  // 255 bytes

class DirectorySearch : public ::testing::Test {
protected:
    // If an ASSERT fails in here, the test body is skipped but TearDown still runs, so the members
    // must be fit for cleanup at each step.
    void SetUp() override {
        const std::string& d = dir_.path();
        // The literal is split before "e.txt" because e is a hex digit and would otherwise be read
        // as part of the \x9F escape. The names with a tab or a line feed and those with a leading
        // dot must stay out of the results.
        for (const char* name : {"a.txt", "B.TXT", "with blank.txt", "gr\xC3\xBC\xC3\x9F" "e.txt",
                                 "archive.tar.gz", "noext", "tab\tname.txt", "line\nfeed",
                                 ".hidden", "unreadable.bin"}) {
            WriteFile(d + name, "x");
        }
        WriteFile(d + kLongName, "x");
        for (const char* name : {"sub", "zeta", ".hiddendir"}) ASSERT_EQ(::mkdir((d + name).c_str(), 0755), 0);
        // The FIFO and the socket have names ending in .txt, so when "*.TXT" passes them over it
        // is their kind that decides, not their name.
        ASSERT_EQ(::mkfifo((d + "fifo.txt").c_str(), 0666), 0);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (d + "sock.txt").c_str());
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::symlink("a.txt", (d + "link_file").c_str()), 0);
        ASSERT_EQ(::symlink("sub", (d + "link_dir").c_str()), 0);
        // The two links point at each other, so following either one ends in an error instead of a
        // file.
        ASSERT_EQ(::symlink("loop2", (d + "loop1").c_str()), 0);
        ASSERT_EQ(::symlink("loop1", (d + "loop2").c_str()), 0);
        ASSERT_EQ(::symlink("missing", (d + "dangling").c_str()), 0);
        ASSERT_EQ(::symlink("fifo.txt", (d + "link_fifo").c_str()), 0);
        // A simulated fault works for root as well, whom file permissions would not stop. The
        // predicate uses this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        SetOpenFaultForTesting([this](std::string_view p) { return p == dir_.path() + "unreadable.bin"; });
    }
    void TearDown() override {
        SetOpenFaultForTesting(nullptr);
        ::close(socket_);
    }

    TempDir dir_;
    // With -1 the close in TearDown does no harm when SetUp stops before the socket is made.
    int socket_ = -1;
};

// Byte order puts "B.TXT" (0x42) before "a.txt" (0x61), and the long name of n's before "noext". A
// link to a plain file counts as a file, while looping and dangling links and the link to the FIFO
// are left out.
TEST_F(DirectorySearch, PlainFilesInByteOrder) {
    // An unreadable file is still found: only opening it fails.
    std::vector<Entry> files = {{0, "B.TXT"},          {0, "a.txt"},
                                {0, "archive.tar.gz"}, {0, "gr\xC3\xBC\xC3\x9F" "e.txt"},
                                {0, "link_file"},      {0, kLongName},
                                {0, "noext"},          {0, "unreadable.bin"},
                                {0, "with blank.txt"}};
    EXPECT_EQ(Search(dir_.path() + "*.*", 0), files);
    EXPECT_EQ(_lopen(dir_.path() + "unreadable.bin", OF_READ), HFILE_ERROR);
}

// The dot entries come first although other names with a leading dot are left out. Directories are
// sorted in among the files, and link_dir is missing because a link to a directory is not
// reported.
TEST_F(DirectorySearch, DirectoriesWithDotEntriesAndFiles) {
    std::vector<Entry> all = {{FA_DIREC, "."},    {FA_DIREC, ".."},       {0, "B.TXT"},
                              {0, "a.txt"},       {0, "archive.tar.gz"},  {0, "gr\xC3\xBC\xC3\x9F" "e.txt"},
                              {0, "link_file"},   {0, kLongName},         {0, "noext"},
                              {FA_DIREC, "sub"},  {0, "unreadable.bin"},  {0, "with blank.txt"},
                              {FA_DIREC, "zeta"}};
    EXPECT_EQ(Search(dir_.path() + "*.*", FA_DIREC), all);
}

TEST_F(DirectorySearch, PatternsSelectNames) {
    struct Case {
        std::string pattern;
        std::uint8_t mask;
        std::vector<std::string> names;
    };
    // Letters match in either case, so "A.TXT" finds "a.txt". A lone "*" takes names without an
    // extension, which is why it gives two files here and "*.*" gives nine.
    const std::vector<Case> cases = {
        {"*.TXT", 0, {"B.TXT", "a.txt", "gr\xC3\xBC\xC3\x9F" "e.txt", kLongName, "with blank.txt"}},
        {"*.gz", 0, {"archive.tar.gz"}},
        {"*", 0, {"link_file", "noext"}},
        {"A.TXT", 0, {"a.txt"}},
        {"s*", FA_DIREC, {"sub"}},
        {"nothing.*", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> names;
        for (auto& [attrib, name] : Search(dir_.path() + c.pattern, c.mask)) names.push_back(name);
        EXPECT_EQ(names, c.names);
    }
}

// Each path fails for a different reason: no such folder, a FIFO or a plain file in its place, no
// pattern after the slash, and a text longer than Linux accepts as a path.
TEST(DirectorySearchErrors, UnlistableDirectoriesGiveMinusOne) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() + "fifo").c_str(), 0666), 0);
    WriteFile(dir.path() + "file", "x");
    FindRecord record;
    for (std::string path : {dir.path() + "missing/*.*", dir.path() + "fifo/*.*", dir.path() + "file/*.*",
                             dir.path() + "", std::string(5000, 'a') + "/*.*"}) {
        SCOPED_TRACE(path.substr(0, 80));
        EXPECT_EQ(FindFirst(path, FA_DIREC, record), -1);
        EXPECT_TRUE(record.name.empty());
    }
}

TEST(DirectorySearchErrors, DirectoryWithoutReadPermissionFailsForAUser) {
    TempDir dir;
    std::string locked = dir.path() + "locked/";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    WriteFile(locked + "a.txt", "x");
    // mkdtemp makes the folder with mode 0700, so other users need this change to reach the locked
    // folder inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0311), 0);  // may be entered, not listed
    // Root reads any directory, so the search runs as an ordinary user in a
    // child process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first, because after setuid the process may no longer change it.
        // Exit code 2 means the switch failed, 1 that the search did not give -1, and 0 that it
        // did. _exit ends the child without running the destructor that would delete the parent's
        // folder.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        FindRecord record;
        ::_exit(FindFirst(locked + "*.*", 0, record) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DirectorySearchPaths, RootHasNoDotEntries) {
    const auto entries = Search("/*.*", FA_DIREC);
    // Without this check an empty result would pass the loop below unnoticed.
    ASSERT_FALSE(entries.empty()) << "the root lists nothing: the search failed";
    for (auto& [attrib, name] : entries) {
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
}

TEST(DirectorySearchPaths, FindsAFileInAPathNearTheLimit) {
    TempDir dir;
    std::string path = dir.path();
    const std::string step(200, 'd');
    // Each round adds 201 bytes and runs only if at least 8 remain for the file name. When the
    // loop stops, fewer than 209 remain, which keeps the name within the length checked below.
    while (path.size() + step.size() + 1 + 8 <= kMaxPath) {
        path += step + "/";
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path.size();
    }
    std::string name(kMaxPath - path.size(), 'f');  // the full path is exactly kMaxPath bytes
    ASSERT_LE(name.size(), kMaxName);
    WriteFile(path + name, "x");
    FindRecord record;
    ASSERT_EQ(FindFirst(path + name, 0, record), 0);
    EXPECT_EQ(record.name, name);
    HFILE f = _lopen(path + name, OF_READ);
    EXPECT_NE(f, HFILE_ERROR);
    _lclose(f);
}

}  // namespace
}  // namespace brivox
