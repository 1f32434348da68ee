#pragma once

// What the Files tab's preview shows of a file, without Qt: the head of a text file, and which presentation
// a file gets.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::FilePreview {

struct Head {
    std::optional<std::string> text;  // none when the file could not be opened or read, or is empty
    bool truncated = false;
    bool operator==(const Head&) const = default;
};

// The first `lines` lines of the file within its first `maxBytes` bytes, as UTF-8 (invalid sequences become
// U+FFFD; a character cut in half at the byte limit is left out). Reads at most maxBytes + 1 bytes.
Head readHead(const std::filesystem::path& file, std::size_t lines, std::size_t maxBytes);

// The text the head view shows: empty without a text, the text, or the text then a line "…" when cut.
std::string displayText(const Head& head);

inline constexpr std::size_t headLines = 20;
inline constexpr std::size_t headBytes = 8192;

enum class Presentation {
    headText,  // plain text and source code
    image,     // a picture the image readers know
    pdf,       // the first page
    blank,     // nothing to show
};

// The presentation for a content type (a MIME type) and the types it is a kind of: text and source code as
// head text, except rich text and web pages; pictures; PDF; anything else blank.
Presentation presentationFor(std::string_view mimeType, bool isText, bool isImage);

}  // namespace orvan::FilePreview
