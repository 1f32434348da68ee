#pragma once

// SHA-256 and AES-256-GCM sealing through OpenSSL.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "worker/ai/sha256.h"

namespace orvan::worker {

inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// A fresh 12-byte nonce, then the ciphertext with its 16-byte tag. `key` must be 32 bytes.
Bytes seal_bytes(const Bytes& key, std::string_view aad, std::string_view plaintext);

// The same form, made in place: `buffer` holds kNonceBytes of room followed by the plaintext; the nonce is
// drawn into the room, the plaintext encrypted where it is and the tag appended.
void seal_in_place(const Bytes& key, std::string_view aad, Bytes& buffer);

// The same form made piece by piece, for a payload too large to hold twice: nonce() first, then each piece
// encrypted where it is by seal(), then tag(). `key` must be 32 bytes.
class PieceSealer {
public:
    PieceSealer(const Bytes& key, std::string_view aad);  // draws a fresh nonce
    ~PieceSealer();
    PieceSealer(const PieceSealer&) = delete;
    PieceSealer& operator=(const PieceSealer&) = delete;

    const std::array<std::uint8_t, kNonceBytes>& nonce() const { return nonce_; }
    void seal(std::uint8_t* piece, std::size_t size);
    // Ends the payload; seal() may not be called after it.
    std::array<std::uint8_t, kTagBytes> tag();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    std::array<std::uint8_t, kNonceBytes> nonce_{};
};

// The plaintext, or nothing when the payload is too short or does not authenticate.
std::optional<std::string> open_bytes(const Bytes& key, std::string_view aad, const std::uint8_t* data,
                                      std::size_t size);

// Opens a sealed payload where it is: on success the plaintext is the bytes from kNonceBytes to
// size - kTagBytes of `buffer`; false when it is too short or does not authenticate.
bool open_in_place(const Bytes& key, std::string_view aad, Bytes& buffer);

}  // namespace orvan::worker
