/*
 * Turns bytes into hex and Base64 text and back, and parses decimal integers; malformed input
 * gives nullopt, never a partial result. The public Base64 functions only choose an alphabet and a
 * padding rule. Encoding runs through one shared loop, while decoding first strips the padding and
 * then maps symbols through a reverse table built once per alphabet.
 */
#include "base/Encoding.h"

#include <limits>

#include <array>

#include "base/Text.h"

namespace orvan {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const char* hexDigits(bool upper) { return upper ? "0123456789ABCDEF" : "0123456789abcdef"; }

std::string hexOf(const std::uint8_t* data, std::size_t size, bool upper) {
    const char* digits = hexDigits(upper);
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The high digit goes first: 0x2f becomes "2f".
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

std::string encode(const std::uint8_t* data, std::size_t size, const char* alphabet, bool padding) {
    std::string out;
    // This is the padded length: 4 bytes reserve 8 characters, the resize below takes 4 of them,
    // and the tail's appends need no reallocation.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    // Whole groups are written in place (bodies of tens of megabytes pass here).
    out.resize(size / 3 * 4);
    char* to = out.data();
    for (; i + 3 <= size; i += 3, to += 4) {
        // Three bytes form one 24-bit number, cut into four 6-bit indices: "Man" is 0x4D616E,
        // giving 19, 22, 5, 46 and so "TWFu".
        const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        to[0] = alphabet[n >> 18 & 63];
        to[1] = alphabet[n >> 12 & 63];
        to[2] = alphabet[n >> 6 & 63];
        to[3] = alphabet[n & 63];
    }
    const std::size_t rest = size - i;
    if (rest == 1) {
        // The 8 bits left fill two symbols, the second ending in four zero bits: 0x4D gives 19 and
        // 16, "TQ==" when padded.
        const std::uint32_t n = std::uint32_t(data[i]) << 16;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        if (padding) out += "==";
    } else if (rest == 2) {
        const std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        if (padding) out += '=';
    }
    return out;
}

std::array<std::int8_t, 256> decodeTable(const char* alphabet) {
    std::array<std::int8_t, 256> table{};
    // Bytes outside the alphabet stay -1, '=' among them, so padding in the middle of a text is
    // refused as a bad symbol.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

// Decodes unpadded symbols (the padding already removed). A length of 1 mod 4 and non-zero unused bits are
// refused.
std::optional<Bytes> decodeSymbols(std::string_view text, const std::array<std::int8_t, 256>& table) {
    // A lone last symbol carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        // The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // Only the bits not yet written stay, which the final check relies on. "TQ" reaches
            // 0x4D0 with 12 bits, writes 0x4D and leaves 0; "TR" leaves 1 and is refused.
            accumulator &= (1u << bits) - 1;
        }
    }
    if (accumulator != 0) return std::nullopt;  // unused trailing bits must be zero
    return out;
}

// Removes correct padding: with `required`, the text must be a multiple of 4 long after padding; without,
// padding may be absent, but when present it must complete the last group exactly.
std::optional<std::string_view> stripPadding(std::string_view text, bool required) {
    std::size_t pad = 0;
    while (pad < text.size() && pad < 3 && text[text.size() - 1 - pad] == '=') ++pad;
    if (pad == 3) return std::nullopt;
    // Empty text passes here under both rules and decodes to no bytes.
    if (pad == 0) {
        if (required && text.size() % 4 != 0) return std::nullopt;
        return text;
    }
    // Partial padding fails even where padding is optional: "TQ=" has length 3.
    if (text.size() % 4 != 0) return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - pad);
    // "xx==" leaves 2 symbols in the last group, "xxx=" leaves 3.
    if (body.size() % 4 != 4 - pad) return std::nullopt;
    return body;
}

}  // namespace

std::string hexEncode(const Bytes& data, bool upper) { return hexOf(data.data(), data.size(), upper); }

std::string hexEncode(std::string_view data, bool upper) {
    return hexOf(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), upper);
}

void appendHexByte(std::string& out, std::uint8_t byte, bool upper) {
    const char* digits = hexDigits(upper);
    const char pair[2] = {digits[byte >> 4], digits[byte & 0x0f]};
    // The pair has no terminating zero, so its length is passed.
    out.append(pair, 2);
}

std::optional<Bytes> hexDecode(std::string_view text) {
    // An even length also keeps text[i + 1] below in range.
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = text::hexDigitValue(text[i]);
        const int low = text::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::string base64Encode(const Bytes& data) { return encode(data.data(), data.size(), kStandard, true); }

std::string base64Encode(std::string_view data) {
    return encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), kStandard, true);
}

std::string base64URLEncode(const Bytes& data, bool padding) {
    return encode(data.data(), data.size(), kURLSafe, padding);
}

std::string base64URLEncode(std::string_view data, bool padding) {
    return encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), kURLSafe, padding);
}

std::optional<Bytes> base64Decode(std::string_view text) {
    // Built on the first call, under the language's thread-safe static initialization, and only
    // read afterwards.
    static const auto table = decodeTable(kStandard);
    const auto body = stripPadding(text, true);
    if (!body) return std::nullopt;
    return decodeSymbols(*body, table);
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
    static const auto table = decodeTable(kURLSafe);
    const auto body = stripPadding(text, false);
    if (!body) return std::nullopt;
    return decodeSymbols(*body, table);
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) noexcept {
    bool negative = false;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Empty text and a sign alone have no digit.
    if (i == text.size()) return std::nullopt;
    // The magnitude is gathered unsigned because the negative side reaches one further, to 2^63.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!text::isASCIIDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never passes the limit. With 922337203685477580 so
        // far and no minus sign, a 7 is accepted and an 8 refused, since (limit - 8) / 10 ends in
        // 579.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative) {
        // A magnitude of 2^63 has no positive int64_t form to negate, so the minimum is returned
        // directly.
        return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(value);
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace orvan
