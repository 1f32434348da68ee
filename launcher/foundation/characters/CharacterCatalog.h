#pragma once

// The built-in character catalogue: the emoji list read from the "emoji" data file, the symbol list built
// from fixed lists and Unicode ranges, the emoji families with their variants, the family key, the section
// builder and the recent list. The lists are built once per process, on first use, and then shared
// read-only by every thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "launcher/foundation/characters/CharacterRecords.h"

namespace orvan {

class CharacterCatalog {
public:
    CharacterCatalog() = delete;

    // Family key -> the emoji entries with that key, each list in emoji-list order.
    using Families = std::unordered_map<std::string, std::vector<CharacterEntry>>;

    static constexpr std::string_view frequentlyUsedTitle = "Frequently Used";
    static constexpr std::string_view recentTitle = "Recent";
    static constexpr std::size_t frequentlyUsedLimit = 40;
    static constexpr std::size_t recentLimit = 40;

    // The folder of the picker's data files among the app's resources.
    static std::filesystem::path resourcesFolder();

    // The built-in lists, created on first read. The emoji list is empty when the data file is missing or
    // damaged (for the rest of the process).
    static const std::vector<CharacterEntry>& emoji();
    static const std::vector<CharacterEntry>& symbols();
    static const std::vector<CharacterEntry>& entries(CharacterKind kind);

    // The glyph without skin-tone modifiers and U+FE0F; the two-tone handshake maps to U+1F91D; a glyph made
    // only of those scalars is its own key.
    static std::string familyKey(std::string_view glyph);

    // Every emoji entry of the entry's family, in emoji-list order, or the entry alone when its family key
    // names no family. The kind is not consulted.
    static std::vector<CharacterEntry> variants(const CharacterEntry& entry);

    // The sections a picker shows for a search: "Frequently Used", one section per category, "Recent".
    static std::vector<CharacterSection> sections(CharacterKind kind, std::string_view query,
                                                  const std::vector<std::string>& recent,
                                                  const std::map<std::string, std::int64_t>& usage,
                                                  const std::map<std::string, std::string>& preferredVariants);

    // The recent list after a use of glyph: glyph first, then the old list without it, at most 40.
    static std::vector<std::string> recording(std::string_view glyph, const std::vector<std::string>& recent);

    // ---- Building blocks of the above, for other sources of characters ----

    // Reads a JSON array of character records; any failure gives the empty list.
    static std::vector<CharacterEntry> loadEmoji(const std::filesystem::path& file) noexcept;
    // Builds the symbol list from its sources (runs through the Unicode character database).
    static std::vector<CharacterEntry> buildSymbols();
    static Families makeFamilies(const std::vector<CharacterEntry>& emojiList);
    static std::vector<CharacterEntry> variants(const CharacterEntry& entry, const Families& families);
    // The section builder over a given list (with its families for the emoji kind).
    static std::vector<CharacterSection> sections(const std::vector<CharacterEntry>& list, const Families& families,
                                                  CharacterKind kind, std::string_view query,
                                                  const std::vector<std::string>& recent,
                                                  const std::map<std::string, std::int64_t>& usage,
                                                  const std::map<std::string, std::string>& preferredVariants);
};

}  // namespace orvan
