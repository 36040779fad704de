// SPDX-License-Identifier: MIT
// Faster forms of the reflected table CRCs, with the results of the plain
// kernels in crc.cpp: slicing by eight bytes (portable), and for full 64-byte
// pieces carry-less multiplication folding (x86 with PCLMULQDQ and SSE4.1),
// for long runs of them in 256- or 512-bit registers (crcwide.h).
#include <bit>
#include <cstring>

#include "engine/algorithms.h"
#include "engine/crcwide.h"
#include "engine/forms.h"

#if defined(__x86_64__) || defined(__i386__)
#define BRIVOX_X86 1
#include <immintrin.h>
#endif

namespace brivox {
namespace {

// ---- Shifted tables -------------------------------------------------------------
// For a reflected CRC from a zero register, S_n[b] is the register after the
// byte b followed by n zero bytes. S_0 is the plain table. Because the CRC is
// linear, the register after any run of bytes is the XOR of S_n of each byte,
// n being the number of bytes after it; and a register c fed n zero bytes is
// the XOR of S_(n-1-k) of its byte k, since feeding c's bytes into a zero
// register is the same as starting from c. Each S_n follows from S_(n-1) by
// one more zero byte: S_n[b] = (S_(n-1)[b] >> 8) ^ S_0[S_(n-1)[b] & 0xFF].
//
// Kept: S_0 to S_11 (slicing by eight uses S_0 to S_7; the end of the folding
// uses S_0 to S_11) and S_60 to S_63 (to carry a register over a 64-byte piece).
constexpr int kNearTables = 12;
constexpr int kPieceShift = 64;

template <class Word>
struct ShiftedTables {
    std::array<std::array<Word, 256>, kNearTables> near{};
    std::array<std::array<Word, 256>, 4> piece{};  // piece[k] = S_(63-k)
};

template <class Word>
constexpr ShiftedTables<Word> BuildShiftedTables(Word constant) {
    ShiftedTables<Word> tables{};
    const auto s0 = BuildCrcTable<Word>(constant);
    std::array<Word, 256> s = s0;
    for (int n = 0; n < kPieceShift; ++n) {
        if (n < kNearTables) tables.near[static_cast<std::size_t>(n)] = s;
        if (n >= kPieceShift - 4) tables.piece[static_cast<std::size_t>(kPieceShift - 1 - n)] = s;
        for (auto& v : s) v = static_cast<Word>((v >> 8) ^ s0[v & 0xFF]);
    }
    return tables;
}

// ---- Folding constants ------------------------------------------------------------
// FoldConstant (crcwide.h): x^e mod P laid out for a reflected 64-bit lane;
// the constant that multiplies by x^e is FoldConstant(e).
using crcwide::FoldConstant;

template <class Word, Word kConstant>
struct Crc {
    static constexpr ShiftedTables<Word> tables = BuildShiftedTables<Word>(kConstant);
    // A 64-byte piece is four 128-bit lanes L0..L3 (L0 first, so of highest
    // degree); each lane's first eight bytes A carry x^64 more than its last
    // eight B. Lane j is moved onto L3 by x^(128 * (3 - j)):
    // A by x^(64 + 128 * (3 - j)), B by x^(128 * (3 - j)).
    //
    // Derivation. As a polynomial the piece is
    //     M = L0 x^384 + L1 x^256 + L2 x^128 + L3,   Lj = Aj x^64 + Bj,
    //     M = A0 x^448 + B0 x^384 + A1 x^320 + B1 x^256 + A2 x^192 + B2 x^128 + L3.
    // Only M mod P matters, and x^e may be replaced by x^e mod P, a
    // polynomial of degree below the CRC's width w (16 or 32). Each product
    // Aj (x^e mod P) then has degree below 64 + w <= 96, so the six products
    // and L3 add up (XOR) in one 128-bit lane T with T mod P = M mod P. The
    // names say the exponent handed to FoldConstant less one (k447 multiplies
    // by x^448), the one being the reflected product's extra factor x.
    static constexpr std::uint64_t k447 = FoldConstant<Word>(kConstant, 448);
    static constexpr std::uint64_t k383 = FoldConstant<Word>(kConstant, 384);
    static constexpr std::uint64_t k319 = FoldConstant<Word>(kConstant, 320);
    static constexpr std::uint64_t k255 = FoldConstant<Word>(kConstant, 256);
    static constexpr std::uint64_t k191 = FoldConstant<Word>(kConstant, 192);
    static constexpr std::uint64_t k127 = FoldConstant<Word>(kConstant, 128);
    static constexpr std::uint64_t k63 = FoldConstant<Word>(kConstant, 64);
    // A remainder X carried over a piece moves by x^512: A by x^576, B by x^512.
    static constexpr std::uint64_t k575 = FoldConstant<Word>(kConstant, 576);
    static constexpr std::uint64_t k511 = FoldConstant<Word>(kConstant, 512);
};

static_assert(Crc<std::uint32_t, 0xEDB88320u>::tables.near[0][1] == 0x77073096u);

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Slicing by eight: the register is XORed into the next eight bytes, and the
// eight bytes are then looked up at once, each in the table of its distance
// from the end. The rest goes a byte at a time.
template <class Word, Word kConstant>
Word SliceBy8(Word crc, std::span<const std::uint8_t> bytes) {
    const auto& s = Crc<Word, kConstant>::tables.near;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint64_t v = Load64(p) ^ crc;
        crc = static_cast<Word>(s[7][v & 0xFF] ^ s[6][(v >> 8) & 0xFF] ^ s[5][(v >> 16) & 0xFF] ^
                                s[4][(v >> 24) & 0xFF] ^ s[3][(v >> 32) & 0xFF] ^ s[2][(v >> 40) & 0xFF] ^
                                s[1][(v >> 48) & 0xFF] ^ s[0][v >> 56]);
    }
    for (; n > 0; --n, ++p) crc = static_cast<Word>((crc >> 8) ^ s[0][(crc ^ *p) & 0xFF]);
    return crc;
}

#ifdef BRIVOX_X86
// ---- Folding ------------------------------------------------------------------------
// A 64-byte piece is four 128-bit lanes; six carry-less products move L0, L1
// and L2 onto L3, leaving a 128-bit T with the same remainder modulo P as the
// piece (T = M mod P in degree below 128, M the piece as a polynomial).
template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"))) __m128i FoldFour(__m128i l0, __m128i l1, __m128i l2, __m128i l3) {
    using C = Crc<Word, kConstant>;
    const __m128i k0 = _mm_set_epi64x(static_cast<long long>(C::k383), static_cast<long long>(C::k447));
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(C::k255), static_cast<long long>(C::k319));
    const __m128i k2 = _mm_set_epi64x(static_cast<long long>(C::k127), static_cast<long long>(C::k191));
    __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(l0, k0, 0x00), _mm_clmulepi64_si128(l0, k0, 0x11));
    t = _mm_xor_si128(t, _mm_xor_si128(_mm_clmulepi64_si128(l1, k1, 0x00), _mm_clmulepi64_si128(l1, k1, 0x11)));
    t = _mm_xor_si128(t, _mm_xor_si128(_mm_clmulepi64_si128(l2, k2, 0x00), _mm_clmulepi64_si128(l2, k2, 0x11)));
    return _mm_xor_si128(t, l3);
}

