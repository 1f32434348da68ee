#include "launcher/foundation/TextSnippet.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "launcher/foundation/UserCharacters.h"

namespace orvan {

namespace {

// The canonical composed form of one character; ASCII is already composed.
std::string composed(std::string_view character) {
    if (usercharacters::isASCII(character)) return std::string(character);
    return text::nfc(character);
}

// The characters of a text, each in canonical composed form, so that canonically equivalent characters compare
// equal byte for byte.
std::vector<std::string> composedCharacters(std::string_view value) {
    const std::string valid = text::sanitizeUTF8(value);
    std::vector<std::string> characters;
    for (std::string_view piece : usercharacters::split(valid)) characters.push_back(composed(piece));
    return characters;
}

std::size_t utf16Length(std::string_view value) {
    std::size_t units = 0;
    for (char32_t scalar : text::scalars(value)) units += scalar > 0xFFFF ? 2 : 1;
    return units;
}

bool endsWith(const std::vector<std::string>& buffer, const std::vector<std::string>& keyword) {
    if (keyword.empty() || keyword.size() > buffer.size()) return false;
    const std::size_t offset = buffer.size() - keyword.size();
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (buffer[offset + i] != keyword[i]) return false;
    }
    return true;
}

// A keyword of ASCII without a carriage return: each byte is one character, already in composed form.
bool isPlainASCII(std::string_view keyword) {
    for (const char c : keyword) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    }
    return true;
}

// endsWith for such a keyword, compared from its last byte (where most keywords already differ).
bool endsWithBytes(const std::vector<std::string>& buffer, std::string_view keyword) {
    if (keyword.empty() || keyword.size() > buffer.size()) return false;
    const std::size_t offset = buffer.size() - keyword.size();
    for (std::size_t i = keyword.size(); i-- > 0;) {
        const std::string& character = buffer[offset + i];
        if (character.size() != 1 || character.front() != keyword[i]) return false;
    }
    return true;
}

}  // namespace

bool TextSnippet::isValid() const {
    const std::string validKeyword = text::sanitizeUTF8(keyword);
    const std::size_t length = usercharacters::count(validKeyword);
    if (length < minimumKeywordLength || length > maximumKeywordLength) return false;
    for (char32_t scalar : text::scalars(validKeyword)) {
        if (text::isWhitespace(scalar)) return false;
    }
    if (text.empty()) return false;
    return utf16Length(text) <= maximumTextLength;
}

void to_json(nlohmann::json& json, const TextSnippet& snippet) {
    json = nlohmann::json{{"id", snippet.id.uppercase()},
                          {"keyword", snippet.keyword},
                          {"text", snippet.text},
                          {"enabled", snippet.enabled}};
}

void from_json(const nlohmann::json& json, TextSnippet& snippet) {
    const auto idText = jsonRequire<std::string>(json, "id");
    const auto id = UUID::parse(idText);
    if (!id) throw JsonError::invalidValue("id", "not a UUID");
    snippet = TextSnippet{*id, jsonRequire<std::string>(json, "keyword"), jsonRequire<std::string>(json, "text"),
                          jsonRequire<bool>(json, "enabled")};
}

void SnippetMatcher::reset() { suffix_.clear(); }

const std::vector<std::string>& SnippetMatcher::composedKeyword(const std::string& keyword) {
    if (auto found = keywords_.find(keyword); found != keywords_.end()) return found->second;
    if (keywords_.size() >= maximumCachedKeywords) keywords_.clear();
    return keywords_.emplace(keyword, composedCharacters(keyword)).first->second;
}

std::optional<TextSnippet> SnippetMatcher::append(std::string_view typed, std::span<const TextSnippet> snippets) {
    const std::string valid = text::sanitizeUTF8(typed);
    const auto pieces = usercharacters::split(valid);
    if (pieces.size() != 1 || text::isWhitespace(usercharacters::firstScalar(pieces.front()))) {
        reset();
        return std::nullopt;
    }

    // A character that combines with the one before it (a combining mark, the second half of a flag) joins it,
    // as it would in the typed text.
    if (!suffix_.empty() && usercharacters::count(suffix_.back() + valid) == 1) {
        suffix_.back() = composed(suffix_.back() + valid);
    } else {
        suffix_.push_back(composed(valid));
    }
    if (suffix_.size() > capacity) suffix_.erase(suffix_.begin(), suffix_.end() - capacity);

    // The keyword is compared first and the snippet's rules only for a keyword just completed: most keys end
    // no keyword, and the rules read the whole text.
    const TextSnippet* chosen = nullptr;
    std::size_t chosenLength = 0;
    for (const TextSnippet& snippet : snippets) {
        if (!snippet.enabled) continue;
        std::size_t length = 0;
        if (isPlainASCII(snippet.keyword)) {
            if (!endsWithBytes(suffix_, snippet.keyword)) continue;
            length = snippet.keyword.size();
        } else {
            const std::vector<std::string>& keyword = composedKeyword(snippet.keyword);
            if (!endsWith(suffix_, keyword)) continue;
            length = keyword.size();
        }
        if (!snippet.isValid()) continue;
        if (chosen == nullptr || length > chosenLength) {
            chosen = &snippet;
            chosenLength = length;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    reset();
    return *chosen;
}

}  // namespace orvan
