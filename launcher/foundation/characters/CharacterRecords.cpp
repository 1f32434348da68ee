/*
 * Turns character entries into JSON and back, names their kinds, and decides whether an entry
 * answers a search text. A CharacterMatcher trims, splits and folds the query once; each test then
 * looks for every word in the name, category or keywords. Folding takes a short way for ASCII text
 * and the full Unicode way for the rest, and both must agree, since a word folded one way may be
 * sought in a field folded the other way.
 */
#include "launcher/foundation/characters/CharacterRecords.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"

namespace orvan {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative and pass as ASCII.
// An empty text counts as ASCII.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether an ASCII haystack contains a needle that is already in lower case, ignoring the haystack's case.
bool asciiContainsLowered(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    // Must come before the subtraction below, which is unsigned and would wrap round for a longer
    // needle.
    if (needle.size() > haystack.size()) return false;
    const char first = needle.front();
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (text::asciiLowercase(haystack[i]) != first) continue;
        std::size_t k = 1;
        while (k < needle.size() && text::asciiLowercase(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

std::string foldForSearch(std::string_view text) {
    if (isASCII(text)) return text::asciiLowercased(text);
    return text::fold(text, true, true);
}

}  // namespace

std::string_view toString(CharacterKind kind) {
    switch (kind) {
        case CharacterKind::emoji: return "emoji";
        case CharacterKind::symbol: return "symbol";
    }
    // Reached only by a value outside the enumeration.
    return "symbol";
}

std::optional<CharacterKind> parseCharacterKind(std::string_view text) {
    for (CharacterKind kind : kAllCharacterKinds) {
        // The comparison is exact, so "Emoji" gives nullopt.
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

bool CharacterEntry::matches(std::string_view query) const { return CharacterMatcher(query).matches(*this); }

void to_json(nlohmann::json& j, const CharacterEntry& entry) {
    j = nlohmann::json{
        {"glyph", entry.glyph}, {"name", entry.name}, {"category", entry.category}, {"keywords", entry.keywords}};
}

void to_json(nlohmann::ordered_json& j, const CharacterEntry& entry) {
    j = nlohmann::ordered_json::object();
    j["glyph"] = entry.glyph;
    j["name"] = entry.name;
    j["category"] = entry.category;
    j["keywords"] = entry.keywords;
}

// The fields are set one after another, so when a later key is missing the entry is left partly
// filled.
void from_json(const nlohmann::json& j, CharacterEntry& entry) {
    requireJsonObject(j);
    entry.glyph = jsonRequire<std::string>(j, "glyph");
    entry.name = jsonRequire<std::string>(j, "name");
    entry.category = jsonRequire<std::string>(j, "category");
    entry.keywords = jsonRequire<std::string>(j, "keywords");
}

CharacterMatcher::CharacterMatcher(std::string_view query) : trimmed_(text::trimWhitespace(query)) {
    // Split at every white-space scalar, dropping empty pieces.
    std::string current;
    auto flush = [&] {
        if (!current.empty()) words_.push_back(Word{foldForSearch(current), isASCII(current)});
        current.clear();
    };
    for (char32_t c : text::scalars(trimmed_)) {
        if (text::isWhitespace(c)) {
            flush();
        } else {
            current += text::fromScalar(c);
        }
    }
    // The trimmed text does not end in white space, so the last word is still waiting here and
    // would be lost.
    flush();
}

bool CharacterMatcher::contains(std::string_view field, const Word& word) {
    // The word is already folded, so "crème" was turned into "creme" and can be found in an ASCII
    // field.
    if (isASCII(field)) return asciiContainsLowered(field, word.folded);
    return text::fold(field, true, true).find(word.folded) != std::string::npos;
}

bool CharacterMatcher::matches(const CharacterEntry& entry) const {
    return matches(entry.glyph, entry.name, entry.category, entry.keywords);
}

bool CharacterMatcher::matches(std::string_view glyph, std::string_view name, std::string_view category,
                               std::string_view keywords) const {
    if (trimmed_.empty()) return true;
    // Compares the whole query with case and marks intact, so a glyph that its words do not
    // describe can still be found.
    if (trimmed_ == glyph) return true;
    // A word holds no white space and folding never makes or removes any, so a word is contained in
    // "name category keywords" exactly when it is contained in one of the three.
    for (const Word& word : words_) {
        if (!contains(name, word) && !contains(category, word) && !contains(keywords, word)) return false;
    }
    return true;
}

std::string normalizedCharacterText(std::string_view input) {
    std::string out;
    bool pendingSpace = false;
    // The space is written only when another piece follows, so none stands at either end. In "Up:
    // Light!" the colon and the blank give one space, and the "!" gives none.
    auto add = [&](std::string_view piece) {
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += piece;
    };
    if (isASCII(input)) {
        for (char c : input) {
            if (text::isASCIIAlphanumeric(c)) {
                const char lower = text::asciiLowercase(c);
                add(std::string_view(&lower, 1));
            } else {
                pendingSpace = true;
            }
        }
        return out;
    }
    // Lower-casing comes before the cut, because one scalar can become several.
    const std::string lowered = text::lowercased(input, "");
    for (char32_t c : text::scalars(lowered)) {
        if (text::isAlphanumeric(c)) {
            add(text::fromScalar(c));
        } else {
            pendingSpace = true;
        }
    }
    return out;
}

}  // namespace orvan