// The register of a 128-bit T: the CRC of its sixteen bytes from a zero
// register. T's first eight bytes fold once more onto its last eight, which
// leaves 96 significant bits in bytes 4 to 15, and those twelve bytes are
// looked up as in slicing.
template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"))) Word Reduce(__m128i t) {
    using C = Crc<Word, kConstant>;
    const auto& near = C::tables.near;
    const __m128i k3 = _mm_set_epi64x(0, static_cast<long long>(C::k63));
    const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(t, k3, 0x00), _mm_unpackhi_epi64(_mm_setzero_si128(), t));
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(r));
    const auto hi = static_cast<std::uint64_t>(_mm_extract_epi64(r, 1));
    return static_cast<Word>(near[11][(lo >> 32) & 0xFF] ^ near[10][(lo >> 40) & 0xFF] ^ near[9][(lo >> 48) & 0xFF] ^
                             near[8][lo >> 56] ^ near[7][hi & 0xFF] ^ near[6][(hi >> 8) & 0xFF] ^
                             near[5][(hi >> 16) & 0xFF] ^ near[4][(hi >> 24) & 0xFF] ^ near[3][(hi >> 32) & 0xFF] ^
                             near[2][(hi >> 40) & 0xFF] ^ near[1][(hi >> 48) & 0xFF] ^ near[0][hi >> 56]);
}

