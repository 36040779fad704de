// SPDX-License-Identifier: MIT
// The standard algorithms: known answers at the lengths around block and
// chunk edges and 1 MiB + 7 in every form and grouping of runs; BLAKE3's
// published vectors; its wide forms against the portable one; a large file
// hashed in parts on several threads; the method list around them.
//
// Every expected value is written down. The input is the byte pattern of
// the BLAKE3 vectors, i % 251. Where a published vector covers a length it
// is used (the BLAKE3 repository's test_vectors.json, first 32 bytes of
// "hash"; FIPS 180 and RFC 1321 for "abc"). The other values were computed
// with independent tools from Debian 12: sha1sum, sha256sum, sha512sum and
// md5sum (coreutils 9.1), b3sum 1.2.0 and xxhsum -H2 0.8.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blake3.h"
#include "engine/checksum.h"
#include "engine/checksum_file.h"
#include "engine/forms.h"
#include "engine/methods.h"
#include "engine/parts.h"
#include "support/checksum_of.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

// Expected digests in tables are compared with what the engine computes over prefixes of one
// repeating byte pattern, so a row's length alone selects its input. Tests that go through
// ChecksumOf or ChecksumFileInParts run under a shared engine form; those that loop over forms set
// it before hashing, and the fixture sets the highest one again afterwards. The BLAKE3 vector and
// comparison tests bypass that setting and hand a form directly to the hash. The final test uses
// no hashing and fixes the order, names and lookup rules that the tables rely on.
constexpr std::size_t kMebibyteAnd7 = (1 << 20) + 7;

// The period 251 is prime, so it never lines up with blocks or chunks: byte 0 is 0, but byte 1024
// is 1024 % 251 = 20. A block that is skipped, repeated or swapped with its neighbour therefore
// changes the data and shows in the digest.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // The inner += returns the string itself, so both digits go to the same string, high half
    // first: 0xaf gives 10, 'a', then 15, 'f'. Lower case matters because the tables are compared
    // character by character.
    for (std::uint8_t b : bytes) (hex += digits[b >> 4]) += digits[b & 15];
    return hex;
}

using test::ChecksumOf;

// Names passed here must be complete, since a standard method is not found by the beginning of its
// name.
std::uint16_t KindNamed(std::string_view name) { return MethodKind(FindMethodByPrefix(name)); }

// A row stands for the first length bytes of Pattern. The hex text has to be in lower case, and
// both views point at string literals, so the table owns nothing.
struct Answer {
    std::string_view method;
    std::size_t length;
    std::string_view hex;
};

