// SPDX-License-Identifier: MIT
// The standard kinds' states; see standard.h.
#include "engine/standard.h"

#include <openssl/evp.h>
#include <xxhash.h>
#if defined(__x86_64__)
// libxxhash's x86 build picks its SSE2, AVX2 or AVX-512 loop by the processor.
#define XXH_DISPATCH_DISABLE_REPLACE 1
#include <xxh_x86dispatch.h>
#define BRIVOX_XXH3_UPDATE XXH3_128bits_update_dispatch
#else
#define BRIVOX_XXH3_UPDATE XXH3_128bits_update
#endif

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/blake3.h"
#include "engine/checksum.h"

namespace brivox {

struct StandardState {
    std::uint16_t kind = kNoKind;
    EVP_MD_CTX* md = nullptr;
    XXH3_state_t* xxh = nullptr;
    std::optional<blake3::Hasher> blake;
    // A BLAKE3 part ends in its top node; joined parts before it wait on
    // the stack until the root is compressed.
    bool part = false;
    std::optional<blake3::Output> top;
    blake3::SubtreeStack joined;
    std::uint64_t partsJoined = 0;
    std::array<std::uint8_t, 64> digest{};
    std::size_t digestLength = 0;

    StandardState() = default;
    StandardState(const StandardState& other);
    StandardState& operator=(const StandardState&) = delete;
    ~StandardState() {
        EVP_MD_CTX_free(md);
        XXH3_freeState(xxh);
    }
};

namespace {

// A piece of this length or a multiple of it is never the last one.
constexpr std::size_t kFullPiece = 64;

// libcrypto answers 0 for a failure; with a fetched digest and a context of
// our own only a lack of memory is left to cause one.
void Check(int answer) {
    if (answer != 1) throw std::bad_alloc();
}

template <class T>
T* Allocated(T* made) {
    if (!made) throw std::bad_alloc();
    return made;
}

// The libcrypto digest of a kind, fetched once for the program and kept.
const EVP_MD* DigestOf(std::uint16_t kind) {
    struct Fetched {
        EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        EVP_MD* sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
        EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    };
    static const Fetched fetched;
    EVP_MD* md = nullptr;
    const char* name = "";
    switch (kind) {
        case KIND_SHA1: md = fetched.sha1, name = "SHA-1"; break;
        case KIND_SHA256: md = fetched.sha256, name = "SHA-256"; break;
        case KIND_SHA512: md = fetched.sha512, name = "SHA-512"; break;
        default: md = fetched.md5, name = "MD5"; break;
    }
    // Only an installation without libcrypto's default provider lacks them.
    if (!md) throw std::runtime_error(std::string("libcrypto offers no ") + name);
    return md;
}

bool UsesLibcrypto(std::uint16_t kind) {
    return kind == KIND_SHA1 || kind == KIND_SHA256 || kind == KIND_SHA512 || kind == KIND_MD5_RFC;
}

void Feed(StandardState& s, std::span<const std::uint8_t> bytes) {
    if (s.md) {
        Check(EVP_DigestUpdate(s.md, bytes.data(), bytes.size()));
    } else if (s.xxh) {
        BRIVOX_XXH3_UPDATE(s.xxh, bytes.data(), bytes.size());  // fails only for a null pointer
    } else if (s.blake) {
        s.blake->Update(bytes);
    }
}

template <std::size_t N>
void Keep(StandardState& s, const std::array<std::uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), s.digest.begin());
    s.digestLength = N;
}

void End(StandardState& s) {
    if (s.md) {
        unsigned length = 0;
        Check(EVP_DigestFinal_ex(s.md, s.digest.data(), &length));
        s.digestLength = length;
    } else if (s.xxh) {
        // The canonical form: the high half first, each half most
        // significant byte first, as xxHash prints it.
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(s.xxh));
        std::array<std::uint8_t, 16> bytes;
        std::copy(std::begin(canonical.digest), std::end(canonical.digest), bytes.begin());
        Keep(s, bytes);
    } else if (s.blake) {
        if (s.part) {
            s.top = s.blake->Top();
        } else {
            Keep(s, s.blake->Finish());
        }
    }
}

}  // namespace

StandardState::StandardState(const StandardState& other)
    : kind(other.kind), blake(other.blake), part(other.part), top(other.top), joined(other.joined),
      partsJoined(other.partsJoined), digest(other.digest), digestLength(other.digestLength) {
    if (other.md) {
        md = Allocated(EVP_MD_CTX_new());
        Check(EVP_MD_CTX_copy_ex(md, other.md));
    }
    if (other.xxh) {
        xxh = Allocated(XXH3_createState());
        XXH3_copyState(xxh, other.xxh);
    }
}

StandardStateBox::StandardStateBox() = default;
StandardStateBox::~StandardStateBox() = default;
StandardStateBox::StandardStateBox(StandardStateBox&&) noexcept = default;
StandardStateBox& StandardStateBox::operator=(StandardStateBox&&) noexcept = default;
StandardStateBox::StandardStateBox(const StandardStateBox& other)
    : state_(other.state_ ? std::make_unique<StandardState>(*other.state_) : nullptr) {}
StandardStateBox& StandardStateBox::operator=(const StandardStateBox& other) {
    if (this != &other) state_ = other.state_ ? std::make_unique<StandardState>(*other.state_) : nullptr;
    return *this;
}
void StandardStateBox::reset(std::unique_ptr<StandardState> state) { state_ = std::move(state); }
void StandardStateBox::clear() { state_.reset(); }

bool IsStandardKind(std::uint16_t kind) { return kind >= KIND_SHA1 && kind <= KIND_MD5_RFC; }

void StartStandard(CHECKSUMSTATE& state, bool wide, std::uint64_t firstByte, bool part) {
    auto s = std::make_unique<StandardState>();
    s->kind = state.kind;
    if (UsesLibcrypto(state.kind)) {
        s->md = Allocated(EVP_MD_CTX_new());
        Check(EVP_DigestInit_ex2(s->md, DigestOf(state.kind), nullptr));
    } else if (state.kind == KIND_XXH3_128) {
        s->xxh = Allocated(XXH3_createState());
        XXH3_128bits_reset(s->xxh);
    } else {
        const auto forms = blake3::WideForms();
        s->blake.emplace(wide && !forms.empty() ? &forms.front() : nullptr, firstByte / blake3::kChunkLength);
        s->part = part;
    }
    state.standard.reset(std::move(s));
}

void UpdateStandard(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    StandardState* s = state.standard.get();
    if (!s) return;
    Feed(*s, piece);
    if (piece.empty() || piece.size() % kFullPiece != 0) End(*s);
}

void FinishStandard(CHECKSUMSTATE& state) {
    StandardState* s = state.standard.get();
    if (!s || !s->top) return;
    Keep(*s, s->joined.Close(*s->top).RootDigest());
    s->top.reset();
}

void JoinStandardPart(CHECKSUMSTATE& whole, const CHECKSUMSTATE& part) {
    StandardState* w = whole.standard.get();
    const StandardState* p = part.standard.get();
    if (!w || !p || !w->top || !p->top) return;
    w->joined.Push(w->top->ChainingValue(), ++w->partsJoined);
    w->top = p->top;
}

std::span<const std::uint8_t> StandardDigest(const CHECKSUMSTATE& state) {
    const StandardState* s = state.standard.get();
    if (!s) return {};
    return std::span<const std::uint8_t>(s->digest).first(s->digestLength);
}

}  // namespace brivox