__attribute__((target("sse2"))) inline __m128i Lane(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One full piece from a register c. The register's share and the data's
// share are computed apart and XORed: c moves over the 64 bytes as if they
// were zero (four or two lookups), while the data's CRC from a zero register
// depends on the data alone, so consecutive pieces overlap in the processor.
template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"))) Word FoldPiece(Word crc, const std::uint8_t* p) {
    const auto& piece = Crc<Word, kConstant>::tables.piece;
    const Word data = Reduce<Word, kConstant>(FoldFour<Word, kConstant>(Lane(p), Lane(p + 16), Lane(p + 32), Lane(p + 48)));
    Word carried = static_cast<Word>(piece[0][crc & 0xFF] ^ piece[1][(crc >> 8) & 0xFF]);
    if constexpr (sizeof(Word) == 4) carried ^= static_cast<Word>(piece[2][(crc >> 16) & 0xFF] ^ piece[3][crc >> 24]);
    return static_cast<Word>(data ^ carried);
}

template <class Word, Word kConstant>
Word FoldBytes(Word crc, std::span<const std::uint8_t> bytes) {
    for (; bytes.size() >= 64; bytes = bytes.subspan(64)) crc = FoldPiece<Word, kConstant>(crc, bytes.data());
    return SliceBy8<Word, kConstant>(crc, bytes);
}

// Any piece but a full one, for UpdateCrcFolded below: X (when held) back to
// the register, the bytes folded and sliced, the state plain again. Kept
// apart from the full-piece path so that path needs no stack frame.
template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"), noinline)) void UpdateCrcFoldedOther(CHECKSUMSTATE& state,
                                                                           std::span<const std::uint8_t> piece) {
    constexpr std::uint32_t mask = static_cast<Word>(~Word{0});
    const bool folded = state.unreduced;
    const std::uint32_t high = folded ? 0 : state.words[0] & ~mask;
    const Word crc = folded ? Reduce<Word, kConstant>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.words.data())))
                            : static_cast<Word>(state.words[0]);
    state.words = {high | FoldBytes<Word, kConstant>(crc, piece), 0, 0, 0};
    state.unreduced = false;
}

// The update routine of the vector form. Between full pieces the state holds
// the file so far not as a register but as a 128-bit remainder X in words[0]
// to words[3] (`unreduced` says so; InitChecksum clears it, so a file
// abandoned halfway leaves nothing behind, and FormatChecksum shows no text
// for a state that was never brought back), so that a piece costs eight
// carry-less products and no reduction: the file so far followed by a piece M
// is X * x^512 + M, and X's two halves move by x^576 and x^512 like two more
// lanes. The first full piece starts X from the register c by XORing c into
// its first bytes, as a byte-wise CRC does. A run of full pieces goes through
// this piece by piece in one call. Any other piece, and so the last piece of
// every file, turns X back into the register first (the CRC of X's sixteen
// bytes from zero), and the state is plain again.
template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"))) void FoldedUpdate(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    using C = Crc<Word, kConstant>;
    constexpr std::uint32_t mask = static_cast<Word>(~Word{0});
    if (piece.empty() || piece.size() % 64 != 0) {
        UpdateCrcFoldedOther<Word, kConstant>(state, piece);
        return;
    }
    auto* words = reinterpret_cast<__m128i*>(state.words.data());
    const std::uint8_t* p = piece.data();
    const std::uint8_t* end = p + piece.size();
    __m128i x;
    if (state.unreduced) {
        x = _mm_loadu_si128(words);
    } else {
        const __m128i l0 = _mm_xor_si128(Lane(p), _mm_cvtsi32_si128(static_cast<int>(state.words[0] & mask)));
        x = FoldFour<Word, kConstant>(l0, Lane(p + 16), Lane(p + 32), Lane(p + 48));
        p += 64;
    }
    // The data's lanes fold apart from X, so X's chain from piece to piece is
    // one product and two XORs long.
    const __m128i k = _mm_set_epi64x(static_cast<long long>(C::k511), static_cast<long long>(C::k575));
    for (; p != end; p += 64) {
        const __m128i data = FoldFour<Word, kConstant>(Lane(p), Lane(p + 16), Lane(p + 32), Lane(p + 48));
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
    }
    _mm_storeu_si128(words, x);
    state.unreduced = true;
}

