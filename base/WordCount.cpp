#include "base/WordCount.h"

#include "base/Text.h"

namespace orvan::text {

namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The ASCII characters whose word-boundary rules are counted here: letters and digits; "." and "'" join letters
// to letters and digits to digits, "," digits to digits; the rest of printable ASCII and the white space break
// always. Colon, semicolon and underscore, whose joining differs between rule versions, go to the enumeration.
bool counted(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return false;
    if (c == ':' || c == ';' || c == '_') return false;
    return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::size_t wordCount(std::string_view text) {
    for (char c : text)
        if (!counted(c)) return words(text, "").size();
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (!letter(text[i]) && !digit(text[i])) {
            ++i;
            continue;
        }
        ++count;
        ++i;
        while (i < n) {
            const char c = text[i];
            if (letter(c) || digit(c)) {
                ++i;
                continue;
            }
            // A joiner between two characters of the kinds it joins keeps the word going.
            if (i + 1 < n) {
                const char before = text[i - 1], after = text[i + 1];
                const bool letters = letter(before) && letter(after);
                const bool digits = digit(before) && digit(after);
                if (((c == '.' || c == '\'') && (letters || digits)) || (c == ',' && digits)) {
                    i += 2;
                    continue;
                }
            }
            break;
        }
    }
    return count;
}

}  // namespace orvan::text
