#pragma once

// An attached file turned into text, ready to travel with a chat message.

#include <cstddef>
#include <string>

namespace orvan {

class PreparedDocument {
public:
    static constexpr std::size_t maximumNameCharacters = 200;
    static constexpr std::size_t maximumTextBytes = 65'536;

    // Keeps the first 200 characters (grapheme clusters) of the name and the text unchanged. Throws
    // DocumentError::contextTooLong when the text is blank (only white space and line breaks) or longer than
    // 65,536 UTF-8 bytes.
    PreparedDocument(std::string name, std::string text);

    const std::string& name() const noexcept { return name_; }
    const std::string& text() const noexcept { return text_; }

    bool operator==(const PreparedDocument&) const = default;

private:
    std::string name_;
    std::string text_;
};

}  // namespace orvan
