#pragma once

// The plain text of an RTF document, read by a small bounded reader of our own: groups, control words and
// symbols, "\uN" characters (with their "\ucN" fallbacks skipped), "\'hh" bytes in the document's code page
// ("\ansicpg", Windows-1252 when it names none; converted through ICU), paragraph and line breaks and tabs.
// Destinations that hold no body text (font and colour tables, style sheets, document info, pictures,
// "\*" groups, headers and footers) are skipped. Pure and safe on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::rtf {

// Groups nested deeper than this make the document unreadable.
inline constexpr std::size_t maximumDepth = 512;

// The text, or none when the data is not RTF ("{\rtf" first), nests too deep, or does not end its groups.
// Stops with none as soon as the text grows beyond `maximumBytes` bytes of UTF-8.
std::optional<std::string> plainText(std::string_view data, std::size_t maximumBytes);

}  // namespace orvan::rtf