// clang-format off
const Answer kAnswers[] = {
    {"SHA-1", 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"SHA-1", 1, "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},
    {"SHA-1", 63, "6d942da0c4392b123528f2905c713a3ce28364bd"},
    {"SHA-1", 64, "c6138d514ffa2135bfce0ed0b8fac65669917ec7"},
    {"SHA-1", 65, "69bd728ad6e13cd76ff19751fde427b00e395746"},
    {"SHA-1", 1023, "1d58257e7e9cecee00473911023732e408e9bee3"},
    {"SHA-1", 1024, "0ac28084ff74933d05123496dafd3791684d9b53"},
    {"SHA-1", 1025, "ca9fdc040579afc74c0e6314fee7af12bd5c4284"},
    {"SHA-1", kMebibyteAnd7, "e10615bab97a276c66b8504258667336def246fb"},
    {"SHA-256", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"SHA-256", 1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    {"SHA-256", 63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
    {"SHA-256", 64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
    {"SHA-256", 65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
    {"SHA-256", 1023, "1c5e88a585b61754df6137d66632a7348557a88358afc401b0a0a4fc427104a9"},
    {"SHA-256", 1024, "2bce1ba628720664be4b9fdd77aae0678e5f0f3f02fc6ff641ec879094f6a404"},
    {"SHA-256", 1025, "bc0b6b10b89b9487a12fda2a8cc13194e7091c217aabf8b92846274026f4bcd0"},
    {"SHA-256", kMebibyteAnd7, "9e037498ddbb955fba0752812031c14ba299a4875cb400e8b8c1d77b3962c90e"},
    {"SHA-512", 0, "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"SHA-512", 1, "b8244d028981d693af7b456af8efa4cad63d282e19ff14942c246e50d9351d22704a802a71c3580b6370de4ceb293c324a8423342557d4e5c38438f0e36910ee"},
    {"SHA-512", 63, "9dc9c5598e55dc42955695320839788e353f1d7f6ba74df74c80a8a52f463c0697f57f68835d1418f4ce9b6530cd79bd0f4c6f7e13c93feb1218c0b65c2c0561"},
    {"SHA-512", 64, "ee4320ebaf3fdb4f2c832b137200c08e235e0fa7bbd0eb1740c7063ba8a0d151da77e003398e1714a955d475b05e3e950b639503b452ec185de4229bc4873949"},
    {"SHA-512", 65, "02856cef735f9acec6b9e33f0fbc8f9804d2aa54187f382b8ae842e5d3696c07459aad2a5aed25ea5e117eb1c7ba35da6a7a8adce9e6afe3ad79e9fa42d5bba8"},
    {"SHA-512", 1023, "c260dc7074f5d12c5226aecfdb8e3f9b6457b14d980aa0d28b2082d78377ee8c33d65466d9f369cfb347e86d806ab5a9488dd93b63252341106f3604d8e96879"},
    {"SHA-512", 1024, "9af3eed7e9dd11428bb922c6830c32065154532303781f8ea4f20792d616703884d564ebfd2bfa65faed8fc8fd91d9e1d3f12897fbb1e2247632db70ce30573e"},
    {"SHA-512", 1025, "1f0cb287c12671e2f498170ff2762886686ceb88b7d63f944708d3060752376ff38e4a88ab7ceb0bb437083e7f1d051049b8d94356e72e4d59adcc102f585ac0"},
    {"SHA-512", kMebibyteAnd7, "fab85792d00eb99c8ae2a96272d0f002ac0762558a29c60258a4feb297c913a5b1ee9254b97e7a872240a0319adaf3a2c090833d004878163df5fa230f90ceb9"},
    // Lengths 0, 1, 1023, 1024 and 1025: the published vectors; 63, 64, 65
    // and 1 MiB + 7: b3sum.
    {"BLAKE3", 0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {"BLAKE3", 1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {"BLAKE3", 63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {"BLAKE3", 64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {"BLAKE3", 65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {"BLAKE3", 1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {"BLAKE3", 1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {"BLAKE3", 1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {"BLAKE3", kMebibyteAnd7, "89541f1047f7a56806fe16efda4c2cdc45f141c838e413019f0124189fa55232"},
    // xxhsum prints the canonical form: the high 64 bits first.
    {"XXH3-128", 0, "99aa06d3014798d86001c324468d497f"},
    {"XXH3-128", 1, "a6cd5e9392000f6ac44bdff4074eecdb"},
    {"XXH3-128", 63, "bb8d4c458fac1f120302a39b74a9cf52"},
    {"XXH3-128", 64, "9c6e140a465545e590c1971ddb04ce74"},
    {"XXH3-128", 65, "ebedf05eeadc28f11aee64a1615de88f"},
    {"XXH3-128", 1023, "4325711b0ed4d742d3d91d80ac495685"},
    {"XXH3-128", 1024, "d0ac1f7b93bf57b9e5d78bafa45b2aa5"},
    {"XXH3-128", 1025, "2882ebca04ec915ce95c42288f28186e"},
    {"XXH3-128", kMebibyteAnd7, "0c565d68fe6f33241210bb95264f25e7"},
    {"MD5 (RFC 1321)", 0, "d41d8cd98f00b204e9800998ecf8427e"},
    {"MD5 (RFC 1321)", 1, "93b885adfe0da089cdf634904fd59f71"},
    {"MD5 (RFC 1321)", 63, "48a6295221902e8e0938f773a7185e72"},
    {"MD5 (RFC 1321)", 64, "b2d3f56bc197fd985d5965079b5e7148"},
    {"MD5 (RFC 1321)", 65, "8bd7053801c768420faf816fadba971c"},
    {"MD5 (RFC 1321)", 1023, "7437d7a881387db7c41cf6930ab5e35d"},
    {"MD5 (RFC 1321)", 1024, "9ee0a0e0c0bc0f1ff29d663d1fdf0743"},
    {"MD5 (RFC 1321)", 1025, "3f3789452b88cb32b8cbfbafe715e29a"},
    {"MD5 (RFC 1321)", kMebibyteAnd7, "7815960a39043ead5189a4bcffa2387d"},
};

// Every input length of the BLAKE3 repository's test_vectors.json, the
// first 32 bytes of its "hash" output.
const std::pair<std::size_t, std::string_view> kBlake3Vectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};
// clang-format on

class StandardAlgorithms : public ::testing::Test {
protected:
    // The form outlives a single test, so it is put back here, which also happens after a failed
    // assertion. Without this, later tests would run in whichever form a loop reached last.
    void TearDown() override { SetEngineFormForTesting(kHighestEngineForm); }
    // Tests take spans of this vector with first(), which must not ask for more than its 1048583
    // bytes. A test that needs longer input has to build its own.
    const std::vector<std::uint8_t> pattern = Pattern(kMebibyteAnd7);
};

TEST_F(StandardAlgorithms, KnownAnswersInEveryFormAndRunSize) {
    const std::span<const std::uint8_t> bytes(pattern);
    for (EngineForm form : EngineFormsOfThisProcessor()) {
        // Set once per outer pass, before anything is hashed, so that every row and run size below
        // is computed in this form.
        SetEngineFormForTesting(form);
        for (const Answer& a : kAnswers) {
            // All rows fail at the same source line, so the trace is what tells which method,
            // length and form was wrong.
            SCOPED_TRACE(std::string(a.method) + ", " + std::to_string(a.length) + " bytes, form " +
                         std::to_string(static_cast<int>(form)));
            // The table spells out "MD5 (RFC 1321)" because plain "MD5" finds an older, different
            // method, whose digests would not match.
            const std::uint16_t kind = KindNamed(a.method);
            // 64 bytes is one block of SHA-1, SHA-256 and MD5 but half a block of SHA-512, so the
            // smallest run also makes SHA-512 carry a partial block over. The largest run covers
            // every row's input at once.
            for (std::size_t run : {std::size_t{64}, std::size_t{4096}, kMebibyteAnd7})
                EXPECT_EQ(ChecksumOf(kind, bytes.first(a.length), run), a.hex) << "runs of " << run;
        }
    }
}

// The published "abc" answers of FIPS 180-4 (its examples for SHA-224,
// SHA-384 and SHA-512/256 too), RFC 1321 and RFC 7693 (BLAKE2b-512, its
// appendix A).
TEST_F(StandardAlgorithms, PublishedAbc) {
    const std::string_view abc = "abc";
    // The size comes from the view, so exactly three bytes are hashed and the literal's
    // terminating zero is left out.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size());
    EXPECT_EQ(ChecksumOf(KIND_SHA1, bytes, 64), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ChecksumOf(KIND_SHA256, bytes, 64), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ChecksumOf(KIND_SHA512, bytes, 64),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(ChecksumOf(KIND_MD5_RFC, bytes, 64), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ChecksumOf(KIND_SHA224, bytes, 64), "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
    EXPECT_EQ(ChecksumOf(KIND_SHA384, bytes, 64),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded163"
              "1a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    // SHA-512/256 has its own starting values, so this is not the first half of the SHA-512 answer
    // above: it begins 5304, not ddaf.
    EXPECT_EQ(ChecksumOf(KIND_SHA512_256, bytes, 64),
              "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23");
    EXPECT_EQ(ChecksumOf(KIND_BLAKE2B, bytes, 64),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST_F(StandardAlgorithms, Blake3PublishedVectorsInEveryWideForm) {
    // A null pointer selects the portable code, so that form is tested even where the processor
    // offers no wide one.
    std::vector<const blake3::WideForm*> forms{nullptr};
    // Bound by reference because the address is kept: it must be that of the list's element, not
    // of a loop copy that ends with each pass.
    for (const blake3::WideForm& f : blake3::WideForms()) forms.push_back(&f);
    for (const blake3::WideForm* form : forms) {
        // Lengths just over a whole number of 1024-byte chunks add a chunk of one byte. 31744
        // bytes are 31 chunks, which split into subtrees of 16, 8, 4, 2 and 1, so the tree is
        // uneven at every level.
        for (const auto& [length, hex] : kBlake3Vectors) {
            EXPECT_EQ(Hex(blake3::Hash(std::span(pattern).first(length), form)), hex)
                << length << " bytes, " << (form ? form->name : "portable");
        }
    }
}

// The wide forms against the portable one, fed in pieces of every kind of
// size, at lengths on both sides of the block, chunk and batch edges and
// at random, so a fault at any edge shows by its length.
TEST_F(StandardAlgorithms, Blake3WideFormsMatchThePortableOne) {
    // With no wide form the loop below would compare nothing and still pass; skipping makes that
    // visible in the results.
    if (blake3::WideForms().empty()) GTEST_SKIP() << "no wide form on this processor";
    std::vector<std::size_t> lengths;
    // Each edge gives nine lengths, for example 3071, 3072 and 3073 for 1024 at k = 3. The largest
    // is 3 * 65536 + 1 = 196609, which the pattern still covers. Some repeat, as 2 * 8192 equals
    // 16384.
    for (std::size_t edge : {64u, 1024u, 8192u, 16384u, 32768u, 65536u})
        for (std::size_t k = 1; k <= 3; ++k)
            for (std::size_t d : {edge * k - 1, edge * k, edge * k + 1}) lengths.push_back(d);
    // The fixed seed makes a failing length come up again on the next run. The same generator also
    // draws the piece sizes, so adding a length or having another form changes the pieces that
    // follow.
    std::mt19937 random(20261218);
    // The remainder lies between 0 and 199999, so an empty input is possible and the pattern is
    // long enough for all of them.
    for (int i = 0; i < 40; ++i) lengths.push_back(random() % 200000);
    for (const blake3::WideForm& form : blake3::WideForms()) {
        for (std::size_t length : lengths) {
            const std::span<const std::uint8_t> input = std::span(pattern).first(length);
            const std::string expected = Hex(blake3::Hash(input, nullptr));
            blake3::Hasher hasher(&form);
            // For length 0 the body never runs, and Finish is called on a hasher that was fed
            // nothing.
            for (std::size_t at = 0; at < length;) {
                // A piece has 1 to 20000 bytes, so the loop always advances, and min cuts it to
                // what is left. With 3073 bytes and a draw of 1999, the first piece is 2000 and at
                // most 1073 remain for the next.
                const std::size_t piece = std::min<std::size_t>(length - at, 1 + random() % 20000);
                hasher.Update(input.subspan(at, piece));
                at += piece;
            }
            EXPECT_EQ(Hex(hasher.Finish()), expected) << length << " bytes, " << form.name;
        }
    }
}

// A large file in parts of 2 MiB on several threads: whole parts only, and
// a short last part. The answers are b3sum's over the same bytes.
TEST_F(StandardAlgorithms, Blake3LargeFileInPartsOnSeveralThreads) {
    // Checks the decision to use parts at the smallest size and with two threads. The loop below
    // calls ChecksumFileInParts directly and would not notice if that decision changed.
    ASSERT_TRUE(IsWorthParts(kPartsFrom, KIND_BLAKE3, 2));
    // 8 MiB is exactly four parts. The second size is four parts and 1049601 bytes, which is 1
    // MiB, one chunk and one byte, so the last part ends inside a chunk.
    const std::pair<std::size_t, std::string_view> files[] = {
        {8u << 20, "1adedad9735f565ac6e22dab203db63b960c27098f2c0f0fda9adf9238d4c0c9"},
        {(9u << 20) + 1025, "112f991715e4b3237a3f33b33dc5f5ae987abf06e8cedf5664dd8d260f124c80"},
    };
    test::TempDir dir;
    // The fixture's pattern is too short here. Both files are prefixes of this one vector.
    const std::vector<std::uint8_t> bytes = Pattern((9u << 20) + 1025);
    for (EngineForm form : EngineFormsOfThisProcessor()) {
        SetEngineFormForTesting(form);
        for (const auto& [size, hex] : files) {
            const std::string path = dir / "large";
            // The view is given an explicit size because the pattern contains zero bytes, at which
            // a plain C string would end.
            test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
            const HFILE file = _lopen(path, OF_READ);
            ASSERT_NE(file, HFILE_ERROR);
            // Both passes use the same open handle, so the second must not depend on where the
            // first left the file position. Four parts share out evenly between two threads but
            // not among three.
            for (unsigned threads : {2u, 3u}) {
                const FileChecksum sum = ChecksumFileInParts(file, size, KIND_BLAKE3, threads);
                // Fatal, since the text is only worth comparing when the whole file was read.
                ASSERT_EQ(sum.outcome, ChecksumOutcome::Whole);
                // Folded to the table's lower case, so this test checks the digits and not the
                // case in which they are written.
                std::string lower = sum.text;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
                EXPECT_EQ(lower, hex) << size << " bytes on " << threads << " threads";
            }
            // Closed before the next pass writes the same path again.
            _lclose(file);
        }
    }
}

// A copied state goes on by itself: the copy and the original, fed the same
// rest, give the same answer, and feeding one leaves the other alone.
TEST_F(StandardAlgorithms, CopiedStatesAreIndependent) {
    // 1025 bytes are fed as 512, 512 and 1, which stops once inside a BLAKE3 chunk and once
    // exactly at its end.
    const std::span<const std::uint8_t> bytes = std::span(pattern).first(1025);
    for (const Answer& a : kAnswers) {
        // Keeps one row for each method in the table.
        if (a.length != 1025) continue;
        CHECKSUMSTATE original;
        InitChecksum(original, KindNamed(a.method));
        UpdateChecksum(original, bytes.first(512));
        // Plain assignment has to be enough to split a state. If it held a pointer into its own
        // storage, the copy would go on working in the original.
        CHECKSUMSTATE copy = original;
        // The original gets all of its remaining 513 bytes before the copy gets any. Storage
        // shared between them would then show as a wrong answer in the copy.
        UpdateChecksum(original, bytes.subspan(512, 512));
        // After 1024 bytes BLAKE3 cannot yet know whether the full chunk is the last one; this
        // single byte settles it and starts a second chunk.
        UpdateChecksum(original, bytes.subspan(1024));
        UpdateChecksum(copy, bytes.subspan(512, 512));
        UpdateChecksum(copy, bytes.subspan(1024));
        // One buffer for each state, so neither text can overwrite the other.
        ChecksumText t1, t2;
        EXPECT_EQ(FormatChecksum(original, t1), a.hex) << a.method;
        EXPECT_EQ(FormatChecksum(copy, t2), a.hex) << a.method;
    }
}

TEST(StandardMethodList, FollowsTheMethodsAndIsFoundOnlyByWholeName) {
    // The standard methods are numbered from here on, and the literal indexes below belong to the
    // older ones, so a change in this count moves or invalidates them.
    ASSERT_EQ(kMethodCount, 22);
    // The order is part of what is tested: entry i must be method kMethodCount + i, which puts
    // SHA-256 at 23.
    const std::string_view names[] = {"SHA-1",   "SHA-256", "SHA-512",     "BLAKE3",     "XXH3-128",
                                      "MD5 (RFC 1321)", "SHA-224", "SHA-384", "SHA-512/256", "BLAKE2b-512"};
    // Fatal, because the loop reads names[i] up to kStandardCount and would run past the array if
    // the list had grown.
    ASSERT_EQ(std::size(names), static_cast<std::size_t>(kStandardCount));
    for (int i = 0; i < kStandardCount; ++i) {
        EXPECT_EQ(MethodName(kMethodCount + i), names[i]);
        // 14 is the length of "MD5 (RFC 1321)", the longest of the names.
        EXPECT_LE(MethodName(kMethodCount + i).size(), 14u);
        EXPECT_EQ(FindMethodByPrefix(names[i]), kMethodCount + i);
    }
    // A whole name is found whatever its case.
    EXPECT_EQ(FindMethodByPrefix("sha-256"), kMethodCount + 1);
    // Texts that found a method before find the same one; texts that found
    // none still find none, though a standard name begins with them.
    EXPECT_EQ(FindMethodByPrefix("MD5"), 15);
    EXPECT_EQ(FindMethodByPrefix("M"), 14);
    // The older methods are matched by prefix and the first one in the list wins, so a single "S"
    // stops at 6 and never reaches SHA-1 at 22.
    EXPECT_EQ(FindMethodByPrefix("S"), 6);
    // "SHA-25" lacks just one character of a standard name, and "MD5 (RFC" is already longer than
    // the older "MD5", so neither rule finds a method and the result is -1.
    for (std::string_view none : {"B", "BLAKE", "SHA", "SHA-25", "X", "MD5 (RFC"}) EXPECT_EQ(FindMethodByPrefix(none), -1) << none;
    EXPECT_EQ(MethodNote(15), "(variant, not RFC 1321)");
    EXPECT_EQ(MethodNote(4), "(not the zlib CRC; PK-Zip is)");
    // Index 27 is "MD5 (RFC 1321)", whose name already says which MD5 it is; the note belongs to
    // the variant at 15.
    EXPECT_EQ(MethodNote(kMethodCount + 5), "");
    // An index just past the end yields the kind of method 0, so a caller cannot tell from the
    // result that the index was out of range.
    EXPECT_EQ(MethodKind(kAllMethodCount), MethodKind(0));  // outside the list
}

}  // namespace
}  // namespace brivox
