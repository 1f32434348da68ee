#pragma once

// A whole character catalogue of one kind in memory, and the search rules it shares with the paged
// character store: which entry of a family to show, which shelves a search keeps, and the "Recent" shelf.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "launcher/foundation/characters/CharacterGrid.h"
#include "launcher/foundation/characters/CharacterRecords.h"

namespace orvan {

// One character followed by its variants.
using CharacterFamily = std::vector<CharacterEntry>;
// Glyph text -> family reference.
using CharacterGlyphMap = std::unordered_map<std::string, std::int64_t>;
// Family key -> the glyph the user chose last for that family.
using CharacterPreferences = std::map<std::string, std::string>;
// The family reference of a glyph text, or nullopt for a glyph the catalogue does not know.
using CharacterGlyphLookup = std::function<std::optional<std::int64_t>(std::string_view)>;

// The catalogue stays in memory for the app's life once the picker or its warm-up has read it, so it is kept
// compact: every text lives in one block, an entry is a few offsets into it (the category an index into the
// short list of categories), a family is a range of entries, and the glyph lookup is a sorted table of
// offsets. Entries and families are made as they are asked for.
class CharacterLibrary {
public:
    // The library search checks for cancellation before every this many families.
    static constexpr std::size_t cancellationStride = 256;

    CharacterLibrary() = default;
    explicit CharacterLibrary(CharacterKind kind);
    CharacterLibrary(CharacterKind kind, std::vector<CharacterShelf> sections, const CharacterGlyphMap& glyphs,
                     const std::vector<CharacterFamily>& families);

    // Building: the sections and the glyph lookup, then the families in reference order, then finish().
    void setSections(std::vector<CharacterShelf> sections);
    void setGlyphs(const CharacterGlyphMap& glyphs);
    void append(const CharacterFamily& family);
    // Gives back the room kept for further appends.
    void finish();

    CharacterKind kind() const noexcept { return kind_; }
    const std::vector<CharacterShelf>& sections() const noexcept { return sections_; }
    std::int64_t count() const noexcept { return static_cast<std::int64_t>(familyStarts_.size()) - 1; }
    // The family, or the empty family when the reference is out of range.
    CharacterFamily family(std::int64_t reference) const;
    // The number of entries family() gives, without making them.
    std::size_t familySize(std::int64_t reference) const noexcept;
    // The family reference the glyph lookup gives for a glyph.
    std::optional<std::int64_t> reference(std::string_view glyph) const;
    std::optional<CharacterEntry> entry(std::int64_t reference, std::string_view query,
                                        const CharacterPreferences& preferences) const;
    // Every entry's glyph, family by family, in order.
    std::vector<std::string> glyphList() const;
    // The "Recent" shelf followed by the sections, each narrowed to the families that answer the query.
    // Throws CancellationError when the calling task is cancelled (checked every 256 families).
    std::vector<CharacterShelf> shelves(std::string_view query, const std::vector<std::string>& recent) const;

    bool operator==(const CharacterLibrary&) const = default;

private:
    // One entry: its glyph, name and keywords stand one after another in text_ from `start`.
    struct Record {
        std::uint32_t start = 0;
        std::uint32_t nameAt = 0;
        std::uint32_t keywordsAt = 0;
        std::uint32_t end = 0;
        std::uint32_t category = 0;  // position in categories_
        bool operator==(const Record&) const = default;
    };
    // One glyph of the lookup: its text in text_ and its family.
    struct GlyphKey {
        std::uint32_t at = 0;
        std::uint32_t length = 0;
        std::int64_t reference = 0;
        bool operator==(const GlyphKey&) const = default;
    };

    std::uint32_t store(std::string_view text);
    std::string_view text(std::uint32_t from, std::uint32_t to) const { return {text_.data() + from, to - from}; }
    std::string_view glyphText(const GlyphKey& key) const { return text(key.at, key.at + key.length); }
    CharacterEntry makeEntry(const Record& record) const;
    bool isHit(std::int64_t reference, const CharacterMatcher& matcher) const;

    CharacterKind kind_ = CharacterKind::emoji;
    std::vector<CharacterShelf> sections_;
    std::string text_;
    std::vector<std::string> categories_;
    std::vector<Record> records_;
    std::vector<std::uint32_t> familyStarts_{0};  // family r holds records_[familyStarts_[r], familyStarts_[r + 1])
    std::vector<GlyphKey> glyphs_;                // sorted by glyph text
};

// The search rules shared by CharacterLibrary and CharacterPageStore.
namespace character_search {

// The entry of a family to show for a query and the user's preferred variants; nullopt when the family is
// empty or none of its entries matches.
std::optional<CharacterEntry> chooseEntry(const CharacterFamily& family, std::string_view query,
                                          const CharacterPreferences& preferences);
// Whether any entry of the family answers the query.
bool isHit(const CharacterFamily& family, const CharacterMatcher& matcher);
// Every shelf with only its references in found, in order; shelves left empty are dropped.
std::vector<CharacterShelf> matchingShelves(const std::vector<CharacterShelf>& shelves,
                                            const std::unordered_set<std::int64_t>& found);
// A "Recent" shelf (the references of the recent glyphs that the shelves hold, each once, at most 20)
// followed by the shelves. The recent shelf is always first, even when empty.
std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphLookup& glyphs,
                                            const std::vector<std::string>& recent);
std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphMap& glyphs,
                                            const std::vector<std::string>& recent);

}  // namespace character_search

}  // namespace orvan
