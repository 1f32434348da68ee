#pragma once

// A whole character catalogue of one kind in memory, and the search rules it shares with the paged
// character store: which entry of a family to show, which shelves a search keeps, and the "Recent" shelf.

#include <cstdint>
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

struct CharacterLibrary {
    // The library search checks for cancellation before every this many families.
    static constexpr std::size_t cancellationStride = 256;

    CharacterKind kind = CharacterKind::emoji;
    std::vector<CharacterShelf> sections;
    CharacterGlyphMap glyphs;
    std::vector<CharacterFamily> families;  // the position is the reference

    std::int64_t count() const noexcept { return static_cast<std::int64_t>(families.size()); }
    // The family, or the empty family when the reference is out of range.
    const CharacterFamily& family(std::int64_t reference) const noexcept;
    std::optional<CharacterEntry> entry(std::int64_t reference, std::string_view query,
                                        const CharacterPreferences& preferences) const;
    // Every entry's glyph, family by family, in order.
    std::vector<std::string> glyphList() const;
    // The "Recent" shelf followed by the sections, each narrowed to the families that answer the query.
    // Throws CancellationError when the calling task is cancelled (checked every 256 families).
    std::vector<CharacterShelf> shelves(std::string_view query, const std::vector<std::string>& recent) const;

    bool operator==(const CharacterLibrary&) const = default;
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
std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphMap& glyphs,
                                            const std::vector<std::string>& recent);

}  // namespace character_search

}  // namespace orvan
