// SPDX-License-Identifier: MIT
// The standard algorithms beside the 22 methods: SHA-1, SHA-224, SHA-256,
// SHA-384, SHA-512, SHA-512/256, BLAKE2b-512 and MD5 as RFC 1321 (OpenSSL's libcrypto, which uses the processor's SHA
// and vector instructions), XXH3-128 (libxxhash) and BLAKE3 (blake3.h). Their
// running state does not fit CHECKSUMSTATE's four words, so a state of
// these kinds carries a StandardState beside them, and its digest is kept
// there as bytes, in the order the algorithm's published form prints them.
//
// The engine cannot fail, and these calls cannot either once set up: each
// libcrypto digest is fetched from the default provider once, at its
// first use, and kept. What is left that can go wrong is the memory for a
// context or a state, which throws std::bad_alloc as any allocation does
// (the run core reports it as a failed worker); a libcrypto call that
// answers failure on a valid context has nothing else left to lack, so it
// is taken as the same shortage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace brivox {

struct CHECKSUMSTATE;
struct StandardState;

// Owns a StandardState; copies are deep, so states can be copied as the
// four words can.
class StandardStateBox {
public:
    StandardStateBox();
    ~StandardStateBox();
    StandardStateBox(const StandardStateBox& other);
    StandardStateBox& operator=(const StandardStateBox& other);
    StandardStateBox(StandardStateBox&&) noexcept;
    StandardStateBox& operator=(StandardStateBox&&) noexcept;

    StandardState* get() const { return state_.get(); }
    void reset(std::unique_ptr<StandardState> state);
    void clear();

private:
    std::unique_ptr<StandardState> state_;
};

// Whether `kind` is one of the standard kinds (13 to 22).
bool IsStandardKind(std::uint16_t kind);

// Starts a standard-kind state: its own context, the wide BLAKE3 form when
// `wide` is set. `firstByte` is where a BLAKE3 part begins in its file
// (a multiple of its power-of-two part length); a part ends in its subtree,
// not in a digest.
void StartStandard(CHECKSUMSTATE& state, bool wide, std::uint64_t firstByte = 0, bool part = false);
// The update routine of every standard kind (UpdateChecksum's piece rules):
// the last piece ends the digest.
void UpdateStandard(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece);
// Ends a BLAKE3 state whose parts were joined: compresses the root.
void FinishStandard(CHECKSUMSTATE& state);
// Appends the BLAKE3 part `part`, fed to its last piece, to `whole`.
void JoinStandardPart(CHECKSUMSTATE& whole, const CHECKSUMSTATE& part);
// The digest bytes of a finished state; empty before its last piece.
std::span<const std::uint8_t> StandardDigest(const CHECKSUMSTATE& state);

}  // namespace brivox
