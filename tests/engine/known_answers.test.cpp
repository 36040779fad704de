// SPDX-License-Identifier: MIT
// Long known answers: every method over a fixed pattern of lengths 0 to 130
// and of 1 MiB, in every form this processor runs, through the one-file loop
// and through every lane form. The answers were computed by
// tests/engine/known_answers.py, an implementation of its own (bit-by-bit
// CRCs, the MD4 and MD5 rounds from their RFCs), so a wrong byte in any table
// or a wrong step in any form fails here by name, not only by disagreeing
// with another form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "engine/checksum.h"
#include "engine/checksum_file.h"
#include "engine/forms.h"
#include "engine/lanes.h"
#include "engine/methods.h"
#include "support/checksum_of.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

struct KindAnswers {
    std::array<std::string_view, 131> prefixes;  // the first n bytes, n = 0 to 130
    std::string_view mebibyte;                   // the first 1 MiB
};

#include "engine/known_answers.inc"

constexpr std::size_t kMebibyte = 1 << 20;

// The pattern the answers were computed over (known_answers.py, pattern()).
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 167 + (i >> 8) * 13 + 7);
    return bytes;
}

// Each method with the answers of the algorithm it is documented to be; the
// rows name the answers themselves rather than asking the method table.
struct MethodAnswers {
    std::string_view method;
    const KindAnswers& answers;
};
const MethodAnswers kMethods[] = {
    {"Checksum 8", sum8Answers},          {"Checksum 16", sum16Answers},
    {"Checksum 32", sum32Answers},        {"CRC-16", crc16Answers},
    {"CRC-32", crc32Answers},             {"ETHERNET", crc32Answers},
    {"SDLC", ccittAnswers},               {"CCITT", ccittAnswers},
    {"CRC-16 Reverse", crc16ReverseAnswers}, {"SDLC Reverse", ccittReverseAnswers},
    {"LRCC-16", lrc16Answers},            {"IBM", ccittAnswers},
    {"IBM Reverse", ccittReverseAnswers}, {"CCITT Reverse", ccittReverseAnswers},
    {"MD4", md4Answers},                  {"MD5", md5VariantAnswers},
    {"ZModem", crc32InvertedAnswers},     {"PK-Zip", crc32InvertedAnswers},
    {"ARJ", crc32InvertedAnswers},        {"ARC", crc16Answers},
    {"LHA", crc16Answers},                {"Zoo", crc16Answers},
};

std::uint16_t KindOf(std::string_view method) { return KindOfMethod(FindMethodByPrefix(method)); }

using test::ChecksumOf;

class KnownAnswers : public ::testing::Test {
protected:
    void TearDown() override { SetEngineFormForTesting(kHighestEngineForm); }
};

TEST_F(KnownAnswers, EveryMethodInEveryForm) {
    ASSERT_EQ(std::size(kMethods), methodNames.size());
    const std::vector<std::uint8_t> pattern = Pattern(kMebibyte);
    const std::span<const std::uint8_t> bytes(pattern);
    for (EngineForm form : EngineFormsOfThisProcessor()) {
        SetEngineFormForTesting(form);
        for (const MethodAnswers& m : kMethods) {
            SCOPED_TRACE(std::string(m.method) + ", form " + std::to_string(static_cast<int>(form)));
            const std::uint16_t kind = KindOf(m.method);
            for (std::size_t n = 0; n < m.answers.prefixes.size(); ++n)
                EXPECT_EQ(ChecksumOf(kind, bytes.first(n), 64), m.answers.prefixes[n]) << n << " bytes";
            // One run of the whole mebibyte, and runs of a read buffer's size.
            EXPECT_EQ(ChecksumOf(kind, bytes, kMebibyte), m.answers.mebibyte);
            EXPECT_EQ(ChecksumOf(kind, bytes, 4096), m.answers.mebibyte);
        }
    }
}

