/*
 * Makes 128-bit identifiers from random bytes, from a SHA-1 digest or from text, and writes them
 * back as text. Both generators fill all 16 bytes first and only then overwrite the version and
 * variant bits, so that order matters. Malformed text gives nullopt, while a failed digest throws.
 */
#include "base/UUID.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "base/Encoding.h"
#include "base/Error.h"
#include "base/Random.h"
#include "base/Text.h"

namespace orvan {

namespace {

// The array reference takes exactly 36 characters plus the terminator, so a literal of another
// length does not compile.
constexpr UUID makeConstant(const char (&text)[37]) {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36 && out < 16; ++i) {
        if (text[i] == '-') continue;
        // The shift binds tighter than the OR: "6b" becomes 6 << 4 | 11 = 0x6b. The extra ++i
        // below steps over the second digit; groups have an even number of digits, so a hyphen is
        // met only where a pair would start.
        bytes[out++] = static_cast<std::uint8_t>(text::hexDigitValue(text[i]) << 4 | text::hexDigitValue(text[i + 1]));
        ++i;
    }
    UUID id;
    id.bytes = bytes;
    return id;
}

std::string format(const std::array<std::uint8_t, 16>& bytes, bool upper) {
    // Written into one buffer: ids are formatted by the thousand (pages, files of options).
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 32 digits and 4 hyphens fill this exactly, leaving no terminator, hence the explicit length
    // on return.
    char text[36];
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = digits[bytes[i] >> 4];
        text[at++] = digits[bytes[i] & 0x0f];
    }
    return std::string(text, sizeof text);
}

}  // namespace

// constinit forces compile-time evaluation, so initializers of other static objects can already
// use these.
constinit const UUID UUID::DNS = makeConstant("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
constinit const UUID UUID::URL = makeConstant("6ba7b811-9dad-11d1-80b4-00c04fd430c8");

UUID UUID::random() {
    UUID id;
    secureRandomFill(id.bytes.data(), id.bytes.size());
    // The low four bits stay random and the high four become the version: 0xe7 turns into 0x47.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

UUID UUID::nameBased(const UUID& nameSpace, std::string_view name) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The null test must come first, since the later calls use the context. The length test guards
    // the 16-byte copy below.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), nameSpace.bytes.data(), nameSpace.bytes.size()) != 1 ||
        EVP_DigestUpdate(context.get(), name.data(), name.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1 || digestLength < 16)
        throw Error("SHA-1 unavailable for a name-based UUID");
    UUID id;
    // SHA-1 yields 20 bytes; the last four are dropped.
    for (std::size_t i = 0; i < 16; ++i) id.bytes[i] = digest[i];
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x50);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) noexcept {
    // Each character's hex value, or -1: ids are parsed by the ten thousand when a long journal is read.
    static constexpr auto kHexValue = [] {
        std::array<std::int8_t, 256> values{};
        for (int c = 0; c < 256; ++c) values[std::size_t(c)] = std::int8_t(text::hexDigitValue(char(c)));
        return values;
    }();
    // Where each byte's two digits start in the 8-4-4-4-12 form.
    static constexpr std::array<std::uint8_t, 16> kDigitsAt{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    // The size is tested first so that the fixed indexes here and in the loop stay in range.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    UUID id;
    int invalid = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
        const int high = kHexValue[static_cast<unsigned char>(text[kDigitsAt[i]])];
        const int low = kHexValue[static_cast<unsigned char>(text[kDigitsAt[i] + 1])];
        // A -1 from either digit sets the sign bit for good, so one test after the loop covers all
        // 32 digits.
        invalid |= high | low;
        id.bytes[i] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
    }
    if (invalid < 0) return std::nullopt;
    return id;
}

std::string UUID::lowercase() const { return format(bytes, false); }
std::string UUID::uppercase() const { return format(bytes, true); }

bool UUID::isNil() const noexcept {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace orvan

std::size_t std::hash<orvan::UUID>::operator()(const orvan::UUID& id) const noexcept {
    // FNV-1a over the 16 bytes.
    std::uint64_t h = 1469598103934665603ull;
    for (auto b : id.bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}
