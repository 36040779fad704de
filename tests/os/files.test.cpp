// SPDX-License-Identifier: MIT
// File handles, fault seams and drive classes.
#include "os/files.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <fcntl.h>
#include <unistd.h>

namespace brivox {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Exercises the file handle calls against real files, FIFOs, sockets and devices, mostly inside a
// fresh temporary folder. Handles are ordinary descriptors, so the tests also hand them to fcntl,
// fsync and posix_fadvise. ReadAll drains a handle from its current position and expects the last
// read to give 0, since a negative count means failure rather than the end. The fault seams and
// the umask outlive the call that sets them, so a test that changes them has to put them back.
std::string ReadAll(HFILE file) {
    std::string out;
    std::array<std::uint8_t, 7> chunk{};  // small on purpose: several reads
    long got;
    while ((got = _lread(file, chunk)) > 0) out.append(chunk.begin(), chunk.begin() + got);
    EXPECT_EQ(got, 0);
    return out;
}

TEST(FileHandles, CreateWriteSeekReadRoundTrip) {
    TempDir dir;
    std::string path = dir.path() + "data.bin";
    HFILE out = _lcreat(path);
    ASSERT_NE(out, HFILE_ERROR);
    std::string big(100000, 'x');
    EXPECT_TRUE(_lwrite(out, "hello "));
    // The call reports success or failure without a count, so the read back below is what proves
    // that all 100000 bytes arrived.
    EXPECT_TRUE(_lwrite(out, big));
    _lclose(out);

    HFILE in = _lopen(path, OF_READ);
    ASSERT_NE(in, HFILE_ERROR);
    // Origin 2 counts from the end, so the result is the file's size, 100006. The seek back to 0
    // is needed because ReadAll starts at the current position and would otherwise find nothing.
    EXPECT_EQ(_llseek(in, 0, 2), 6 + 100000);
    EXPECT_EQ(_llseek(in, 0, 0), 0);
    EXPECT_EQ(ReadAll(in), "hello " + big);
    _lclose(in);

    // _lcreat empties an existing file; OF_WRITE keeps the content.
    HFILE again = _lcreat(path);
    ASSERT_NE(again, HFILE_ERROR);
    EXPECT_TRUE(_lwrite(again, "abc"));
    _lclose(again);
    HFILE w = _lopen(path, OF_WRITE);
    ASSERT_NE(w, HFILE_ERROR);
    // Writing starts at offset 0 and replaces bytes in place, so "abc" becomes "Xbc" and the
    // length stays 3.
    EXPECT_TRUE(_lwrite(w, "X"));
    _lclose(w);
    in = _lopen(path, OF_READ);
    EXPECT_EQ(ReadAll(in), "Xbc");
    _lclose(in);
}

TEST(FileHandles, NewFileTakesUmaskedMode) {
    TempDir dir;
    // A requested mode of 0666 with 027 masked out leaves 0640. The old umask is put back before
    // the first assertion, because a failed ASSERT leaves the test at once.
    mode_t old = ::umask(027);
    HFILE f = _lcreat(dir.path() + "m");
    ::umask(old);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A blocking open of a FIFO for reading waits for a writer, and none comes here, so a wrong open
// mode would hang this test rather than fail it.
TEST(FileHandles, RefusesSpecialFilesWithoutBlocking) {
    TempDir dir;
    std::string fifo = dir.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::string sock = dir.path() + "sock";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    // Binding is what creates the socket's entry in the folder. The path has to fit in sun_path,
    // so the temporary folder's path must stay short.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    for (const std::string& path : {fifo, sock, std::string("/dev/null"), dir.path(),
                                    dir.path() + "missing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(_lopen(path, OF_READ), HFILE_ERROR);
        EXPECT_EQ(_lopen(path, OF_WRITE), HFILE_ERROR);
    }
    EXPECT_EQ(_lcreat(fifo), HFILE_ERROR);
    EXPECT_EQ(_lcreat("/dev/null"), HFILE_ERROR);
    ::close(s);
}

TEST(FileHandles, PseudoFileSystemsAreNeverOpened) {
    struct Case {
        std::string path;
        std::string_view fileSystem;
    };
    const Case cases[] = {
        {"/proc/self/pagemap", "procfs"},  // reads on for hundreds of GiB
        {"/proc/kmsg", "procfs"},          // a read waits for kernel messages
        {"/sys/kernel", "sysfs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!fs::exists(c.path)) continue;  // not every machine mounts them
        // The file system is reported by its own name, while OpenForReading gives one shared
        // reason for both kinds.
        EXPECT_EQ(PseudoFileSystemOf(c.path), c.fileSystem);
        ReadOpen opened = OpenForReading(c.path);
        EXPECT_EQ(opened.file, HFILE_ERROR);
        EXPECT_EQ(opened.refusal, kReasonPseudoFileSystem);
        EXPECT_EQ(_lopen(c.path, OF_WRITE), HFILE_ERROR);
        EXPECT_FALSE(TextStream::Open(c.path).ok());
    }
}

TEST(FileHandles, ReadingOpensOnlyRegularFilesAndNeverBlocks) {
    TempDir dir;
    const std::string file = dir.path() + "plain", fifo = dir.path() + "fifo";
    test::WriteFile(file, "data");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);

    EXPECT_EQ(OpenForReading(fifo).refusal, kReasonNotRegularFile);
    EXPECT_EQ(OpenForReading(dir.path()).refusal, kReasonNotRegularFile);
    ReadOpen missing = OpenForReading(dir.path() + "missing");
    EXPECT_EQ(missing.file, HFILE_ERROR);
    // A missing file fails with an empty refusal, so a caller can tell a file turned down for its
    // kind from an open that simply failed.
    EXPECT_EQ(missing.refusal, "");

    // A link through /proc leads to a file on an ordinary file system, and
    // opening follows it. A file opened for reading stays non-blocking.
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor must stay open until OpenForReading has followed this link, because the entry
    // under /proc/self/fd vanishes when it is closed.
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    EXPECT_EQ(PseudoFileSystemOf(viaProc), "");
    ReadOpen opened = OpenForReading(viaProc);
    ::close(fd);
    ASSERT_NE(opened.file, HFILE_ERROR);
    EXPECT_EQ(opened.refusal, "");
    EXPECT_NE(::fcntl(opened.file, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ReadAll(opened.file), "data");
    _lclose(opened.file);
}

TEST(FileHandles, FaultSeamsFailOpenAndRead) {
    TempDir dir;
    std::string a = dir.path() + "a", b = dir.path() + "b";
    for (const std::string& p : {a, b}) {
        HFILE f = _lcreat(p);
        ASSERT_TRUE(_lwrite(f, "content"));
        _lclose(f);
    }
    // The predicates hold references to the local strings, so they must be cleared before the test
    // returns. The open fault hits a and the read fault hits b: b still opens, and its failure
    // shows as -1 from the read.
    SetOpenFaultForTesting([&](std::string_view p) { return p == a; });
    SetReadFaultForTesting([&](std::string_view p) { return p == b; });
    EXPECT_EQ(_lopen(a, OF_READ), HFILE_ERROR);
    HFILE fb = _lopen(b, OF_READ);
    ASSERT_NE(fb, HFILE_ERROR);
    std::array<std::uint8_t, 16> buf{};
    EXPECT_EQ(_lread(fb, buf), -1);
    _lclose(fb);
    SetOpenFaultForTesting(nullptr);
    SetReadFaultForTesting(nullptr);

    // The file that failed to open now reads in full, so the simulated fault has left no trace on
    // it.
    HFILE fa = _lopen(a, OF_READ);
    ASSERT_NE(fa, HFILE_ERROR);
    EXPECT_EQ(ReadAll(fa), "content");
    _lclose(fa);
}

// HFILE_ERROR may be passed on unchecked: reads and seeks answer -1, and writes answer false.
TEST(FileHandles, FailuresReportedOnBadHandles) {
    std::array<std::uint8_t, 4> buf{};
    EXPECT_EQ(_lread(HFILE_ERROR, buf), -1);
    EXPECT_FALSE(_lwrite(HFILE_ERROR, "x"));
    EXPECT_EQ(_llseek(HFILE_ERROR, 0, 2), -1);
}

// A full device: the write must report failure, not success.
TEST(FileHandles, AWriteToAFullDeviceFails) {
    // On Linux this device opens normally and fails writes with ENOSPC. It is opened directly
    // because _lopen turns down device files such as /dev/null.
    HFILE full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(_lwrite(full, "data"));
    ::close(full);
}

// A file's pages dropped from the page cache (written out, then let go with
// POSIX_FADV_DONTNEED) are not cached; once read, they are.
TEST(FileHandles, CachedAtTellsPagesOnDiskFromPagesInMemory) {
    TempDir dir;
    const std::string path = dir.path() + "f";
    test::WriteFile(path, std::string(1 << 20, 'x'));
    struct statfs where {};
    ASSERT_EQ(::statfs(path.c_str(), &where), 0);
    if (where.f_type == 0x01021994 /* tmpfs */ || where.f_type == 0x858458f6 /* ramfs */)
        GTEST_SKIP() << "the temporary folder lives in memory: its pages cannot be dropped";
    const HFILE file = _lopen(path, OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    // POSIX_FADV_DONTNEED leaves dirty pages in the cache, so the data must reach the disk first.
    // In the call after it, offset 0 with length 0 covers the whole file.
    ASSERT_EQ(::fsync(file), 0);
    ASSERT_EQ(::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED), 0);
    EXPECT_FALSE(IsCachedAt(file, 512 * 1024));
    std::array<std::uint8_t, 4096> page{};
    // The 1 MiB file is probed at its middle, and reading the one page there is enough for that
    // offset to count as cached.
    ASSERT_EQ(_lreadat(file, page, 512 * 1024), 4096);
    EXPECT_TRUE(IsCachedAt(file, 512 * 1024));
    _lclose(file);
    EXPECT_TRUE(IsCachedAt(HFILE_ERROR, 0));  // cannot tell: as if cached
}

TEST(DriveType, LocalDirectoriesAreLargeMissingAreSmall) {
    TempDir dir;
    // Drive classes are compared by order, so a class above DRIVE_FIXED passes too, wherever the
    // temporary folder happens to live.
    EXPECT_GE(GetDriveType(dir.path()), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType(dir.path() + "missing/"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType(""), DRIVE_NO_ROOT_DIR);
}

TEST(DriveType, MemoryFileSystemsAreLarge) {
    if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    EXPECT_GE(GetDriveType("/dev/shm/"), DRIVE_FIXED);
}

}  // namespace
// Two paths name one file exactly when device and inode both agree: a hard
// link and a symbolic link are the file, a copy is not, and the same inode
// number on another device is another file.
TEST(FileIdentityTest, OneFileIsOneDeviceAndOneInode) {
    test::TempDir dir;
    const std::string file = dir / "a.txt";
    test::WriteFile(file, "a");
    fs::create_hard_link(file, dir / "hard");
    // The target is resolved from the folder that holds the link, so the bare name is enough.
    fs::create_symlink("a.txt", dir / "soft");
    test::WriteFile(dir / "copy", "a");
    const FileIdentity a = IdentityOf(file);
    ASSERT_TRUE(a.known);
    // The two made-up identities each differ from the file in one number, which tests device and
    // inode separately without needing a second device.
    const struct {
        const char* what;
        FileIdentity other;
        bool same;
    } cases[] = {
        {"itself", IdentityOf(file), true},
        {"a hard link", IdentityOf(dir / "hard"), true},
        {"a symbolic link", IdentityOf(dir / "soft"), true},
        {"a copy", IdentityOf(dir / "copy"), false},
        {"the same inode on another device", FileIdentity{a.device + 1, a.inode, true}, false},
        {"another inode on the same device", FileIdentity{a.device, a.inode + 1, true}, false},
        {"nothing", IdentityOf(dir / "missing"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(a.SameFileAs(c.other), c.same);
        // The answer must not depend on which side asks, so each pair is compared both ways.
        EXPECT_EQ(c.other.SameFileAs(a), c.same);
    }
    EXPECT_FALSE(FileIdentity{}.SameFileAs(FileIdentity{})) << "two unknown files are not one";
    const HFILE handle = _lopen(dir / "hard", OF_READ);
    EXPECT_TRUE(IdentityOfHandle(handle).SameFileAs(a));
    _lclose(handle);
}

}  // namespace brivox
