#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// User-perceived characters (extended grapheme clusters) of valid UTF-8 text, as the launcher's text rules
// count and compare them. Pure ASCII text takes a fast path (each byte is a character, CR LF is one).
namespace orvan::usercharacters {

bool isASCII(std::string_view text) noexcept;

// The characters of `text`, in order, as views into it. `text` must be valid UTF-8 (text::sanitizeUTF8);
// throws text::TextError only when ICU's segmentation is unavailable.
std::vector<std::string_view> split(std::string_view text);

std::size_t count(std::string_view text);

// The first scalar of a non-empty character (U+FFFD for an ill-formed start).
char32_t firstScalar(std::string_view character) noexcept;

}  // namespace orvan::usercharacters
