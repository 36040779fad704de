// SPDX-License-Identifier: MIT
// Sparse files: their holes are not read but computed (the CRCs, the sums)
// or fed from zeros in memory (the digests), and every method gives the
// checksum of the same bytes in a file without holes, through every path a
// file takes: one stream at either buffer size, parts on several threads,
// and the lanes of the multi-file hasher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/checksum_file.h"
#include "engine/lanes.h"
#include "engine/methods.h"
#include "engine/parts.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

struct Region {
    std::uint64_t at, length;
};

// A layout: the file's size and its data regions; the rest is holes. Byte p
// of a data region is (7p + 3) mod 251.
struct Layout {
    const char* name;
    std::uint64_t size;
    std::vector<Region> data;
};

// Holes at the start (past the first read), in the middle (after a MiB of
// data read, so a folded CRC meets it unreduced) and at the end, of odd
// lengths; the second data region crosses the boundary of two parts.
const Layout kAround{"holes around data", 6 * kMiB + 3, {{kMiB + 5, 777}, {4 * kMiB - 1000, 130001}}};
// Nothing but a hole, as `truncate -s` makes.
const Layout kOnlyHole{"only a hole", 3 * kMiB + 1, {}};

char ByteAt(std::uint64_t p) { return static_cast<char>((p * 7 + 3) % 251); }

void WriteSparse(const std::string& path, const Layout& layout) {
    std::ofstream out(path, std::ios::binary);
    for (const Region& r : layout.data) {
        out.seekp(static_cast<std::streamoff>(r.at));
        for (std::uint64_t p = r.at; p < r.at + r.length; ++p) out.put(ByteAt(p));
    }
    out.close();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(layout.size)), 0);
}

void WriteDense(const std::string& path, const Layout& layout) {
    std::string bytes(layout.size, '\0');
    for (const Region& r : layout.data)
        for (std::uint64_t p = r.at; p < r.at + r.length; ++p) bytes[p] = ByteAt(p);
    test::WriteFile(path, bytes);
}

