/*
 * Exercises the hashing, key derivation, key agreement, random bytes and AES-GCM functions in two
 * ways: against published vectors, which pin the exact bytes, and by round trips with freshly
 * generated keys, where only relations between results can be checked. Failures matter as much as
 * successes here, so wrong sizes, altered boxes and mismatched keys must throw a CryptoError, and
 * many tests also compare its kind. The AES-GCM tests share a fixture with a key, a plaintext and
 * associated data, and they read boxes by their layout of nonce, ciphertext and tag.
 */
#include "os/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Encoding.h"

namespace orvan::crypto {
namespace {

// A malformed literal records a failure that names the text and yields empty bytes, so the test
// carries on and further mismatches may follow from that one cause.
Bytes hex(std::string_view text) {
    auto bytes = hexDecode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(Bytes{});
}

TEST(CryptoHashTest, SHA256MatchesKnownDigests) {
    struct Case {
        std::string input;
        std::string digest;
    };
    // The inputs cover the padding cases of the 64-byte block. The 56-byte message needs a second
    // block, since 56 bytes plus the marker byte and the 8-byte length make 65. The million bytes
    // fill exactly 15625 blocks, so the padding takes a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Both overloads must give the same digest. The message is cut to 20 characters so that a
        // failure does not print a million of them.
        EXPECT_EQ(hexEncode(sha256(std::string_view(c.input))), c.digest) << c.input.substr(0, 20);
        EXPECT_EQ(hexEncode(sha256(toBytes(c.input))), c.digest);
    }
}

TEST(CryptoHashTest, HMACSHA256MatchesRFC4231) {
    struct Case {
        Bytes key;
        std::string data;
        std::string mac;
    };
    const Case cases[] = {
        {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {toBytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // Key longer than the block: hashed first.
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexEncode(hmacSHA256(c.key, toBytes(c.data))), c.mac) << c.data;
    // An empty key is legal HMAC.
    EXPECT_EQ(hexEncode(hmacSHA256({}, {})), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// The 42 bytes asked for in both vectors do not end on a hash boundary: 32 come from the first
// expansion block and the remaining 10 from a truncated second one.
TEST(CryptoHashTest, HKDFMatchesRFC5869) {
    // Case 1: salt and info.
    EXPECT_EQ(
        hexEncode(hkdfSHA256(Bytes(22, 0x0b), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
        "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // Case 3: no salt, no info.
    EXPECT_EQ(hexEncode(hkdfSHA256(Bytes(22, 0x0b), {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    // Empty input key: PRK = HMAC(salt, ""), T(1) = HMAC(PRK, info || 0x01).
    const Bytes salt = toBytes("salt"), info = toBytes("info");
    // Builds the input of the first expansion step by hand, "info" followed by the counter byte 1.
    // At a length of 32 that single step is the whole output, so two nested HMAC calls can stand
    // in for a published vector.
    Bytes block = info;
    block.push_back(1);
    EXPECT_EQ(hkdfSHA256({}, salt, info, 32), hmacSHA256(hmacSHA256(salt, {}), block));
}

// The expansion counter is a single byte that starts at 1, which caps the output at 255 blocks or
// 8160 bytes. The test takes both sides of that limit, 8160 and 8161, and a length of zero is
// refused as well.
TEST(CryptoHashTest, HKDFRejectsLengthsOutOfRange) {
    EXPECT_THROW(hkdfSHA256(Bytes(16, 1), {}, {}, 0), CryptoError);
    EXPECT_THROW(hkdfSHA256(Bytes(16, 1), {}, {}, 255 * 32 + 1), CryptoError);
    EXPECT_EQ(hkdfSHA256(Bytes(16, 1), {}, {}, 255 * 32).size(), 255u * 32);
}

TEST(X25519Test, MatchesRFC7748AndAgreesBothWays) {
    const X25519PrivateKey alice(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    const X25519PrivateKey bob(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    EXPECT_EQ(hexEncode(alice.publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hexEncode(bob.publicKey()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(hexEncode(alice.sharedSecret(bob.publicKey())), shared);
    EXPECT_EQ(hexEncode(bob.sharedSecret(alice.publicKey())), shared);

    // Generated keys have no known answer, so the check is symmetry: each side combines its own
    // private key with the other's public key and must reach the same secret.
    const X25519PrivateKey fresh = X25519PrivateKey::generate();
    EXPECT_NE(fresh.rawRepresentation(), X25519PrivateKey::generate().rawRepresentation());
    EXPECT_EQ(fresh.sharedSecret(alice.publicKey()), alice.sharedSecret(fresh.publicKey()));
}

TEST(X25519Test, RefusesKeysOfTheWrongSizeAndLowOrderPoints) {
    // Turns a call into a comparable value: the kind of the CryptoError it threw, or nullopt when
    // it returned normally. A call that wrongly succeeds therefore fails the comparison, and
    // exceptions of other types pass through.
    const auto kindOf = [](auto&& call) {
        try {
            call();
        } catch (const CryptoError& error) {
            return std::optional(error.kind());
        }
        return std::optional<CryptoError::Kind>();
    };
    EXPECT_EQ(kindOf([] { X25519PrivateKey(Bytes(31, 1)); }), CryptoError::Kind::invalidKey);
    const X25519PrivateKey key = X25519PrivateKey::generate();
    EXPECT_EQ(kindOf([&] { key.sharedSecret(Bytes(33, 9)); }), CryptoError::Kind::invalidKey);
    // The zero point has order one: the agreement would give an all-zero secret.
    EXPECT_EQ(kindOf([&] { key.sharedSecret(Bytes(32, 0)); }), CryptoError::Kind::library);
}

TEST(CryptoRandomTest, RandomBytesHaveTheAskedSizeAndDiffer) {
    EXPECT_TRUE(randomBytes(0).empty());
    // Two independent draws of 32 bytes coincide with probability 2^-256, so equality here means a
    // broken source, not bad luck.
    const Bytes a = randomBytes(32), b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

TEST(SymmetricKeyTest, SizeIsCheckedAndGeneratedKeysDiffer) {
    EXPECT_THROW(SymmetricKey(Bytes(31, 1)), CryptoError);
    EXPECT_THROW(SymmetricKey(Bytes(33, 1)), CryptoError);
    try {
        SymmetricKey(Bytes(16, 1));
        // FAIL leaves the test at once, so the checks below run only if the constructor threw.
        FAIL() << "no error";
    } catch (const CryptoError& e) {
        EXPECT_EQ(e.kind(), CryptoError::Kind::invalidKey);
    }
    const SymmetricKey a = SymmetricKey::generate(), b = SymmetricKey::generate();
    EXPECT_EQ(a.bytes().size(), 32u);
    EXPECT_FALSE(a == b);
    // Covers the copy constructor, then assignment over a key that already holds bytes. Since a
    // and b were just shown to differ, the comparison after the assignment cannot pass on leftover
    // bytes of b.
    SymmetricKey c(b);
    EXPECT_TRUE(c == b);
    c = a;
    EXPECT_TRUE(c == a);
    EXPECT_EQ(SymmetricKey(a.bytes()).bytes(), a.bytes());
}

// GoogleTest builds a new fixture object for each test, so no key is shared between tests. The
// plaintext is 43 bytes, which is not a multiple of the 16-byte AES block and so exercises a
// partial last block.
class AESGCMTest : public ::testing::Test {
protected:
    SymmetricKey key = SymmetricKey::generate();
    Bytes plaintext = toBytes("the quick brown fox jumps over the lazy dog");
    Bytes aad = toBytes("header");
};

TEST_F(AESGCMTest, KnownVectorsFromTheGCMSpecification) {
    struct Case {
        std::string key, nonce, plain, aad, cipherAndTag;
    };
    const Case cases[] = {
        {std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "",
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
         "6"
         "57ba637b39",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
         "a"
         "0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
    };
    for (const auto& c : cases) {
        const SymmetricKey k(hex(c.key));
        const Bytes nonce = hex(c.nonce), plain = hex(c.plain), ad = hex(c.aad);
        // The low-level form writes through a raw pointer and cannot grow the buffer, so it must
        // be sized beforehand: 16 bytes of plaintext need 16 + 28 = 44. The nonce is written in
        // front, which is why the expected text starts with it.
        Bytes out(plain.size() + kAESGCMOverhead);
        sealAESGCMWithNonce(k, nonce, plain.data(), plain.size(), out.data(), ad);
        EXPECT_EQ(hexEncode(out), c.nonce + c.cipherAndTag);
        EXPECT_EQ(openAESGCM(k, out, ad), plain);
    }
}

TEST_F(AESGCMTest, RoundTripsWithFreshNonces) {
    const Bytes first = sealAESGCM(key, plaintext, aad);
    const Bytes second = sealAESGCM(key, plaintext, aad);
    // 43 bytes of plaintext give a box of 71: 12 for the nonce, 43 of ciphertext, 16 for the tag.
    EXPECT_EQ(first.size(), plaintext.size() + 28);
    EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));
    EXPECT_NE(first, second);
    EXPECT_EQ(openAESGCM(key, first, aad), plaintext);
    EXPECT_EQ(openAESGCM(key, second, aad), plaintext);

    // Empty plaintext still carries nonce and tag, and authenticates.
    const Bytes empty = sealAESGCM(key, {});
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_TRUE(openAESGCM(key, empty).empty());

    // The copy-free forms agree with the value forms and reuse the output buffer.
    Bytes large(100000);
    // The pattern repeats only every 256 bytes, so swapped or shifted cipher blocks within that
    // span would show up in the comparison.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    Bytes sealed, opened;
    sealAESGCMInto(key, large.data(), large.size(), sealed);
    openAESGCMInto(key, sealed.data(), sealed.size(), opened);
    EXPECT_EQ(opened, large);
    EXPECT_EQ(openAESGCM(key, sealed), large);
}

TEST_F(AESGCMTest, AnyTamperingFailsAuthentication) {
    const Bytes sealed = sealAESGCM(key, plaintext, aad);
    // One position for every boundary of the 71-byte box: 0 and 11 are the ends of the nonce, 12
    // is the first ciphertext byte, 33 lies in its middle, 55 and 70 are the ends of the tag.
    const std::size_t positions[] = {0, 11, 12, 12 + plaintext.size() / 2, sealed.size() - 16, sealed.size() - 1};
    for (std::size_t position : positions) {
        Bytes tampered = sealed;
        tampered[position] ^= 0x01;
        try {
            openAESGCM(key, tampered, aad);
            ADD_FAILURE() << "tampering at " << position << " went unnoticed";
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.kind(), CryptoError::Kind::authenticationFailed);
        }
    }
    // Associated data is authenticated but not stored in the box, so the opener has to supply the
    // same bytes again. Changed or omitted data must fail just as a wrong key does.
    Bytes otherAAD = aad;
    otherAAD.back() ^= 0x80;
    EXPECT_THROW(openAESGCM(key, sealed, otherAAD), CryptoError);
    EXPECT_THROW(openAESGCM(key, sealed), CryptoError);
    EXPECT_THROW(openAESGCM(SymmetricKey::generate(), sealed, aad), CryptoError);
    // Truncation: dropping the last byte is a failed tag, too short is an input error.
    EXPECT_THROW(openAESGCM(key, Bytes(sealed.begin(), sealed.end() - 1), aad), CryptoError);
    // 27 is one byte below the smallest possible box, the 28 bytes of an empty plaintext.
    for (std::size_t size : {0, 1, 27}) {
        try {
            openAESGCM(key, Bytes(size, 0));
            ADD_FAILURE() << size;
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.kind(), CryptoError::Kind::invalidInput) << size;
        }
    }
    // A failed open leaves nothing behind in the caller's buffer.
    Bytes out = toBytes("previous");
    Bytes tampered = sealed;
    tampered.back() ^= 1;
    EXPECT_THROW(openAESGCMInto(key, tampered.data(), tampered.size(), out, aad), CryptoError);
    EXPECT_TRUE(out.empty());
}

// One opener across many boxes: each opens with its own nonce, a bad box in between fails alone and leaves the
// key set up for the next, and boxes of another key or too short are refused as by openAESGCMInto.
TEST_F(AESGCMTest, OpenerOpensManyBoxesUnderOneKey) {
    AESGCMOpener opener(key);
    const SymmetricKey other = SymmetricKey::generate();
    struct Case {
        Bytes box;
        std::optional<Bytes> plain;  // absent: refused
        // Matters only for refused boxes; the too-short one overrides the default.
        CryptoError::Kind kind = CryptoError::Kind::authenticationFailed;
    };
    Bytes tampered = sealAESGCM(key, plaintext);
    // Byte 20 lies in the ciphertext, 8 bytes past the nonce.
    tampered[20] ^= 0x04;
    const Bytes large(40000, 0x5a);
    const Case cases[] = {
        {sealAESGCM(key, plaintext), plaintext},
        {sealAESGCM(key, {}), Bytes{}},
        {tampered, std::nullopt},
        {sealAESGCM(key, large), large},
        {sealAESGCM(other, plaintext), std::nullopt},
        {sealAESGCM(key, plaintext, aad), std::nullopt},  // the opener's boxes carry no associated data
        {Bytes(27, 0), std::nullopt, CryptoError::Kind::invalidInput},
        {sealAESGCM(key, toBytes("after the failures")), toBytes("after the failures")},
    };
    // Shared by all cases, so results of 43, 0, 40000 and 18 bytes land in a buffer that held
    // something of another size before.
    Bytes out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.plain) {
            opener.openInto(c.box.data(), c.box.size(), out);
            EXPECT_EQ(out, *c.plain) << i;
            continue;
        }
        out = toBytes("previous");
        try {
            opener.openInto(c.box.data(), c.box.size(), out);
            ADD_FAILURE() << i << " opened";
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.kind(), c.kind) << i;
        }
        // An empty buffer is demanded only after a failed authentication; for a box that is too
        // short, either content is accepted.
        EXPECT_TRUE(c.kind == CryptoError::Kind::invalidInput || out.empty()) << i;
    }
}

}  // namespace
}  // namespace orvan::crypto
