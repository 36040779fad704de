// SPDX-License-Identifier: MIT
// The standard kinds' states; see standard.h.
#include "engine/standard.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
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
    ~StandardState();
};

namespace {

// libcrypto is loaded when a kind first needs it, not at start-up: loading
// it costs every run of the programs a few milliseconds, and over ten from
// a cold disk, though most runs use none of its digests. Its calls are
// reached through this table, filled from the library of the major version
// the program was built against.
struct Libcrypto {
    decltype(&EVP_MD_fetch) mdFetch;
    decltype(&EVP_MD_CTX_new) ctxNew;
    decltype(&EVP_MD_CTX_free) ctxFree;
    decltype(&EVP_MD_CTX_copy_ex) ctxCopy;
    decltype(&EVP_DigestInit_ex2) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

std::string LibcryptoName() { return "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR); }

template <class F>
void Bind(void* library, F& function, const char* symbol) {
    function = reinterpret_cast<F>(::dlsym(library, symbol));
    if (!function) throw std::runtime_error(LibcryptoName() + " lacks " + symbol);
}

Libcrypto LoadLibcrypto() {
    void* library = ::dlopen(LibcryptoName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw std::runtime_error("cannot load " + LibcryptoName() + " for SHA-1, SHA-2, BLAKE2b and MD5 (RFC 1321)" +
                                 (why ? std::string(": ") + why : std::string()));
    }
    Libcrypto c{};
    Bind(library, c.mdFetch, "EVP_MD_fetch");
    Bind(library, c.ctxNew, "EVP_MD_CTX_new");
    Bind(library, c.ctxFree, "EVP_MD_CTX_free");
    Bind(library, c.ctxCopy, "EVP_MD_CTX_copy_ex");
    Bind(library, c.init, "EVP_DigestInit_ex2");
    Bind(library, c.update, "EVP_DigestUpdate");
    Bind(library, c.final, "EVP_DigestFinal_ex");
    return c;  // kept loaded for the program's life
}

// The table, loaded at the first call (a failed load is tried again at the next).
const Libcrypto& Crypto() {
    static const Libcrypto loaded = LoadLibcrypto();
    return loaded;
}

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
        EVP_MD* sha1 = Crypto().mdFetch(nullptr, "SHA1", nullptr);
        EVP_MD* sha256 = Crypto().mdFetch(nullptr, "SHA256", nullptr);
        EVP_MD* sha512 = Crypto().mdFetch(nullptr, "SHA512", nullptr);
        EVP_MD* md5 = Crypto().mdFetch(nullptr, "MD5", nullptr);
        EVP_MD* sha224 = Crypto().mdFetch(nullptr, "SHA224", nullptr);
        EVP_MD* sha384 = Crypto().mdFetch(nullptr, "SHA384", nullptr);
        EVP_MD* sha512_256 = Crypto().mdFetch(nullptr, "SHA512-256", nullptr);
        EVP_MD* blake2b = Crypto().mdFetch(nullptr, "BLAKE2B-512", nullptr);
    };
    static const Fetched fetched;
    EVP_MD* md = nullptr;
    const char* name = "";
    switch (kind) {
        case KIND_SHA1: md = fetched.sha1, name = "SHA-1"; break;
        case KIND_SHA256: md = fetched.sha256, name = "SHA-256"; break;
        case KIND_SHA512: md = fetched.sha512, name = "SHA-512"; break;
        case KIND_SHA224: md = fetched.sha224, name = "SHA-224"; break;
        case KIND_SHA384: md = fetched.sha384, name = "SHA-384"; break;
        case KIND_SHA512_256: md = fetched.sha512_256, name = "SHA-512/256"; break;
        case KIND_BLAKE2B: md = fetched.blake2b, name = "BLAKE2b-512"; break;
        default: md = fetched.md5, name = "MD5"; break;
    }
    // Only an installation without libcrypto's default provider lacks them.
    if (!md) throw std::runtime_error(std::string("libcrypto offers no ") + name);
    return md;
}

bool UsesLibcrypto(std::uint16_t kind) {
    return kind == KIND_SHA1 || kind == KIND_SHA256 || kind == KIND_SHA512 || kind == KIND_MD5_RFC ||
           (kind >= KIND_SHA224 && kind <= KIND_BLAKE2B);
}

void Feed(StandardState& s, std::span<const std::uint8_t> bytes) {
    if (s.md) {
        Check(Crypto().update(s.md, bytes.data(), bytes.size()));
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
        Check(Crypto().final(s.md, s.digest.data(), &length));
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

StandardState::~StandardState() {
    if (md) Crypto().ctxFree(md);
    XXH3_freeState(xxh);
}

StandardState::StandardState(const StandardState& other)
    : kind(other.kind), blake(other.blake), part(other.part), top(other.top), joined(other.joined),
      partsJoined(other.partsJoined), digest(other.digest), digestLength(other.digestLength) {
    if (other.md) {
        md = Allocated(Crypto().ctxNew());
        Check(Crypto().ctxCopy(md, other.md));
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

bool IsStandardKind(std::uint16_t kind) { return kind >= KIND_SHA1 && kind <= KIND_BLAKE2B; }

void StartStandard(CHECKSUMSTATE& state, bool wide, std::uint64_t firstByte, bool part) {
    auto s = std::make_unique<StandardState>();
    s->kind = state.kind;
    if (UsesLibcrypto(state.kind)) {
        s->md = Allocated(Crypto().ctxNew());
        Check(Crypto().init(s->md, DigestOf(state.kind), nullptr));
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