std::uint64_t BytesOnDisk(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

class HolesTest : public ::testing::Test {
protected:
    void TearDown() override { SetSlowReadForTesting(nullptr); }

    // The sparse and the dense file of `layout`; skips where the file
    // system keeps no holes.
    void Make(const Layout& layout) {
        sparse = dir.path() + "sparse.bin";
        dense = dir.path() + "dense.bin";
        WriteSparse(sparse, layout);
        WriteDense(dense, layout);
        if (BytesOnDisk(sparse) * 4 > layout.size) GTEST_SKIP() << "this file system keeps no holes";
    }

    static std::string Stream(const std::string& path, std::uint16_t kind, std::size_t bufferSize) {
        FileReader reader(bufferSize);
        const HFILE file = _lopen(path, OF_READ);
        const FileChecksum sum = ChecksumFile(reader, file, kind);
        _lclose(file);
        return sum.outcome == ChecksumOutcome::Whole ? sum.text : "(not whole)";
    }

    static std::string InParts(const std::string& path, std::uint64_t size, std::uint16_t kind, unsigned threads) {
        const HFILE file = _lopen(path, OF_READ);
        const FileChecksum sum = ChecksumFileInParts(file, size, kind, threads);
        _lclose(file);
        return sum.outcome == ChecksumOutcome::Whole ? sum.text : "(not whole)";
    }

    // The file four times at once in the lanes (side by side in the vector
    // lanes for MD4 and MD5); the texts, which must agree.
    static std::string InLanes(const std::string& path, std::uint16_t kind) {
        MultiFileHasher hasher(kind);
        std::vector<HFILE> files;
        for (std::size_t tag = 0; tag < 4 && hasher.HasRoom(); ++tag) {
            files.push_back(_lopen(path, OF_READ));
            hasher.Add(files.back(), tag);
        }
        std::vector<FileResult> all;
        while (hasher.Busy() > 0) hasher.Advance(all);
        for (HFILE file : files) _lclose(file);
        if (all.size() != files.size()) return "(results lost)";
        std::string text = all[0].checksum.text;
        for (const FileResult& r : all)
            if (r.checksum.outcome != ChecksumOutcome::Whole || r.checksum.text != text) return "(lanes disagree)";
        return text;
    }

    test::TempDir dir;
    std::string sparse, dense;
};

TEST_F(HolesTest, EveryMethodGivesTheChecksumOfTheSameBytesWithoutHoles) {
    // Known answers of the layouts, from independent implementations (zlib,
    // hashlib, a byte-wise CRC-16 and signed sum).
    const std::map<std::pair<const Layout*, std::string_view>, std::string_view> known = {
        {{&kAround, "CRC-32"}, "95DC3BDE"},
        {{&kAround, "ZModem"}, "EFB9A93C"},
        {{&kAround, "CRC-16"}, "FC0C"},
        {{&kAround, "Checksum 32"}, "FFFF188F"},
        {{&kAround, "MD5 (RFC 1321)"}, "1A37DEBFD98B345680EDA4978484B0F2"},
        {{&kAround, "SHA-256"}, "A65B1832A6F8B25FB901FE51CC4CA034A6DF58F3996131FB5373A8AA09EE67C6"},
        {{&kOnlyHole, "ZModem"}, "A07CFA47"},  // the all-ones start carried over the zeros
        {{&kOnlyHole, "CRC-32"}, "00000000"},
        {{&kOnlyHole, "MD5 (RFC 1321)"}, "C5DC5CD5B301F69BC6A4667DC9B782E4"},
        {{&kOnlyHole, "SHA-256"}, "5983281B51C767C831104F52C95E4075F27E6F4FA8DD0526E3929F79176A1217"},
    };
    for (const Layout* layout : {&kAround, &kOnlyHole}) {
        SCOPED_TRACE(layout->name);
        Make(*layout);
        if (IsSkipped()) return;
        for (int method = 0; method < kAllMethodCount; ++method) {
            const std::string_view name = MethodName(method);
            SCOPED_TRACE(name);
            const std::uint16_t kind = MethodKind(method);
            const std::string expected = Stream(dense, kind, kLargeReadBuffer);
            if (const auto it = known.find({layout, name}); it != known.end()) {
                EXPECT_EQ(expected, it->second);
            }
            EXPECT_EQ(Stream(sparse, kind, kLargeReadBuffer), expected);
            EXPECT_EQ(Stream(sparse, kind, kSmallReadBuffer), expected);
            EXPECT_EQ(InLanes(sparse, kind), expected);
            if (CanJoinParts(kind)) {
                EXPECT_EQ(InParts(sparse, layout->size, kind, 2), expected);
                EXPECT_EQ(InParts(sparse, layout->size, kind, 3), expected);
            }
        }
    }
}

// A hole is not read: the file's few reads cover only its data, and the
// position, which the runs show as how far the file is read, moves over
// the hole without going back, to the end; the bytes passed over are
// counted as read.
TEST_F(HolesTest, AHoleIsPassedOverWithoutReadingAndCountsAsRead) {
    Make(kOnlyHole);
    if (IsSkipped()) return;
    int reads = 0;
    SetSlowReadForTesting([&reads](std::string_view) { ++reads; });
    for (const std::uint16_t kind : {KIND_CRC32_INVERTED, KIND_MD5}) {
        SCOPED_TRACE(kind);
        reads = 0;
        const std::uint64_t passedBefore = HoleBytesPassed();
        FileReader reader;
        const HFILE file = _lopen(sparse, OF_READ);
        std::uint64_t shown = 0;
        bool wentBack = false;
        const FileChecksum sum = ChecksumFile(reader, file, kind, [&] {
            const auto at = static_cast<std::uint64_t>(_llseek(file, 0, 1));
            wentBack = wentBack || at < shown;
            shown = at;
            return HookAnswer::Continue;
        });
        _lclose(file);
        EXPECT_EQ(sum.outcome, ChecksumOutcome::Whole);
        EXPECT_FALSE(wentBack);
        EXPECT_EQ(shown, kOnlyHole.size);
        EXPECT_LE(reads, 4);  // read whole, 3 MiB would take 25 reads of 128 KiB
        const std::uint64_t passed = HoleBytesPassed() - passedBefore;
        EXPECT_GT(passed, 2 * kMiB);
        EXPECT_LT(passed, kOnlyHole.size);
    }
}

// A file cut below the size it was measured at fails, hole or not: the
// zeros of a hole are never taken for bytes the file no longer has.
TEST_F(HolesTest, AFileCutWhileReadInPartsFails) {
    Make(kOnlyHole);
    if (IsSkipped()) return;
    for (const std::string& path : {sparse, dense}) {
        for (const std::uint16_t kind : {KIND_CRC32, KIND_SUM8, KIND_BLAKE3}) {
            EXPECT_EQ(InParts(path, 2 * kOnlyHole.size, kind, 2), "(not whole)") << path << ", kind " << kind;
        }
    }
}

}  // namespace
}  // namespace brivox
