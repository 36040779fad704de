// SPDX-License-Identifier: MIT
// MD4 and the MD5 variant with their rounds written out: the same functions
// as md.cpp, every operation with its message word, constant and rotation in
// place, so that the compiler keeps the four chaining values in registers.
#include <bit>
#include <cstring>

#include "engine/digest.h"
#include "engine/forms.h"

namespace brivox {
namespace {

using digest::Block;
using Word = std::uint32_t;

void Decode(Block block, Word (&x)[16]) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(x, block.data(), 64);
    } else {
        for (std::size_t i = 0; i < 16; ++i)
            x[i] = Word{block[4 * i]} | Word{block[4 * i + 1]} << 8 | Word{block[4 * i + 2]} << 16 |
                   Word{block[4 * i + 3]} << 24;
    }
}

// The round functions, in forms with fewer operations but the same values:
// F picks c or d by b; MD4's G is the majority of b, c and d; MD5's G picks b
// or c by d.
// Each step's newest value is b, so every form keeps b's path short: b enters
// last, through one or two operations, and what does not need b (c ^ d,
// c | d) is ready before b is.
inline Word F4(Word b, Word c, Word d) { return d ^ (b & (c ^ d)); }
inline Word H4(Word b, Word c, Word d) { return b ^ (c ^ d); }
inline Word F5(Word b, Word c, Word d) { return d ^ (b & (c ^ d)); }
inline Word H5(Word b, Word c, Word d) { return b ^ (c ^ d); }
inline Word I5(Word b, Word c, Word d) { return c ^ (b | ~d); }

// MD4: a = (a + f(b, c, d) + X[k] + constant) <<< s. The sum of a and the
// input is formed first, so only one addition follows f.
template <Word (*f)(Word, Word, Word), int s>
inline void Step4(Word& a, Word b, Word c, Word d, Word input) {
    a = std::rotl(f(b, c, d) + (a + input), s);
}

// MD5: a = b + ((a + f(b, c, d) + X[k] + T[i]) <<< s).
template <Word (*f)(Word, Word, Word), int s>
inline void Step5(Word& a, Word b, Word c, Word d, Word input) {
    a = b + std::rotl(f(b, c, d) + (a + input), s);
}

// MD4's G, the majority, is (c & d) | (b & (c ^ d)): again two halves with
// no bit in common, the first ready before b.
template <int s>
inline void Step4G(Word& a, Word b, Word c, Word d, Word input) {
    const Word early = a + input + (c & d);
    a = std::rotl(early + (b & (c ^ d)), s);
}

// MD5's G, (b & d) | (c & ~d): the two halves share no bit, so they may be
// added instead of ORed, and the half without b is added before b is known.
template <int s>
inline void Step5G(Word& a, Word b, Word c, Word d, Word input) {
    const Word early = a + input + (c & ~d);
    a = b + std::rotl(early + (b & d), s);
}

