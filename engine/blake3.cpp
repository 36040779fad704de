// SPDX-License-Identifier: MIT
// The portable BLAKE3 and its hasher; see blake3.h.
#include "engine/blake3.h"

#include <algorithm>
#include <vector>

#include "engine/cpu.h"

#if defined(__x86_64__)
// Hashes a byte stream with BLAKE3, in portable code or with wide forms that do 8 or 16 chunks at
// once. Input is cut into 64-byte blocks and chunks; each finished chunk gives a chaining value,
// which goes on a stack where equal subtrees are merged into parents. The last block and the last
// chunk are held back until more bytes arrive, since they need end flags and may belong to the
// root. Closing folds the stack around that last chunk, and the root is then compressed with its
// own flag.
#define BRIVOX_BLAKE3_X86 1
#endif

namespace brivox::blake3 {
namespace {

// `n` must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The quarter-round on columns and diagonals of the 4 x 4 state.
inline void G(Words16& s, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    s[a] = s[a] + s[b] + x;
    s[d] = Rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = Rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = Rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = Rotr(s[b] ^ s[c], 7);
}

// The first four calls mix the columns and the last four the diagonals, so each word of the state
// is touched twice in a round. `order` picks the message words, so the block itself is never
// rearranged.
void Round(Words16& s, const Words16& m, const std::array<std::uint8_t, 16>& order) {
    G(s, 0, 4, 8, 12, m[order[0]], m[order[1]]);
    G(s, 1, 5, 9, 13, m[order[2]], m[order[3]]);
    G(s, 2, 6, 10, 14, m[order[4]], m[order[5]]);
    G(s, 3, 7, 11, 15, m[order[6]], m[order[7]]);
    G(s, 0, 5, 10, 15, m[order[8]], m[order[9]]);
    G(s, 1, 6, 11, 12, m[order[10]], m[order[11]]);
    G(s, 2, 7, 8, 13, m[order[12]], m[order[13]]);
    G(s, 3, 4, 9, 14, m[order[14]], m[order[15]]);
}

Words8 FirstHalf(const Words16& words) {
    Words8 half;
    std::copy_n(words.begin(), 8, half.begin());
    return half;
}

// Widest first. The list is empty on other processors, or when the CPU offers neither feature.
std::vector<WideForm> FindWideForms() {
    std::vector<WideForm> forms;
#ifdef BRIVOX_BLAKE3_X86
    if (CpuOffers(CpuFeature::Avx512f)) forms.push_back({"AVX512", 16, ChunksAvx512});
    if (CpuOffers(CpuFeature::Avx2)) forms.push_back({"AVX2", 8, ChunksAvx2});
#endif
    return forms;
}

}  // namespace

Words16 Compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t blockLength,
                 std::uint32_t flags) {
    Words16 s = {cv[0],  cv[1],  cv[2],  cv[3],
                 cv[4],  cv[5],  cv[6],  cv[7],
                 kIv[0], kIv[1], kIv[2], kIv[3],
                 static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32), blockLength, flags};
    for (const auto& order : kSchedule) Round(s, block, order);
    // Only the first eight words serve as a chaining value or as the 32-byte digest; the upper
    // eight, mixed with the input value, complete the 64-byte output block.
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

