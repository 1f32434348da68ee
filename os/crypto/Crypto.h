#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Error.h"

// Cryptographic primitives: SHA-256, HMAC-SHA-256, HKDF-SHA-256, secure random bytes, AES-256-GCM and X25519
// key agreement.
// All functions are safe to call from any thread.
struct evp_cipher_ctx_st;

namespace orvan::crypto {

// A failed cryptographic operation: bad key or input size, failed authentication, or a library failure.
// The description never carries key material or plaintext.
class CryptoError : public Error {
public:
    enum class Kind { invalidKey, invalidInput, authenticationFailed, library };

    CryptoError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

inline constexpr std::size_t kSHA256Size = 32;
inline constexpr std::size_t kAESGCMNonceSize = 12;
inline constexpr std::size_t kAESGCMTagSize = 16;
// Bytes that sealing adds to the plaintext: nonce in front, tag behind.
inline constexpr std::size_t kAESGCMOverhead = kAESGCMNonceSize + kAESGCMTagSize;

Bytes sha256(const Bytes& data);
Bytes sha256(std::string_view data);
Bytes sha256(std::span<const std::uint8_t> data);

Bytes hmacSHA256(const Bytes& key, const Bytes& data);

// HKDF (RFC 5869) with SHA-256; `length` may be at most 255 * 32 bytes.
Bytes hkdfSHA256(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length);

// Bytes from the system's secure random source.
Bytes randomBytes(std::size_t count);

// A 256-bit key for AES-256-GCM. The key bytes are wiped when the key is destroyed or overwritten.
class SymmetricKey {
public:
    static constexpr std::size_t kSize = 32;

    // A fresh key from the secure random source.
    static SymmetricKey generate();

    // Throws CryptoError (invalidKey) unless `bytes` holds exactly 32 bytes.
    explicit SymmetricKey(const Bytes& bytes);
    explicit SymmetricKey(std::span<const std::uint8_t> bytes);

    SymmetricKey(const SymmetricKey& other);
    SymmetricKey& operator=(const SymmetricKey& other);
    ~SymmetricKey();

    const Bytes& bytes() const noexcept { return bytes_; }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }

    bool operator==(const SymmetricKey& other) const noexcept;

private:
    SymmetricKey() = default;
    void wipe() noexcept;

    Bytes bytes_;
};

// AES-256-GCM sealing. The combined form is nonce(12) || ciphertext || tag(16); every call uses a fresh
// random nonce.
Bytes sealAESGCM(const SymmetricKey& key, const Bytes& plaintext, const Bytes& aad = {});
// Opens the combined form. Throws CryptoError (invalidInput) when it is shorter than nonce and tag, and
// (authenticationFailed) when the tag does not match; never returns unauthenticated plaintext.
Bytes openAESGCM(const SymmetricKey& key, const Bytes& combined, const Bytes& aad = {});

// Copy-free forms for large buffers: `out` is resized to the result and its previous capacity reused.
void sealAESGCMInto(const SymmetricKey& key, const std::uint8_t* plaintext, std::size_t size, Bytes& out,
                    std::span<const std::uint8_t> aad = {});
void openAESGCMInto(const SymmetricKey& key, const std::uint8_t* combined, std::size_t size, Bytes& out,
                    std::span<const std::uint8_t> aad = {});

// Opens many boxes under one key (a replay of a long journal): the key is set up once, each box then costs only
// its nonce and data. Errors as openAESGCMInto; after a failed box the next one opens as usual. One thread at a time.
class AESGCMOpener {
public:
    explicit AESGCMOpener(const SymmetricKey& key);
    ~AESGCMOpener();
    AESGCMOpener(const AESGCMOpener&) = delete;
    AESGCMOpener& operator=(const AESGCMOpener&) = delete;

    // Boxes sealed without associated data.
    void openInto(const std::uint8_t* combined, std::size_t size, Bytes& out);

private:
    evp_cipher_ctx_st* ctx_;
};

// Lowest level: seals `size` bytes into `out`, which must hold size + kAESGCMOverhead bytes; `nonce` must
// be exactly 12 bytes. Exposed for callers that manage their own nonces (and for tests with known
// vectors); everyone else uses the forms above.
void sealAESGCMWithNonce(const SymmetricKey& key, std::span<const std::uint8_t> nonce, const std::uint8_t* plaintext,
                         std::size_t size, std::uint8_t* out, std::span<const std::uint8_t> aad = {});

// An X25519 (RFC 7748) private key in its raw 32-byte form; public keys are raw 32 bytes too. The key bytes are
// wiped when the key is destroyed.
class X25519PrivateKey {
public:
    static constexpr std::size_t kSize = 32;

    // A fresh key from the secure random source.
    static X25519PrivateKey generate();
    // Throws CryptoError (invalidKey) unless `raw` holds exactly 32 bytes.
    explicit X25519PrivateKey(std::span<const std::uint8_t> raw);

    X25519PrivateKey(const X25519PrivateKey& other) = default;
    X25519PrivateKey& operator=(const X25519PrivateKey& other);
    ~X25519PrivateKey();

    const Bytes& rawRepresentation() const noexcept { return raw_; }
    Bytes publicKey() const;
    // The 32-byte shared secret with a peer's public key. CryptoError (invalidKey) for a key that is not 32
    // bytes, (library) when the agreement fails (a low-order peer key gives an all-zero secret and is refused).
    Bytes sharedSecret(std::span<const std::uint8_t> peerPublicKey) const;

private:
    X25519PrivateKey() = default;
    Bytes raw_;
};

// Overwrites memory in a way the compiler does not remove.
void wipe(void* data, std::size_t size) noexcept;
inline void wipe(Bytes& bytes) noexcept { wipe(bytes.data(), bytes.size()); }

}  // namespace orvan::crypto
