// SPDX-License-Identifier: MIT
// Every faster form of every kind gives the results of the plain form: on
// random data of random lengths, cut into random pieces, with lengths on both
// sides of every 64-byte boundary, and on the runs of equal bytes that make
// the sums and the 16-bit CRCs wrap.
#include "engine/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "engine/methods.h"

namespace brivox {
namespace {

constexpr std::uint16_t kAllKinds[] = {KIND_CRC16, KIND_CRC16_REVERSE, KIND_CCITT, KIND_CCITT_REVERSE,
                                       KIND_CRC32, KIND_CRC32_INVERTED, KIND_LRC16, KIND_MD4,
                                       KIND_MD5,   KIND_SUM8,          KIND_SUM16, KIND_SUM32};

// Restores the best form after each test, whatever it forced.
class FastForms : public ::testing::Test {
protected:
    void TearDown() override {
        SetEngineFormForTesting(kHighestEngineForm);
        SelectMethod(KIND_CRC16);
    }

    static std::vector<EngineForm> Forms() { return EngineFormsOfThisProcessor(); }
};

bool IsDigest(std::uint16_t kind) { return kind == KIND_MD4 || kind == KIND_MD5; }

// The checksum text of `data` under `kind` in `form`, fed in the pieces that
// `cuts` gives (piece lengths; a digest kind takes multiples of 64), then the
// rest.
std::string Checksum(std::uint16_t kind, EngineForm form, std::span<const std::uint8_t> data,
                     const std::vector<std::size_t>& cuts) {
    SetEngineFormForTesting(form);
    SelectMethod(kind);
    CHECKSUMSTATE state;
    InitChecksum(state);
    for (std::size_t cut : cuts) {
        UpdateChecksum(state, data.first(cut));
        data = data.subspan(cut);
    }
    // What is left goes as its full pieces, then the last piece of 0 to 63.
    const std::size_t full = data.size() - data.size() % 64;
    if (full > 0) UpdateChecksum(state, data.first(full));
    UpdateChecksum(state, data.subspan(full));
    FinishChecksum(state);
    ChecksumText text;
    return std::string(FormatChecksum(state, text));
}

// Random piece lengths that use up at most `length` bytes, leaving a last
// piece: multiples of 64 for the digests (as the reader cuts), any length
// (including 0) for the CRCs and sums.
std::vector<std::size_t> RandomCuts(std::mt19937& rng, std::size_t length, bool digest) {
    std::vector<std::size_t> cuts;
    std::size_t left = length;
    while (left > 0 && rng() % 4 != 0) {
        // Runs of full pieces between odd ones: the vector CRCs carry an
        // unreduced state across full pieces and reduce it at any other.
        std::size_t cut = digest ? 64 * (rng() % (left / 64 + 1))
                          : rng() % 2 ? std::min<std::size_t>(64, left) : rng() % (left + 1);
        if (digest && cut == 0) break;
        cuts.push_back(cut);
        left -= cut;
    }
    return cuts;
}

// The reader's cutting: full pieces of 64, then the rest.
std::vector<std::size_t> PieceCuts(std::size_t length) { return std::vector<std::size_t>(length / 64, 64); }

TEST_F(FastForms, AgreeOnLengthsAroundEveryPieceBoundary) {
    std::mt19937 rng(20261216);
    std::vector<std::uint8_t> data(4 * 64 + 1);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::uint16_t kind : kAllKinds) {
        for (std::size_t length = 0; length <= data.size(); ++length) {
            const auto bytes = std::span<const std::uint8_t>(data).first(length);
            const auto cuts = PieceCuts(length);
            const std::string plain = Checksum(kind, EngineForm::Plain, bytes, cuts);
            for (EngineForm form : Forms())
                ASSERT_EQ(Checksum(kind, form, bytes, cuts), plain)
                    << "kind " << kind << " form " << static_cast<int>(form) << " length " << length;
        }
    }
}

// One long run of full pieces in a single call, the reader's usual call, of
// every length in pieces up to a few wide groups, after each state a run can
// start from: the first register, a register left by an odd piece, an
// unreduced remainder left by full pieces, and that after an odd piece.
TEST_F(FastForms, AgreeOnLongRunsWhateverCameBefore) {
    constexpr std::uint16_t kCrcKinds[] = {KIND_CRC16, KIND_CRC16_REVERSE, KIND_CCITT, KIND_CCITT_REVERSE,
                                           KIND_CRC32, KIND_CRC32_INVERTED, KIND_LRC16};
    const std::vector<std::vector<std::size_t>> before = {{}, {3}, {64}, {3, 128}};
    std::mt19937 rng(20261218);
    std::vector<std::uint8_t> data(2200);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::uint16_t kind : kCrcKinds)
        for (const auto& prefix : before)
            for (std::size_t pieces = 0; pieces <= 24; ++pieces)
                for (std::size_t tail : {0, 1, 63}) {
                    std::vector<std::size_t> cuts = prefix;
                    cuts.push_back(64 * pieces);
                    std::size_t length = tail;
                    for (std::size_t cut : cuts) length += cut;
                    const auto bytes = std::span<const std::uint8_t>(data).first(length);
                    const std::string plain = Checksum(kind, EngineForm::Plain, bytes, PieceCuts(length));
                    for (EngineForm form : Forms())
                        ASSERT_EQ(Checksum(kind, form, bytes, cuts), plain)
                            << "kind " << kind << " form " << static_cast<int>(form) << " before "
                            << prefix.size() << " pieces " << pieces << " tail " << tail;
                }
}

