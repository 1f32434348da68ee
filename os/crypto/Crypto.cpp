/*
 * Wraps OpenSSL for hashing, HMAC, HKDF, X25519 agreement and AES-256-GCM, and reports failures as
 * CryptoError. A sealed box is one run of bytes: nonce, ciphertext, tag. Sealing and one-off
 * opening share a cipher context per thread, while AESGCMOpener keeps its own with the key already
 * loaded. Both ways of opening meet in finishOpening(), which reports a bad tag as false, and
 * openChecked() turns that into an exception after wiping the output.
 */
#include "os/crypto/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "base/Random.h"

namespace orvan::crypto {
namespace {

[[noreturn]] void throwLibrary(const char* what) {
    // Drop OpenSSL's queued error records so they do not leak into a later, unrelated failure.
    ERR_clear_error();
    throw CryptoError(CryptoError::Kind::library, std::string("crypto: ") + what + " failed");
}

// EVP update calls take int lengths: feed larger buffers in chunks.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

const EVP_CIPHER* aes256gcm() {
    // Fetched once; explicit fetching skips the per-call provider lookup of EVP_aes_256_gcm().
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    // The static is set once, so a failed fetch is not retried: later calls find the same null and
    // throw again.
    if (cipher == nullptr) throwLibrary("loading AES-256-GCM");
    return cipher;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};

// One cipher context per thread, reset by each init: saves an allocation per seal or open.
EVP_CIPHER_CTX* threadCipherContext() {
    // Created on a thread's first use and freed when the thread ends. Because the context is
    // shared within the thread, one seal or open must be finished before the next one starts on
    // it.
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throwLibrary("creating a cipher context");
    return ctx.get();
}

// A null output pointer tells OpenSSL that the bytes are additional data, to be authenticated but
// not encrypted. GCM takes them before any message data, so callers run this ahead of
// updateData(). Empty data makes no call at all.
void updateAAD(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad, bool encrypt) {
    std::size_t offset = 0;
    while (offset < aad.size()) {
        const std::size_t n = std::min(kMaxChunk, aad.size() - offset);
        int outLength = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &outLength, aad.data() + offset, static_cast<int>(n))
                               : EVP_DecryptUpdate(ctx, nullptr, &outLength, aad.data() + offset, static_cast<int>(n));
        if (ok != 1) throwLibrary("authenticating additional data");
        offset += n;
    }
}

// Cuts the input into pieces whose length fits an int. For 2.5 GiB the loop passes 1 GiB, 1 GiB
// and 0.5 GiB, and the write position moves on by what OpenSSL reports for each piece.
std::size_t updateData(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::size_t size, std::uint8_t* out, bool encrypt) {
    std::size_t offset = 0;
    std::size_t written = 0;
    while (offset < size) {
        const std::size_t n = std::min(kMaxChunk, size - offset);
        int outLength = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(ctx, out + written, &outLength, in + offset, static_cast<int>(n))
                               : EVP_DecryptUpdate(ctx, out + written, &outLength, in + offset, static_cast<int>(n));
        if (ok != 1) throwLibrary(encrypt ? "encrypting" : "decrypting");
        offset += n;
        written += static_cast<std::size_t>(outLength);
    }
    return written;
}

// Returns false when the tag does not authenticate; `out` then holds garbage the caller must wipe.
bool finishOpening(EVP_CIPHER_CTX* ctx, const std::uint8_t* combined, std::size_t size, std::uint8_t* out,
                   std::span<const std::uint8_t> aad);

// Expects at least kAESGCMOverhead bytes of input and room for the rest in the output;
// openChecked() sees to both before this runs.
bool openInto(const SymmetricKey& key, const std::uint8_t* combined, std::size_t size, std::uint8_t* out,
              std::span<const std::uint8_t> aad) {
    const std::uint8_t* nonce = combined;

    EVP_CIPHER_CTX* ctx = threadCipherContext();
    if (EVP_DecryptInit_ex2(ctx, aes256gcm(), key.data(), nonce, nullptr) != 1) throwLibrary("starting decryption");
    return finishOpening(ctx, combined, size, out, aad);
}

// The rest of an open once `ctx` holds the key and the box's nonce.
bool finishOpening(EVP_CIPHER_CTX* ctx, const std::uint8_t* combined, std::size_t size, std::uint8_t* out,
                   std::span<const std::uint8_t> aad) {
    // Would wrap around to a huge value for a box smaller than the overhead, hence the size check
    // in openChecked(). A box of exactly kAESGCMOverhead bytes gives 0: no ciphertext, only a
    // nonce and a tag.
    const std::size_t cipherSize = size - kAESGCMOverhead;
    const std::uint8_t* ciphertext = combined + kAESGCMNonceSize;
    const std::uint8_t* tag = ciphertext + cipherSize;
    updateAAD(ctx, aad, false);
    const std::size_t written = updateData(ctx, ciphertext, cipherSize, out, false);
    // The expected tag has to be in place before the final call, which is where it is compared.
    // The cast is needed only because the control call takes a non-const pointer.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAESGCMTagSize),
                            const_cast<std::uint8_t*>(tag)) != 1) {
        throwLibrary("setting the tag");
    }
    // GCM writes nothing at the end; a scratch block keeps the call well-defined for empty output.
    std::uint8_t scratch[32];
    int finalLength = 0;
    const int ok = EVP_DecryptFinal_ex(ctx, scratch, &finalLength);
    (void)written;
    // A tag mismatch is an ordinary answer here, not a library failure, so the error queue is
    // cleared and the caller decides what to do.
    if (ok <= 0) {
        ERR_clear_error();
        return false;
    }
    return true;
}

}  // namespace

