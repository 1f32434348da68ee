#pragma once

// Hexadecimal and Base64 (RFC 4648) text forms of bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace orvan {

std::string hexEncode(const Bytes& data, bool upper = false);
std::string hexEncode(std::string_view data, bool upper = false);
// Appends the two hex digits of one byte, high digit first: the form of "%XX" and "\u00XX" escapes.
void appendHexByte(std::string& out, std::uint8_t byte, bool upper = false);
// Even length, digits of either case; anything else gives nullopt.
std::optional<Bytes> hexDecode(std::string_view text);

// Standard alphabet with "=" padding.
std::string base64Encode(const Bytes& data);
std::string base64Encode(std::string_view data);
// URL-safe alphabet ("-", "_"); padding only when asked.
std::string base64URLEncode(const Bytes& data, bool padding = false);
std::string base64URLEncode(std::string_view data, bool padding = false);

// Strict: standard alphabet, padded to a multiple of 4, no whitespace, unused trailing bits zero.
std::optional<Bytes> base64Decode(std::string_view text);
// URL-safe alphabet; padding optional, but when present it must be exactly right. Unused trailing bits zero.
std::optional<Bytes> base64URLDecode(std::string_view text);

// A decimal integer: an optional "+" or "-" and at least one ASCII digit, nothing else (no spaces), within
// 64 bits. Nothing for any other text.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) noexcept;

}  // namespace orvan