void Md4TransformUnrolled(CHECKSUMSTATE& state, Block block) {
    Word x[16];
    Decode(block, x);
    Word a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3];
    // Round 1
    Step4<F4, 3>(a, b, c, d, x[0]);
    Step4<F4, 7>(d, a, b, c, x[1]);
    Step4<F4, 11>(c, d, a, b, x[2]);
    Step4<F4, 19>(b, c, d, a, x[3]);
    Step4<F4, 3>(a, b, c, d, x[4]);
    Step4<F4, 7>(d, a, b, c, x[5]);
    Step4<F4, 11>(c, d, a, b, x[6]);
    Step4<F4, 19>(b, c, d, a, x[7]);
    Step4<F4, 3>(a, b, c, d, x[8]);
    Step4<F4, 7>(d, a, b, c, x[9]);
    Step4<F4, 11>(c, d, a, b, x[10]);
    Step4<F4, 19>(b, c, d, a, x[11]);
    Step4<F4, 3>(a, b, c, d, x[12]);
    Step4<F4, 7>(d, a, b, c, x[13]);
    Step4<F4, 11>(c, d, a, b, x[14]);
    Step4<F4, 19>(b, c, d, a, x[15]);
    // Round 2
    Step4G<3>(a, b, c, d, x[0] + 0x5A827999u);
    Step4G<5>(d, a, b, c, x[4] + 0x5A827999u);
    Step4G<9>(c, d, a, b, x[8] + 0x5A827999u);
    Step4G<13>(b, c, d, a, x[12] + 0x5A827999u);
    Step4G<3>(a, b, c, d, x[1] + 0x5A827999u);
    Step4G<5>(d, a, b, c, x[5] + 0x5A827999u);
    Step4G<9>(c, d, a, b, x[9] + 0x5A827999u);
    Step4G<13>(b, c, d, a, x[13] + 0x5A827999u);
    Step4G<3>(a, b, c, d, x[2] + 0x5A827999u);
    Step4G<5>(d, a, b, c, x[6] + 0x5A827999u);
    Step4G<9>(c, d, a, b, x[10] + 0x5A827999u);
    Step4G<13>(b, c, d, a, x[14] + 0x5A827999u);
    Step4G<3>(a, b, c, d, x[3] + 0x5A827999u);
    Step4G<5>(d, a, b, c, x[7] + 0x5A827999u);
    Step4G<9>(c, d, a, b, x[11] + 0x5A827999u);
    Step4G<13>(b, c, d, a, x[15] + 0x5A827999u);
    // Round 3
    Step4<H4, 3>(a, b, c, d, x[0] + 0x6ED9EBA1u);
    Step4<H4, 9>(d, a, b, c, x[8] + 0x6ED9EBA1u);
    Step4<H4, 11>(c, d, a, b, x[4] + 0x6ED9EBA1u);
    Step4<H4, 15>(b, c, d, a, x[12] + 0x6ED9EBA1u);
    Step4<H4, 3>(a, b, c, d, x[2] + 0x6ED9EBA1u);
    Step4<H4, 9>(d, a, b, c, x[10] + 0x6ED9EBA1u);
    Step4<H4, 11>(c, d, a, b, x[6] + 0x6ED9EBA1u);
    Step4<H4, 15>(b, c, d, a, x[14] + 0x6ED9EBA1u);
    Step4<H4, 3>(a, b, c, d, x[1] + 0x6ED9EBA1u);
    Step4<H4, 9>(d, a, b, c, x[9] + 0x6ED9EBA1u);
    Step4<H4, 11>(c, d, a, b, x[5] + 0x6ED9EBA1u);
    Step4<H4, 15>(b, c, d, a, x[13] + 0x6ED9EBA1u);
    Step4<H4, 3>(a, b, c, d, x[3] + 0x6ED9EBA1u);
    Step4<H4, 9>(d, a, b, c, x[11] + 0x6ED9EBA1u);
    Step4<H4, 11>(c, d, a, b, x[7] + 0x6ED9EBA1u);
    Step4<H4, 15>(b, c, d, a, x[15] + 0x6ED9EBA1u);
    state.words[0] += a;
    state.words[1] += b;
    state.words[2] += c;
    state.words[3] += d;
}