void wipe(void* data, std::size_t size) noexcept {
    // OPENSSL_cleanse is used because a plain memset on memory that is about to be freed may be
    // optimised away.
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

Bytes sha256(std::span<const std::uint8_t> data) {
    Bytes out(kSHA256Size);
    unsigned int length = 0;
    // An empty span may have a null data pointer. This byte gives OpenSSL a valid address instead,
    // and with length 0 it is not read.
    static const std::uint8_t empty = 0;
    if (EVP_Digest(data.empty() ? &empty : data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != kSHA256Size) {
        throwLibrary("SHA-256");
    }
    return out;
}

Bytes sha256(const Bytes& data) { return sha256(std::span<const std::uint8_t>(data)); }

Bytes sha256(std::string_view data) {
    return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Bytes hmacSHA256(const Bytes& key, const Bytes& data) {
    static const std::uint8_t empty = 0;
    Bytes out(kSHA256Size);
    unsigned int length = 0;
    // HMAC() takes the key length as an int, so a longer key must be refused before the cast
    // below.
    if (key.size() > static_cast<std::size_t>(INT_MAX))
        throw CryptoError(CryptoError::Kind::invalidKey, "crypto: HMAC key too long");
    const unsigned char* result = HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
                                       data.empty() ? &empty : data.data(), data.size(), out.data(), &length);
    if (result == nullptr || length != kSHA256Size) throwLibrary("HMAC-SHA-256");
    return out;
}

Bytes hkdfSHA256(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length) {
    // HKDF numbers its output blocks with one byte, so it can give at most 255 * 32 = 8160 bytes:
    // 8160 is accepted, 8161 is refused.
    if (length == 0 || length > 255 * kSHA256Size) {
        throw CryptoError(CryptoError::Kind::invalidInput, "crypto: HKDF output length out of range");
    }
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (kdf == nullptr) throwLibrary("loading HKDF");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf), &EVP_KDF_CTX_free);
    if (!ctx) throwLibrary("creating an HKDF context");

    // An empty salt is the same as HashLen zero bytes (HMAC pads its key with zeros), and OpenSSL rejects
    // an empty input key, so extract by hand in that case and let OpenSSL only expand.
    Bytes prk;
    const bool expandOnly = inputKey.empty();
    if (expandOnly) prk = hmacSHA256(salt, inputKey);

    // The parameters built below hold pointers to the digest name, the mode and the key bytes, not
    // copies, so these locals must live until the derive call returns.
    char digest[] = "SHA256";
    int mode = expandOnly ? EVP_KDF_HKDF_MODE_EXPAND_ONLY : EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND;
    const Bytes& key = expandOnly ? prk : inputKey;
    // Six entries are the most that can be used: digest, mode, key, salt, info and the end marker.
    OSSL_PARAM params[6];
    OSSL_PARAM* p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *p++ = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.data()), key.size());
    // In expand-only mode the salt has already gone into prk as the HMAC key, so it is not passed
    // again.
    if (!salt.empty() && !expandOnly) {
        *p++ =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
    }
    if (!info.empty()) {
        *p++ =
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size());
    }
    *p = OSSL_PARAM_construct_end();

    Bytes out(length);
    const int ok = EVP_KDF_derive(ctx.get(), out.data(), out.size(), params);
    // Comes before the result check so that the intermediate key is erased on failure as well as
    // on success.
    wipe(prk);
    if (ok != 1) {
        wipe(out);
        throwLibrary("HKDF-SHA-256");
    }
    return out;
}

