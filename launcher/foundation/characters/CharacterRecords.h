#pragma once

// The records every character store of the emoji and symbol picker shares: the kind of a character, the
// character record with its search rule, and a titled section of characters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

enum class CharacterKind { emoji, symbol };

// Every kind, in this order.
inline constexpr std::array<CharacterKind, 2> kAllCharacterKinds{CharacterKind::emoji, CharacterKind::symbol};

// "emoji" or "symbol": the word that names the kind in keys and file names.
std::string_view toString(CharacterKind kind);
// The kind a string names; nullopt for any other string.
std::optional<CharacterKind> parseCharacterKind(std::string_view text);

// One character of the picker.
struct CharacterEntry {
    std::string glyph;     // the character as shown and inserted (one or more scalars)
    std::string name;      // descriptive name in lower case
    std::string category;  // title of the section it belongs to
    std::string keywords;  // further search words separated by spaces; may be empty

    const std::string& id() const noexcept { return glyph; }

    // Whether the entry answers a search text: an empty (trimmed) text matches everything, the glyph itself
    // matches, and otherwise every word of the text must be contained, ignoring case and diacritics, in
    // "name category keywords".
    bool matches(std::string_view query) const;

    bool operator==(const CharacterEntry&) const = default;
};

// {"glyph", "name", "category", "keywords"}: four required strings. The ordered_json form keeps that key
// order; the plain json form is sorted like every other JSON value.
void to_json(nlohmann::json& j, const CharacterEntry& entry);
void to_json(nlohmann::ordered_json& j, const CharacterEntry& entry);
void from_json(const nlohmann::json& j, CharacterEntry& entry);

// A titled run of characters.
struct CharacterSection {
    std::string id;  // the title
    std::vector<CharacterEntry> entries;

    bool operator==(const CharacterSection&) const = default;
};

// A search text prepared once and tested against many entries; CharacterEntry::matches(q) is
// CharacterMatcher(q).matches(entry).
//
// Containment ignores case and diacritics the locale-neutral way: both sides are compared after canonical
// decomposition, full case folding and removal of nonspacing marks (text::fold), so "ACUTE" and "acute"
// both find "acute", and "creme" finds "crème".
class CharacterMatcher {
public:
    explicit CharacterMatcher(std::string_view query);

    // The query with white space and line breaks trimmed from both ends.
    const std::string& trimmed() const noexcept { return trimmed_; }
    // True when the trimmed query is empty: every entry matches.
    bool matchesEverything() const noexcept { return trimmed_.empty(); }

    bool matches(const CharacterEntry& entry) const;
    // The same test over an entry's four texts.
    bool matches(std::string_view glyph, std::string_view name, std::string_view category,
                 std::string_view keywords) const;

private:
    struct Word {
        std::string folded;  // fold(word): case and diacritics removed
        bool ascii = false;  // the word is ASCII (then folded is its lower-case form)
    };
    static bool contains(std::string_view field, const Word& word);

    std::string trimmed_;
    std::vector<Word> words_;
};

// The normalised form of a text: lower-cased, cut at every scalar that is not a letter, mark or number,
// empty pieces dropped, the pieces joined by single spaces ("Thumbs-Up: Light!" -> "thumbs up light").
std::string normalizedCharacterText(std::string_view text);

}  // namespace orvan