// A file computed in parts and joined gives the file's answer, for every
// kind that can be joined, in every form: parts of whole pieces, the last
// one with the file's tail; the digests say they cannot be joined.
TEST_F(KnownAnswers, PartsJoinToTheWholeFile) {
    const std::vector<std::uint8_t> pattern = Pattern(kMebibyte);
    const std::span<const std::uint8_t> bytes(pattern);
    struct Split {
        std::size_t length;
        std::vector<std::size_t> parts;  // lengths of all but the last part
    } splits[] = {
        {130, {64}},
        {kMebibyte, {64 * 1000, 192, 4096 * 64}},
        {kMebibyte, {kMebibyte / 2}},
    };
    for (EngineForm form : EngineFormsOfThisProcessor()) {
        SetEngineFormForTesting(form);
        for (const MethodAnswers& m : kMethods) {
            const std::uint16_t kind = KindOf(m.method);
            const bool digest = m.method == "MD4" || m.method == "MD5";
            EXPECT_EQ(CanJoinParts(kind), !digest) << m.method;
            if (digest) continue;
            for (const Split& split : splits) {
                SCOPED_TRACE(std::string(m.method) + ", " + std::to_string(split.length) + " bytes, form " +
                             std::to_string(static_cast<int>(form)));
                CHECKSUMSTATE whole;
                std::size_t at = 0;
                for (std::size_t i = 0; i <= split.parts.size(); ++i) {
                    const std::size_t length = i < split.parts.size() ? split.parts[i] : split.length - at;
                    const std::span<const std::uint8_t> part = bytes.subspan(at, length);
                    CHECKSUMSTATE state;
                    InitChecksumOfPart(state, kind, i == 0);
                    const std::size_t full = length - length % 64;
                    UpdateChecksum(state, part.first(full));
                    UpdateChecksum(state, part.subspan(full));
                    if (i == 0) {
                        whole = state;
                    } else {
                        JoinPart(whole, state, length);
                    }
                    at += length;
                }
                FinishChecksum(whole);
                ChecksumText text;
                const std::string_view expected =
                    split.length == kMebibyte ? m.answers.mebibyte : m.answers.prefixes[split.length];
                EXPECT_EQ(FormatChecksum(whole, text), expected);
            }
        }
    }
}

// The files of every answer length: 0 to 130 bytes, then 1 MiB.
class KnownAnswerFiles : public KnownAnswers {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> pattern = Pattern(kMebibyte);
        for (std::size_t n = 0; n <= 131; ++n) {
            const std::size_t size = n == 131 ? kMebibyte : n;
            paths.push_back(dir.path() + "p" + std::to_string(n));
            test::WriteFile(paths.back(), std::string(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(size)));
        }
    }
    // The answer for file `file` as the key file holds it: upper-case hex.
    static std::string Answer(const KindAnswers& answers, std::size_t file) {
        std::string text(file < answers.prefixes.size() ? answers.prefixes[file] : answers.mebibyte);
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    test::TempDir dir;
    std::vector<std::string> paths;
};

// Through the reader, one file at a time, as a one-thread run reads them.
TEST_F(KnownAnswerFiles, OneFileAtATime) {
    FileReader reader;
    for (const MethodAnswers& m : kMethods) {
        SCOPED_TRACE(std::string(m.method));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const HFILE file = _lopen(paths[i], OF_READ);
            const FileChecksum sum = ChecksumFile(reader, file, KindOf(m.method));
            _lclose(file);
            EXPECT_EQ(sum.outcome, ChecksumOutcome::Whole);
            EXPECT_EQ(sum.text, Answer(m.answers, i)) << paths[i];
        }
    }
}

// Side by side in the lanes: every lane form this processor runs, for the
// two digests (the lanes' own rounds) and one CRC (a single lane).
TEST_F(KnownAnswerFiles, SideBySideInEveryLaneForm) {
    std::vector<LaneForm> forms{LaneForm::Single};
    if (BestLaneForm() >= LaneForm::Avx2) forms.push_back(LaneForm::Avx2);
    if (BestLaneForm() >= LaneForm::Avx512) forms.push_back(LaneForm::Avx512);
    const MethodAnswers cases[] = {kMethods[14], kMethods[15], kMethods[16]};  // MD4, MD5, ZModem
    for (const MethodAnswers& m : cases) {
        for (LaneForm form : forms) {
            SCOPED_TRACE(std::string(m.method) + ", lanes " + std::to_string(static_cast<int>(form)));
            MultiFileHasher hasher(KindOf(m.method), kLargeReadBuffer, form);
            std::vector<HFILE> handles(paths.size(), HFILE_ERROR);
            std::vector<FileResult> ended;
            std::size_t next = 0, done = 0;
            while (next < paths.size() || hasher.Busy() > 0) {
                for (; hasher.HasRoom() && next < paths.size(); ++next) {
                    handles[next] = _lopen(paths[next], OF_READ);
                    hasher.Add(handles[next], next);
                }
                hasher.Advance(ended);
                for (const FileResult& r : ended) {
                    _lclose(handles[r.tag]);
                    EXPECT_EQ(r.checksum.text, Answer(m.answers, r.tag)) << paths[r.tag];
                    ++done;
                }
                ended.clear();
            }
            EXPECT_EQ(done, paths.size());
        }
    }
}

}  // namespace
}  // namespace brivox