Bytes randomBytes(std::size_t count) { return secureRandomBytes(count); }

// MARK: SymmetricKey

SymmetricKey SymmetricKey::generate() {
    SymmetricKey key;
    key.bytes_.resize(kSize);
    if (RAND_bytes(key.bytes_.data(), static_cast<int>(kSize)) != 1) throwLibrary("generating a key");
    return key;
}

SymmetricKey::SymmetricKey(std::span<const std::uint8_t> bytes) {
    // The length is checked before anything is stored, so a rejected key leaves no copy in this
    // object.
    if (bytes.size() != kSize) {
        throw CryptoError(CryptoError::Kind::invalidKey,
                          "crypto: a key must be 32 bytes, got " + std::to_string(bytes.size()));
    }
    bytes_.assign(bytes.begin(), bytes.end());
}

SymmetricKey::SymmetricKey(const Bytes& bytes) : SymmetricKey(std::span<const std::uint8_t>(bytes)) {}

SymmetricKey::SymmetricKey(const SymmetricKey& other) : bytes_(other.bytes_) {}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    if (this != &other) {
        // Same size, so the copy overwrites the old key in place.
        bytes_ = other.bytes_;
    }
    return *this;
}

SymmetricKey::~SymmetricKey() { wipe(); }

// Overwrites the bytes but keeps their number: a wiped key still has its length and holds zeros.
void SymmetricKey::wipe() noexcept { crypto::wipe(bytes_.data(), bytes_.size()); }

bool SymmetricKey::operator==(const SymmetricKey& other) const noexcept {
    // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the bytes differ, unlike an ordinary
    // comparison.
    return bytes_.size() == other.bytes_.size() &&
           CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0;
}

// MARK: X25519

namespace {

struct PKeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct PKeyContextDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

// Serves private and public keys alike; the second argument only completes the message. A 31-byte
// peer key gives "crypto: an X25519 public key must be 32 bytes, got 31".
void requireX25519Size(std::size_t size, const char* what) {
    if (size != X25519PrivateKey::kSize) {
        throw CryptoError(CryptoError::Kind::invalidKey,
                          std::string("crypto: an X25519 ") + what + " must be 32 bytes, got " + std::to_string(size));
    }
}

PKey x25519Private(const Bytes& raw) {
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    if (!key) throwLibrary("loading an X25519 private key");
    return key;
}

}  // namespace

X25519PrivateKey X25519PrivateKey::generate() {
    X25519PrivateKey key;
    key.raw_.resize(kSize);
    // Random bytes can be used directly, since X25519 fixes the special bits of a private key
    // during the computation.
    if (RAND_bytes(key.raw_.data(), static_cast<int>(kSize)) != 1) throwLibrary("generating an X25519 key");
    return key;
}