// ---- Wide folding ---------------------------------------------------------------------
// A run of full pieces of at least two groups goes to a wide kernel
// (crcwide.h), which folds its whole groups many lanes at a time; the pieces
// after them go through the 128-bit loop above. What came before the run
// enters the kernel's first lane: a plain register XORed into the first
// bytes, as a byte-wise CRC does; an unreduced X, the file so far modulo P,
// moved forward over that lane first, since the lane's bytes come after it.
using WideKernel = std::size_t (*)(const std::uint8_t*, std::size_t, const std::array<std::uint64_t, 2>&,
                                   std::array<std::uint64_t, 2>&);

template <class Word, Word kConstant>
__attribute__((target("pclmul,sse4.1"))) void WideUpdate(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece,
                                                        WideKernel kernel, std::size_t group) {
    if (piece.size() < 2 * group || piece.size() % 64 != 0) {
        FoldedUpdate<Word, kConstant>(state, piece);
        return;
    }
    using C = Crc<Word, kConstant>;
    constexpr std::uint32_t mask = static_cast<Word>(~Word{0});
    auto* words = reinterpret_cast<__m128i*>(state.words.data());
    __m128i before;
    if (state.unreduced) {
        const __m128i k = _mm_set_epi64x(static_cast<long long>(C::k127), static_cast<long long>(C::k191));
        const __m128i x = _mm_loadu_si128(words);
        before = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
    } else {
        before = _mm_cvtsi32_si128(static_cast<int>(state.words[0] & mask));
    }
    std::array<std::uint64_t, 2> in, out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in.data()), before);
    const std::size_t folded = kernel(piece.data(), piece.size(), in, out);
    _mm_storeu_si128(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out.data())));
    state.unreduced = true;
    if (folded < piece.size()) FoldedUpdate<Word, kConstant>(state, piece.subspan(folded));
}
#endif

}  // namespace

// The 16-bit kinds work on the low half of words[0] and keep its high half.
template <class Word, Word kConstant>
void UpdateCrcSliced(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    if constexpr (sizeof(Word) == 2) {
        const auto low = static_cast<std::uint16_t>(state.words[0]);
        state.words[0] = (state.words[0] & 0xFFFF0000u) | SliceBy8<Word, kConstant>(low, piece);
    } else {
        state.words[0] = SliceBy8<Word, kConstant>(state.words[0], piece);
    }
}

template <class Word, Word kConstant>
void UpdateCrcFolded(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
#ifdef BRIVOX_X86
    FoldedUpdate<Word, kConstant>(state, piece);
#else
    UpdateCrcSliced<Word, kConstant>(state, piece);  // never chosen here
#endif
}

template <class Word, Word kConstant>
void UpdateCrcVector256(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
#ifdef BRIVOX_X86
    WideUpdate<Word, kConstant>(state, piece, crcwide::FoldGroups256<Word, kConstant>, crcwide::kGroup256);
#else
    UpdateCrcSliced<Word, kConstant>(state, piece);  // never chosen here
#endif
}

template <class Word, Word kConstant>
void UpdateCrcVector512(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
#ifdef BRIVOX_X86
    WideUpdate<Word, kConstant>(state, piece, crcwide::FoldGroups512<Word, kConstant>, crcwide::kGroup512);
#else
    UpdateCrcSliced<Word, kConstant>(state, piece);  // never chosen here
#endif
}

#define BRIVOX_CRC_FORMS(Word, constant)                                                                \
    template void UpdateCrcSliced<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>); \
    template void UpdateCrcFolded<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>); \
    template void UpdateCrcVector256<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>); \
    template void UpdateCrcVector512<Word, constant>(CHECKSUMSTATE&, std::span<const std::uint8_t>);
BRIVOX_REFLECTED_CRCS(BRIVOX_CRC_FORMS)
#undef BRIVOX_CRC_FORMS

}  // namespace brivox
