/*
 * Encrypts and authenticates payloads with AES-256-GCM under a 32-byte key, laid out as nonce,
 * ciphertext, tag. seal_bytes copies the plaintext behind room for the nonce and leaves the work
 * to seal_in_place, as open_bytes does with open_in_place. PieceSealer makes the same parts across
 * several calls, keeping one cipher context from its constructor to tag(). Sealing reports failure
 * by throwing Error, opening by returning false or nothing.
 */
#include "worker/crypto.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "base/Error.h"
#include "base/Random.h"

namespace orvan::worker {
namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

}  // namespace

Bytes seal_bytes(const Bytes& key, std::string_view aad, std::string_view plaintext) {
    Bytes out;
    // Room for the tag is reserved now so that seal_in_place can append it without moving the
    // buffer: 100 bytes of plaintext reserve 128, fill 112 and end at 128.
    out.reserve(kNonceBytes + plaintext.size() + kTagBytes);
    out.resize(kNonceBytes);
    out.insert(out.end(), plaintext.begin(), plaintext.end());
    seal_in_place(key, aad, out);
    return out;
}

void seal_in_place(const Bytes& key, std::string_view aad, Bytes& buffer) {
    if (key.size() != 32) throw Error("seal key must be 32 bytes");
    if (buffer.size() < kNonceBytes) throw Error("no room for the nonce");
    // GCM must not see the same nonce twice under one key, so each call draws its own. It has to
    // be drawn before the init below, which reads it from the front of the buffer.
    secureRandomFill(buffer.data(), kNonceBytes);
    const std::size_t size = buffer.size() - kNonceBytes;
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // A null output pointer makes EVP_EncryptUpdate take the bytes as associated data: covered by
    // the tag, but neither encrypted nor stored. The opener must pass the same aad.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), buffer.data()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1;
    // In place, in pieces that fit an int.
    std::uint8_t* body = buffer.data() + kNonceBytes;
    std::size_t done = 0;
    while (ok && done < size) {
        int piece = static_cast<int>(std::min<std::size_t>(size - done, 1 << 30));
        ok = EVP_EncryptUpdate(ctx.get(), body + done, &len, body + done, piece) == 1;
        done += static_cast<std::size_t>(len);
    }
    unsigned char tag[kTagBytes];
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), body + done, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    if (!ok) throw Error("sealing failed");
    buffer.insert(buffer.end(), tag, tag + kTagBytes);
}

// Defined here so that the header needs no OpenSSL types. The destructor is defaulted below for
// the same reason, since unique_ptr needs the complete type to delete it.
struct PieceSealer::Context {
    Cipher cipher;
};

PieceSealer::PieceSealer(const Bytes& key, std::string_view aad) : context_(std::make_unique<Context>()) {
    if (key.size() != 32) throw Error("seal key must be 32 bytes");
    secureRandomFill(nonce_.data(), nonce_.size());
    context_->cipher.reset(EVP_CIPHER_CTX_new());
    int len = 0;
    EVP_CIPHER_CTX* ctx = context_->cipher.get();
    if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce_.data()) != 1 ||
        EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1)
        throw Error("sealing failed");
}

PieceSealer::~PieceSealer() = default;

// Continues one GCM stream, so pieces must come in payload order; a size of 0 does nothing.
void PieceSealer::seal(std::uint8_t* piece, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        int len = 0;
        const int part = static_cast<int>(std::min<std::size_t>(size - done, 1 << 30));
        // GCM is a stream cipher: every byte in comes out at once, so the pieces need no alignment.
        if (EVP_EncryptUpdate(context_->cipher.get(), piece + done, &len, piece + done, part) != 1 || len != part)
            throw Error("sealing failed");
        done += static_cast<std::size_t>(part);
    }
}

std::array<std::uint8_t, kTagBytes> PieceSealer::tag() {
    std::array<std::uint8_t, kTagBytes> out{};
    unsigned char rest[16];
    int len = 0;
    // GCM holds no bytes back, so the final call must yield none; a length other than 0 counts as
    // a failure.
    if (EVP_EncryptFinal_ex(context_->cipher.get(), rest, &len) != 1 || len != 0 ||
        EVP_CIPHER_CTX_ctrl(context_->cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data()) != 1)
        throw Error("sealing failed");
    return out;
}

std::optional<std::string> open_bytes(const Bytes& key, std::string_view aad, const std::uint8_t* data,
                                      std::size_t size) {
    Bytes buffer(data, data + size);
    if (!open_in_place(key, aad, buffer)) return std::nullopt;
    return std::string(buffer.begin() + kNonceBytes, buffer.end() - kTagBytes);
}

bool open_in_place(const Bytes& key, std::string_view aad, Bytes& buffer) {
    // The smallest payload is 28 bytes, a nonce and a tag around an empty plaintext. A key of the
    // wrong length gives false here, where sealing throws.
    if (key.size() != 32 || buffer.size() < kNonceBytes + kTagBytes) return false;
    const std::size_t size = buffer.size() - kNonceBytes - kTagBytes;
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), buffer.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1;
    std::uint8_t* body = buffer.data() + kNonceBytes;
    std::size_t done = 0;
    while (ok && done < size) {
        int piece = static_cast<int>(std::min<std::size_t>(size - done, 1 << 30));
        ok = EVP_DecryptUpdate(ctx.get(), body + done, &len, body + done, piece) == 1;
        done += static_cast<std::size_t>(len);
    }
    unsigned char tag[kTagBytes];
    std::copy(buffer.end() - kTagBytes, buffer.end(), tag);
    // The tag is checked only in the final call, after the body has been decrypted over the
    // ciphertext. On false from here the buffer no longer holds the payload, and its contents must
    // be dropped.
    return ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), body + done, &len) == 1;
}

}  // namespace orvan::worker