X25519PrivateKey::X25519PrivateKey(std::span<const std::uint8_t> raw) {
    requireX25519Size(raw.size(), "private key");
    raw_.assign(raw.begin(), raw.end());
}

X25519PrivateKey& X25519PrivateKey::operator=(const X25519PrivateKey& other) {
    if (this != &other) raw_ = other.raw_;  // same size: overwritten in place
    return *this;
}

X25519PrivateKey::~X25519PrivateKey() { crypto::wipe(raw_); }

Bytes X25519PrivateKey::publicKey() const {
    // The public key is not stored: each call loads the private key into OpenSSL and computes it
    // again.
    const PKey key = x25519Private(raw_);
    Bytes out(kSize);
    std::size_t size = out.size();
    // The size goes in as the room available and comes back as the bytes written, so both the call
    // and the length are checked.
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1 || size != kSize) {
        throwLibrary("computing an X25519 public key");
    }
    return out;
}

Bytes X25519PrivateKey::sharedSecret(std::span<const std::uint8_t> peerPublicKey) const {
    // Runs before any OpenSSL object is made, so a wrong length is reported as an invalid key and
    // not as a library failure.
    requireX25519Size(peerPublicKey.size(), "public key");
    const PKey own = x25519Private(raw_);
    const PKey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
    if (!peer) throwLibrary("loading an X25519 public key");
    const std::unique_ptr<EVP_PKEY_CTX, PKeyContextDeleter> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
        throwLibrary("starting an X25519 agreement");
    }
    Bytes secret(kSize);
    std::size_t size = secret.size();
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &size) != 1 || size != kSize) {
        // A failed derivation may have left part of the secret in the buffer, so it is erased
        // before the throw.
        crypto::wipe(secret);
        throwLibrary("the X25519 agreement");
    }
    return secret;
}

// MARK: AES-256-GCM

void sealAESGCMWithNonce(const SymmetricKey& key, std::span<const std::uint8_t> nonce, const std::uint8_t* plaintext,
                         std::size_t size, std::uint8_t* out, std::span<const std::uint8_t> aad) {
    // The nonce must not repeat under the same key, because GCM then loses both secrecy and
    // authenticity. That cannot be detected here; a caller that picks its own nonce has to keep
    // the rule, while sealAESGCMInto() draws a random one.
    if (nonce.size() != kAESGCMNonceSize) {
        throw CryptoError(CryptoError::Kind::invalidInput, "crypto: an AES-GCM nonce must be 12 bytes");
    }
    if (size > 0 && plaintext == nullptr) throw CryptoError(CryptoError::Kind::invalidInput, "crypto: no plaintext");
    // The output needs room for size + kAESGCMOverhead bytes, which the caller provides. The
    // plaintext must not overlap it, since the nonce is written before the plaintext is read.
    std::copy(nonce.begin(), nonce.end(), out);
    EVP_CIPHER_CTX* ctx = threadCipherContext();
    if (EVP_EncryptInit_ex2(ctx, aes256gcm(), key.data(), nonce.data(), nullptr) != 1)
        throwLibrary("starting encryption");
    updateAAD(ctx, aad, true);
    std::uint8_t* ciphertext = out + kAESGCMNonceSize;
    const std::size_t written = updateData(ctx, plaintext, size, ciphertext, true);
    std::uint8_t scratch[32];
    int finalLength = 0;
    // The tag exists only after the final call, so this must come before it is read. The
    // comparison with size confirms that the ciphertext is as long as the plaintext, which the
    // tag's position relies on.
    if (EVP_EncryptFinal_ex(ctx, scratch, &finalLength) != 1 || written != size) throwLibrary("finishing encryption");
    // The tag goes directly behind the ciphertext. For 5 bytes of plaintext the nonce fills bytes
    // 0 to 11, the ciphertext 12 to 16, and the tag starts at 17.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAESGCMTagSize), ciphertext + size) != 1) {
        throwLibrary("reading the tag");
    }
}

