// SPDX-License-Identifier: MIT
// MD4 and MD5 over one block in every lane at once, written once for any
// lane width. Included only by the files of one instruction set each
// (lanes_avx2.cpp, lanes_avx512.cpp), which are built for that set and define
// `Ops`: the vector type V and its operations (Load, Store, Set1, Add,
// Select, Majority, Xor3, I, Rotl<s>, LoadWords). Everything here is a
// template in an unnamed namespace, so each file gets its own copies and no
// code built for a wider set can be shared with the rest of the program.
// Table entries are read in constant expressions only, for the same reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/digest.h"
#include "engine/lanes_kernels.h"

namespace brivox::lanes {
namespace {

// Step i of MD5 on the registers r: the target is a, d, c, b in turn
// (t = 0, 3, 2, 1), the other three follow it in order.
template <class Ops, int i>
inline void Md5Step(typename Ops::V (&r)[4], const typename Ops::V (&x)[16]) {
    using V = typename Ops::V;
    constexpr int t = (4 - i % 4) % 4;
    const V b = r[(t + 1) % 4], c = r[(t + 2) % 4], d = r[(t + 3) % 4];
    V f;
    if constexpr (i < 16) {
        f = Ops::Select(b, c, d);  // F: c where b, else d
    } else if constexpr (i < 32) {
        f = Ops::Select(d, b, c);  // G: b where d, else c
    } else if constexpr (i < 48) {
        f = Ops::Xor3(b, c, d);  // H
    } else {
        f = Ops::I(b, c, d);  // I: c ^ (b | ~d)
    }
    constexpr int s = digest::md5Rotations[(i / 16) * 4 + i % 4];
    constexpr int k = digest::md5WordOrder[i];
    constexpr std::uint32_t constant = digest::md5Constants[i];
    const V input = Ops::Add(x[k], Ops::Set1(constant));
    r[t] = Ops::Add(b, Ops::template Rotl<s>(Ops::Add(Ops::Add(r[t], f), input)));
}

// Step i of MD4: a = (a + f(b, c, d) + X[k] + constant) <<< s.
template <class Ops, int i>
inline void Md4Step(typename Ops::V (&r)[4], const typename Ops::V (&x)[16]) {
    using V = typename Ops::V;
    constexpr int t = (4 - i % 4) % 4;
    const V b = r[(t + 1) % 4], c = r[(t + 2) % 4], d = r[(t + 3) % 4];
    V f;
    if constexpr (i < 16) {
        f = Ops::Select(b, c, d);  // F
    } else if constexpr (i < 32) {
        f = Ops::Majority(b, c, d);  // G
    } else {
        f = Ops::Xor3(b, c, d);  // H
    }
    constexpr int s = digest::md4Rotations[(i / 16) * 4 + i % 4];
    constexpr int k = digest::md4WordOrder[i];
    constexpr std::uint32_t constant = digest::md4RoundConstants[i / 16];
    V input = x[k];
    if constexpr (i >= 16) input = Ops::Add(input, Ops::Set1(constant));
    r[t] = Ops::template Rotl<s>(Ops::Add(Ops::Add(r[t], f), input));
}

template <class Ops, bool kMd5, int i>
inline void Steps(typename Ops::V (&r)[4], const typename Ops::V (&x)[16]) {
    if constexpr (i < (kMd5 ? 64 : 48)) {
        if constexpr (kMd5) {
            Md5Step<Ops, i>(r, x);
        } else {
            Md4Step<Ops, i>(r, x);
        }
        Steps<Ops, kMd5, i + 1>(r, x);
    }
}

// `count` blocks of every lane: lane j's blocks follow each other from
// blocks[j]. The lanes' chaining values are words[0..3][lane].
template <class Ops, bool kMd5>
void LaneBlocks(LaneWords& words, const std::uint8_t* const* blocks, std::size_t count) {
    using V = typename Ops::V;
    V r[4];
    for (int k = 0; k < 4; ++k) r[k] = Ops::Load(words.w[k]);
    for (std::size_t n = 0; n < count; ++n) {
        V x[16];
        Ops::LoadWords(blocks, 64 * n, x);
        V s[4] = {r[0], r[1], r[2], r[3]};
        Steps<Ops, kMd5, 0>(s, x);
        for (int k = 0; k < 4; ++k) r[k] = Ops::Add(r[k], s[k]);
    }
    for (int k = 0; k < 4; ++k) Ops::Store(words.w[k], r[k]);
}

}  // namespace
}  // namespace brivox::lanes
