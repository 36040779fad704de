// SPDX-License-Identifier: MIT
// BLAKE3 (unkeyed hashing, 32-byte output), written from the algorithm's paper:
// the compression function, the chunk and parent nodes, and a hasher that
// keeps the stack of subtree chaining values. Whole chunks can go through a
// wide form that compresses 8 (AVX2) or 16 (AVX-512) chunks side by side;
// the forms of this processor are listed by WideForms and give the same
// chaining values as the portable one.
//
// A file can be hashed in parts on several threads: each part is a run of
// chunks whose length is a power of two, so it is one complete subtree. Its
// hasher starts at the part's first chunk and ends in its top node (an
// Output, not yet compressed); JoinStack puts the parts' nodes together in
// file order and compresses the root. Private to engine/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brivox::blake3 {

inline constexpr std::size_t kBlockLength = 64;
inline constexpr std::size_t kChunkLength = 1024;
inline constexpr std::size_t kDigestLength = 32;
// Enough subtrees for 2^54 chunks, more than any file offset reaches.
inline constexpr std::size_t kMaxDepth = 54;

// The domain flags of a compression.
inline constexpr std::uint32_t kChunkStart = 1;
inline constexpr std::uint32_t kChunkEnd = 2;
inline constexpr std::uint32_t kParent = 4;
inline constexpr std::uint32_t kRoot = 8;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;
using Digest = std::array<std::uint8_t, kDigestLength>;

// The initial value: the first 32 bits of the fractional parts of the
// square roots of the first eight primes (the same as SHA-256's).
inline constexpr Words8 kIv = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                               0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// The message words each of the 7 rounds takes, in G's order: round 0 in
// order, each next round through the permutation 2 6 3 10 7 0 4 13 1 11 12
// 5 9 14 15 8 of the one before.
inline constexpr std::array<std::array<std::uint8_t, 16>, 7> kSchedule = [] {
    constexpr std::array<std::uint8_t, 16> permutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
    std::array<std::array<std::uint8_t, 16>, 7> rounds{};
    for (std::uint8_t i = 0; i < 16; ++i) rounds[0][i] = i;
    for (std::size_t r = 1; r < 7; ++r)
        for (std::size_t i = 0; i < 16; ++i) rounds[r][i] = rounds[r - 1][permutation[i]];
    return rounds;
}();

// The compression function: the 16-word state after 7 rounds, its halves
// XORed together (words 0 to 7, the chaining value) and the second half
// XORed with the input chaining value (words 8 to 15).
Words16 Compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t blockLength,
                 std::uint32_t flags);
// The 16 message words of a block, each read least significant byte first.
Words16 WordsOf(std::span<const std::uint8_t, kBlockLength> block);

// A node not yet compressed: a chunk's last block or a parent block. Its
// chaining value places it in a tree; RootDigest makes it the root.
struct Output {
    Words8 cv = kIv;
    Words16 block{};
    std::uint64_t counter = 0;
    std::uint32_t blockLength = 0;
    std::uint32_t flags = 0;

    Words8 ChainingValue() const;
    Digest RootDigest() const;
};

// The parent node of two subtrees.
Output ParentOutput(const Words8& left, const Words8& right);

// Chaining values of `count` whole chunks that follow each other from
// `input`, the first numbered `counter`, written as 8 words each into `cvs`.
using ChunksRoutine = void (*)(const std::uint8_t* input, std::uint64_t counter, Words8* cvs);

struct WideForm {
    const char* name;   // "AVX2", "AVX512": benchmark rows, test messages
    std::size_t lanes;  // the chunks of one call
    ChunksRoutine chunks;
};
// The wide forms this processor runs, the widest first; empty when none.
std::span<const WideForm> WideForms();

// The 8- and 16-chunk routines, each in a file of its own built for its
// instruction set (blake3_avx2.cpp, blake3_avx512.cpp).
void ChunksAvx2(const std::uint8_t* input, std::uint64_t counter, Words8* cvs);
void ChunksAvx512(const std::uint8_t* input, std::uint64_t counter, Words8* cvs);

// A stack of subtree chaining values, merged as each new subtree of the
// same size arrives: after n subtrees of equal size it holds one value per
// bit set in n.
class SubtreeStack {
public:
    // Adds the chaining value of the subtree numbered `count` - 1 (1 for the
    // first); its merges are never the root, as more input follows.
    void Push(Words8 cv, std::uint64_t count);
    // The top node of the whole tree whose last subtree is `last`.
    Output Close(const Output& last) const;
    bool Empty() const { return depth_ == 0; }

private:
    std::array<Words8, kMaxDepth> cvs_{};
    std::size_t depth_ = 0;
};

// The hasher of one stream of bytes, or of one part starting at chunk
// `firstChunk`.
class Hasher {
public:
    explicit Hasher(const WideForm* wide = nullptr, std::uint64_t firstChunk = 0);
    void Update(std::span<const std::uint8_t> bytes);
    // The top node of everything fed so far: the root of a whole stream, the
    // subtree of a part.
    Output Top() const;
    Digest Finish() const { return Top().RootDigest(); }

private:
    void CloseChunk();
    void TakeWideChunks(std::span<const std::uint8_t>& bytes);
    void TakeIntoChunk(std::span<const std::uint8_t>& bytes);
    Output ChunkOutput() const;

    const WideForm* wide_;
    std::uint64_t firstChunk_;
    std::uint64_t chunksDone_ = 0;  // the whole chunks on the stack
    Words8 chunkCv_ = kIv;          // the current chunk, at its block `blocksDone_`
    std::array<std::uint8_t, kBlockLength> block_{};
    std::size_t blockFill_ = 0;
    std::size_t blocksDone_ = 0;
    SubtreeStack stack_;
};

// The whole digest of `bytes` in one call (tests, tools).
Digest Hash(std::span<const std::uint8_t> bytes, const WideForm* wide = nullptr);

}  // namespace brivox::blake3