void sealAESGCMInto(const SymmetricKey& key, const std::uint8_t* plaintext, std::size_t size, Bytes& out,
                    std::span<const std::uint8_t> aad) {
    std::uint8_t nonce[kAESGCMNonceSize];
    if (RAND_bytes(nonce, static_cast<int>(kAESGCMNonceSize)) != 1) throwLibrary("generating a nonce");
    // Resizing can move the buffer, so the plaintext must not point into it.
    out.resize(size + kAESGCMOverhead);
    sealAESGCMWithNonce(key, nonce, plaintext, size, out.data(), aad);
}

namespace {

// Sizes `out` for the box, runs `open` (false: not authentic) and never leaves unauthenticated plaintext.
template <class Open>
void openChecked(const std::uint8_t* combined, std::size_t size, Bytes& out, Open open) {
    // A size equal to the overhead passes: it is the box of an empty plaintext.
    if (combined == nullptr || size < kAESGCMOverhead) {
        throw CryptoError(CryptoError::Kind::invalidInput, "crypto: sealed data too short");
    }
    // Must precede the call to open, which writes through the output's data pointer without
    // growing it.
    out.resize(size - kAESGCMOverhead);
    if (!open()) {
        wipe(out);
        out.clear();
        throw CryptoError(CryptoError::Kind::authenticationFailed, "crypto: sealed data failed authentication");
    }
}

}  // namespace

void openAESGCMInto(const SymmetricKey& key, const std::uint8_t* combined, std::size_t size, Bytes& out,
                    std::span<const std::uint8_t> aad) {
    // The output is captured by reference, so its data pointer is taken when the lambda runs,
    // after the resize, and not when it is created.
    openChecked(combined, size, out, [&] { return openInto(key, combined, size, out.data(), aad); });
}

// Loads the cipher and key but no nonce, so that opening many boxes under one key sets the key up
// once. Each open then changes this context, so one opener must not be used by two threads at the
// same time.
AESGCMOpener::AESGCMOpener(const SymmetricKey& key) : ctx_(EVP_CIPHER_CTX_new()) {
    if (ctx_ == nullptr) throwLibrary("creating a cipher context");
    if (EVP_DecryptInit_ex2(ctx_, aes256gcm(), key.data(), nullptr, nullptr) != 1) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed by hand.
        EVP_CIPHER_CTX_free(ctx_);
        throwLibrary("starting decryption");
    }
}

AESGCMOpener::~AESGCMOpener() { EVP_CIPHER_CTX_free(ctx_); }

void AESGCMOpener::openInto(const std::uint8_t* combined, std::size_t size, Bytes& out) {
    openChecked(combined, size, out, [&] {
        // Only the nonce changes: the key schedule set up by the constructor stays.
        if (EVP_DecryptInit_ex2(ctx_, nullptr, nullptr, combined, nullptr) != 1) throwLibrary("starting decryption");
        // No additional data is passed, so a box sealed with some fails authentication here;
        // openAESGCMInto() is the way to open those.
        return finishOpening(ctx_, combined, size, out.data(), {});
    });
}

Bytes sealAESGCM(const SymmetricKey& key, const Bytes& plaintext, const Bytes& aad) {
    Bytes out;
    // The additional data is authenticated but not stored in the box. Whoever opens it must supply
    // the same bytes again.
    sealAESGCMInto(key, plaintext.data(), plaintext.size(), out, aad);
    return out;
}

Bytes openAESGCM(const SymmetricKey& key, const Bytes& combined, const Bytes& aad) {
    Bytes out;
    // Throws for a box that is too short or fails authentication, so a returned empty result means
    // the sealed plaintext was empty.
    openAESGCMInto(key, combined.data(), combined.size(), out, aad);
    return out;
}

}  // namespace orvan::crypto
