/*
 * Cuts UTF-8 text into user-perceived characters, counts them and reads the first scalar of one.
 * Splitting and counting share the ASCII shortcut; other text goes through an ICU break iterator
 * that reads the bytes in place. The resulting views point into the caller's text, which must
 * outlive them.
 */
#include "launcher/foundation/UserCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace orvan::usercharacters {

namespace {

// The iterator carries its text and position, so each thread has its own. A failed creation leaves
// null and is tried again on the next call.
icu::BreakIterator* characterBreaker() {
    thread_local std::unique_ptr<icu::BreakIterator> breaker;
    if (!breaker) {
        UErrorCode status = U_ZERO_ERROR;
        breaker.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) breaker.reset();
    }
    return breaker.get();
}

}  // namespace

bool isASCII(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> pieces;
    if (text.empty()) return pieces;
    if (isASCII(text)) {
        pieces.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "a\r\nb" becomes "a", "\r\n" and "b"; the bounds test lets a final CR stand alone.
            const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            pieces.push_back(text.substr(i, crlf ? 2 : 1));
            if (crlf) ++i;
        }
        return pieces;
    }
    icu::BreakIterator* breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (breaker != nullptr && U_SUCCESS(status)) breaker->setText(utext, status);
    if (breaker == nullptr || U_FAILURE(status)) {
        if (utext != nullptr) utext_close(utext);
        throw text::TextError("character segmentation is unavailable");
    }
    // Boundaries are byte offsets into the UTF-8 text: for "é!" with a two-byte é they are 0, 2
    // and 3.
    std::int32_t start = breaker->first();
    for (std::int32_t end = breaker->next(); end != icu::BreakIterator::DONE; end = breaker->next()) {
        pieces.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    // The iterator holds its own shallow clone; the text is not read through it again before the next setText.
    utext_close(utext);
    return pieces;
}

std::size_t count(std::string_view text) {
    if (isASCII(text)) {
        std::size_t n = text.size();
        // Avoids building the pieces: "a\r\nb" has 4 bytes and one pair, so 3 characters.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        }
        return n;
    }
    return split(text).size();
}

char32_t firstScalar(std::string_view character) noexcept {
    if (character.empty()) return 0xFFFD;
    std::int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(character.data(), offset, static_cast<std::int32_t>(character.size()), first);
    // U8_NEXT reports an ill-formed sequence as a negative value.
    return first < 0 ? 0xFFFD : static_cast<char32_t>(first);
}

}  // namespace orvan::usercharacters