// T[34] (round 3, word 11, rotation 16) is this MD5's 0x69D96122.
void Md5TransformUnrolled(CHECKSUMSTATE& state, Block block) {
    Word x[16];
    Decode(block, x);
    Word a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3];
    // Round 1
    Step5<F5, 7>(a, b, c, d, x[0] + 0xD76AA478u);
    Step5<F5, 12>(d, a, b, c, x[1] + 0xE8C7B756u);
    Step5<F5, 17>(c, d, a, b, x[2] + 0x242070DBu);
    Step5<F5, 22>(b, c, d, a, x[3] + 0xC1BDCEEEu);
    Step5<F5, 7>(a, b, c, d, x[4] + 0xF57C0FAFu);
    Step5<F5, 12>(d, a, b, c, x[5] + 0x4787C62Au);
    Step5<F5, 17>(c, d, a, b, x[6] + 0xA8304613u);
    Step5<F5, 22>(b, c, d, a, x[7] + 0xFD469501u);
    Step5<F5, 7>(a, b, c, d, x[8] + 0x698098D8u);
    Step5<F5, 12>(d, a, b, c, x[9] + 0x8B44F7AFu);
    Step5<F5, 17>(c, d, a, b, x[10] + 0xFFFF5BB1u);
    Step5<F5, 22>(b, c, d, a, x[11] + 0x895CD7BEu);
    Step5<F5, 7>(a, b, c, d, x[12] + 0x6B901122u);
    Step5<F5, 12>(d, a, b, c, x[13] + 0xFD987193u);
    Step5<F5, 17>(c, d, a, b, x[14] + 0xA679438Eu);
    Step5<F5, 22>(b, c, d, a, x[15] + 0x49B40821u);
    // Round 2
    Step5G<5>(a, b, c, d, x[1] + 0xF61E2562u);
    Step5G<9>(d, a, b, c, x[6] + 0xC040B340u);
    Step5G<14>(c, d, a, b, x[11] + 0x265E5A51u);
    Step5G<20>(b, c, d, a, x[0] + 0xE9B6C7AAu);
    Step5G<5>(a, b, c, d, x[5] + 0xD62F105Du);
    Step5G<9>(d, a, b, c, x[10] + 0x02441453u);
    Step5G<14>(c, d, a, b, x[15] + 0xD8A1E681u);
    Step5G<20>(b, c, d, a, x[4] + 0xE7D3FBC8u);
    Step5G<5>(a, b, c, d, x[9] + 0x21E1CDE6u);
    Step5G<9>(d, a, b, c, x[14] + 0xC33707D6u);
    Step5G<14>(c, d, a, b, x[3] + 0xF4D50D87u);
    Step5G<20>(b, c, d, a, x[8] + 0x455A14EDu);
    Step5G<5>(a, b, c, d, x[13] + 0xA9E3E905u);
    Step5G<9>(d, a, b, c, x[2] + 0xFCEFA3F8u);
    Step5G<14>(c, d, a, b, x[7] + 0x676F02D9u);
    Step5G<20>(b, c, d, a, x[12] + 0x8D2A4C8Au);
    // Round 3
    Step5<H5, 4>(a, b, c, d, x[5] + 0xFFFA3942u);
    Step5<H5, 11>(d, a, b, c, x[8] + 0x8771F681u);
    Step5<H5, 16>(c, d, a, b, x[11] + 0x69D96122u);
    Step5<H5, 23>(b, c, d, a, x[14] + 0xFDE5380Cu);
    Step5<H5, 4>(a, b, c, d, x[1] + 0xA4BEEA44u);
    Step5<H5, 11>(d, a, b, c, x[4] + 0x4BDECFA9u);
    Step5<H5, 16>(c, d, a, b, x[7] + 0xF6BB4B60u);
    Step5<H5, 23>(b, c, d, a, x[10] + 0xBEBFBC70u);
    Step5<H5, 4>(a, b, c, d, x[13] + 0x289B7EC6u);
    Step5<H5, 11>(d, a, b, c, x[0] + 0xEAA127FAu);
    Step5<H5, 16>(c, d, a, b, x[3] + 0xD4EF3085u);
    Step5<H5, 23>(b, c, d, a, x[6] + 0x04881D05u);
    Step5<H5, 4>(a, b, c, d, x[9] + 0xD9D4D039u);
    Step5<H5, 11>(d, a, b, c, x[12] + 0xE6DB99E5u);
    Step5<H5, 16>(c, d, a, b, x[15] + 0x1FA27CF8u);
    Step5<H5, 23>(b, c, d, a, x[2] + 0xC4AC5665u);
    // Round 4
    Step5<I5, 6>(a, b, c, d, x[0] + 0xF4292244u);
    Step5<I5, 10>(d, a, b, c, x[7] + 0x432AFF97u);
    Step5<I5, 15>(c, d, a, b, x[14] + 0xAB9423A7u);
    Step5<I5, 21>(b, c, d, a, x[5] + 0xFC93A039u);
    Step5<I5, 6>(a, b, c, d, x[12] + 0x655B59C3u);
    Step5<I5, 10>(d, a, b, c, x[3] + 0x8F0CCC92u);
    Step5<I5, 15>(c, d, a, b, x[10] + 0xFFEFF47Du);
    Step5<I5, 21>(b, c, d, a, x[1] + 0x85845DD1u);
    Step5<I5, 6>(a, b, c, d, x[8] + 0x6FA87E4Fu);
    Step5<I5, 10>(d, a, b, c, x[15] + 0xFE2CE6E0u);
    Step5<I5, 15>(c, d, a, b, x[6] + 0xA3014314u);
    Step5<I5, 21>(b, c, d, a, x[13] + 0x4E0811A1u);
    Step5<I5, 6>(a, b, c, d, x[4] + 0xF7537E82u);
    Step5<I5, 10>(d, a, b, c, x[11] + 0xBD3AF235u);
    Step5<I5, 15>(c, d, a, b, x[2] + 0x2AD7D2BBu);
    Step5<I5, 21>(b, c, d, a, x[9] + 0xEB86D391u);
    state.words[0] += a;
    state.words[1] += b;
    state.words[2] += c;
    state.words[3] += d;
}

}  // namespace

void UpdateMd4Unrolled(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    digest::UpdateDigest<Md4TransformUnrolled>(state, piece);
}
void UpdateMd5Unrolled(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    digest::UpdateDigest<Md5TransformUnrolled>(state, piece);
}

}  // namespace brivox