TEST_F(FastForms, AgreeOnRandomLengthsAndRandomPieces) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::uint8_t> data(rng() % 3000);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        for (std::uint16_t kind : kAllKinds) {
            const std::string plain = Checksum(kind, EngineForm::Plain, data, PieceCuts(data.size()));
            for (EngineForm form : Forms()) {
                const auto cuts = RandomCuts(rng, data.size(), IsDigest(kind));
                ASSERT_EQ(Checksum(kind, form, data, cuts), plain)
                    << "kind " << kind << " form " << static_cast<int>(form) << " length " << data.size();
            }
        }
    }
}

// Long runs of one byte: all-0xFF and all-0x80 drive the signed sums far
// negative and past 2^16; all-zero bytes leave a zero CRC register at zero.
TEST_F(FastForms, AgreeOnRunsOfEqualBytes) {
    for (std::uint8_t fill : {0x00, 0x7F, 0x80, 0xFF}) {
        const std::vector<std::uint8_t> data(70000, fill);
        for (std::uint16_t kind : kAllKinds) {
            const std::string plain = Checksum(kind, EngineForm::Plain, data, PieceCuts(data.size()));
            for (EngineForm form : Forms())
                EXPECT_EQ(Checksum(kind, form, data, PieceCuts(data.size())), plain)
                    << "kind " << kind << " form " << static_cast<int>(form) << " fill " << int{fill};
        }
    }
}

// A file left halfway (Cancel, a read error) leaves its state mid-file; the
// next InitChecksum on the same state must start the next file cleanly.
TEST_F(FastForms, StateLeftHalfwayStartsCleanAtInit) {
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (std::uint16_t kind : kAllKinds) {
        const std::string plain = Checksum(kind, EngineForm::Plain, data, PieceCuts(data.size()));
        for (EngineForm form : Forms()) {
            SetEngineFormForTesting(form);
            SelectMethod(kind);
            CHECKSUMSTATE state;
            InitChecksum(state);
            UpdateChecksum(state, std::span<const std::uint8_t>(data).first(64));
            UpdateChecksum(state, std::span<const std::uint8_t>(data).subspan(64, 64));
            InitChecksum(state);  // the next file
            std::span<const std::uint8_t> rest(data);
            for (; rest.size() >= 64; rest = rest.subspan(64)) UpdateChecksum(state, rest.first(64));
            UpdateChecksum(state, rest);
            FinishChecksum(state);
            ChecksumText text;
            EXPECT_EQ(FormatChecksum(state, text), plain) << "kind " << kind << " form " << static_cast<int>(form);
        }
    }
}

// The forms are chosen at SelectMethod: the best form is the default, and a
// form forced by the test hook is never above what the processor runs.
TEST_F(FastForms, ChoiceFollowsTheHookAndTheProcessor) {
    EXPECT_GE(BestEngineForm(), EngineForm::Portable);
    EXPECT_EQ(ChosenEngineForm(), BestEngineForm());
    SetEngineFormForTesting(EngineForm::Plain);
    EXPECT_EQ(ChosenEngineForm(), EngineForm::Plain);
    SetEngineFormForTesting(kHighestEngineForm);
    EXPECT_EQ(ChosenEngineForm(), BestEngineForm());
}

}  // namespace
}  // namespace brivox