// Assembled byte by byte, least significant first, so the result doesn't depend on the host's byte
// order or on alignment.
Words16 WordsOf(std::span<const std::uint8_t, kBlockLength> block) {
    Words16 words;
    for (std::size_t i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(block[4 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    return words;
}

Words8 Output::ChainingValue() const { return FirstHalf(Compress(cv, block, counter, blockLength, flags)); }

Digest Output::RootDigest() const {
    // The first 32 bytes of the output stream: block 0 of the root, its
    // counter 0 whatever the node's own.
    const Words16 words = Compress(cv, block, 0, blockLength, flags | kRoot);
    Digest digest;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    return digest;
}

Output ParentOutput(const Words8& left, const Words8& right) {
    Output out;
    std::copy(left.begin(), left.end(), out.block.begin());
    std::copy(right.begin(), right.end(), out.block.begin() + 8);
    out.blockLength = kBlockLength;
    out.flags = kParent;
    return out;
}

// Detection runs once, on the first call; the span stays valid because the vector is never changed
// afterwards.
std::span<const WideForm> WideForms() {
    static const std::vector<WideForm> forms = FindWideForms();
    return forms;
}

// ---- The stack of subtrees ----------------------------------------------------------

void SubtreeStack::Push(Words8 cv, std::uint64_t count) {
    // Each trailing zero bit of the count closes a pair of equal subtrees.
    for (; (count & 1) == 0 && depth_ > 0; count >>= 1) cv = ParentOutput(cvs_[--depth_], cv).ChainingValue();
    // `count` includes the chunk being pushed. For chunk 4 (binary 100) two merges happen: with
    // chunk 3, then with the parent of 1 and 2, leaving a single entry. The stack thus holds one
    // subtree for each set bit of the count, largest at the bottom.
    cvs_[depth_++] = cv;
}

Output SubtreeStack::Close(const Output& last) const {
    Output out = last;
    // Goes from the smallest, latest subtree down to the largest, with the running node always on
    // the right. With an empty stack `last` itself is the top node.
    for (std::size_t i = depth_; i > 0; --i) out = ParentOutput(cvs_[i - 1], out.ChainingValue());
    return out;
}

// ---- The hasher -----------------------------------------------------------------------

Hasher::Hasher(const WideForm* wide, std::uint64_t firstChunk) : wide_(wide), firstChunk_(firstChunk) {}

void Hasher::Update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A full chunk is closed only here, when another byte is certain: 1024 bytes leave it
        // open, the 1025th closes it. This also means TakeIntoChunk always has room and the loop
        // advances.
        if (blocksDone_ * kBlockLength + blockFill_ == kChunkLength) CloseChunk();  // more follows
        // Wide calls handle whole chunks only, so they must start on a chunk boundary with nothing
        // buffered.
        if (wide_ && blocksDone_ == 0 && blockFill_ == 0) TakeWideChunks(bytes);
        TakeIntoChunk(bytes);
    }
}

Output Hasher::Top() const { return stack_.Close(ChunkOutput()); }

// Reads the state without changing it, so the top node can be taken and more bytes added
// afterwards.
Output Hasher::ChunkOutput() const {
    Output out;
    out.cv = chunkCv_;
    out.block = WordsOf(block_);
    out.counter = firstChunk_ + chunksDone_;
    out.blockLength = static_cast<std::uint32_t>(blockFill_);
    // A chunk of at most 64 bytes has a single block, which carries both flags. Empty input is
    // such a chunk, with block length 0.
    out.flags = (blocksDone_ == 0 ? kChunkStart : 0) | kChunkEnd;
    return out;
}

void Hasher::CloseChunk() {
    const Words8 cv = ChunkOutput().ChainingValue();
    ++chunksDone_;
    stack_.Push(cv, chunksDone_);
    chunkCv_ = kIv;
    // WordsOf reads all 64 bytes, so a short last block must be followed by zeros, not by remains
    // of the previous one.
    block_.fill(0);
    blockFill_ = 0;
    blocksDone_ = 0;
}

// Whole chunks, a wide call's worth at a time, while more bytes follow them
// (so none of them is the last chunk, which may be the root).
void Hasher::TakeWideChunks(std::span<const std::uint8_t>& bytes) {
    const std::size_t batch = wide_->lanes * kChunkLength;
    // Room for the widest form, 16 lanes.
    std::array<Words8, 16> cvs;
    // Strictly more than a batch: with 8 lanes (8192 bytes), 20000 bytes make two calls and leave
    // 3616 for the single-chunk path, while exactly 8192 make none.
    while (bytes.size() > batch) {
        wide_->chunks(bytes.data(), firstChunk_ + chunksDone_, cvs.data());
        for (std::size_t i = 0; i < wide_->lanes; ++i) stack_.Push(cvs[i], ++chunksDone_);
        bytes = bytes.subspan(batch);
    }
}

// Bytes of the current chunk. A block is compressed only once a byte after
// it is known, so the chunk's last block stays for ChunkOutput.
void Hasher::TakeIntoChunk(std::span<const std::uint8_t>& bytes) {
    const std::size_t chunkLeft = kChunkLength - blocksDone_ * kBlockLength - blockFill_;
    std::span<const std::uint8_t> take = bytes.first(std::min(chunkLeft, bytes.size()));
    bytes = bytes.subspan(take.size());
    const auto compress = [&](std::span<const std::uint8_t, kBlockLength> block) {
        const std::uint32_t flags = blocksDone_ == 0 ? kChunkStart : 0;
        // The counter is the chunk's number and stays the same for all its blocks.
        chunkCv_ = FirstHalf(Compress(chunkCv_, WordsOf(block), firstChunk_ + chunksDone_, kBlockLength, flags));
        ++blocksDone_;
    };
    // A full buffered block is flushed first, which lets the loop below compress straight from the
    // caller's bytes.
    if (blockFill_ == kBlockLength && !take.empty()) {
        compress(block_);
        block_.fill(0);
        blockFill_ = 0;
    }
    while (blockFill_ == 0 && take.size() > kBlockLength) {
        compress(take.first<kBlockLength>());
        take = take.subspan(kBlockLength);
    }
    // Buffers the rest. With 10 bytes already held and 200 to take, it copies 54, 64, 64 and 18,
    // compressing the buffer before each refill.
    while (!take.empty()) {
        if (blockFill_ == kBlockLength) {
            compress(block_);
            block_.fill(0);
            blockFill_ = 0;
        }
        const std::size_t n = std::min(kBlockLength - blockFill_, take.size());
        std::copy_n(take.begin(), n, block_.begin() + static_cast<std::ptrdiff_t>(blockFill_));
        blockFill_ += n;
        take = take.subspan(n);
    }
}

// With a null `wide` every chunk goes through the portable path; the digest is the same.
Digest Hash(std::span<const std::uint8_t> bytes, const WideForm* wide) {
    Hasher hasher(wide);
    hasher.Update(bytes);
    return hasher.Finish();
}

}  // namespace brivox::blake3
