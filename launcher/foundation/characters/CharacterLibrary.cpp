#include "launcher/foundation/characters/CharacterLibrary.h"

#include "base/async/Cancellation.h"
#include "launcher/foundation/characters/CharacterCatalog.h"

namespace orvan {

namespace character_search {

std::optional<CharacterEntry> chooseEntry(const CharacterFamily& family, std::string_view query,
                                          const CharacterPreferences& preferences) {
    if (family.empty()) return std::nullopt;
    const CharacterMatcher matcher(query);
    std::vector<const CharacterEntry*> matching;
    for (const CharacterEntry& entry : family) {
        if (matcher.matches(entry)) matching.push_back(&entry);
    }
    std::vector<const CharacterEntry*> candidates = matching;
    const std::string words = normalizedCharacterText(query);
    if (!words.empty()) {
        std::vector<const CharacterEntry*> narrowed;
        for (const CharacterEntry* entry : matching) {
            if (normalizedCharacterText(entry->name).find(words) != std::string::npos) narrowed.push_back(entry);
        }
        if (!narrowed.empty()) candidates = std::move(narrowed);
    }
    if (candidates.empty()) return std::nullopt;
    auto preferred = preferences.find(CharacterCatalog::familyKey(family.front().glyph));
    if (preferred != preferences.end()) {
        for (const CharacterEntry* entry : candidates) {
            if (entry->glyph == preferred->second) return *entry;
        }
    }
    return *candidates.front();
}

bool isHit(const CharacterFamily& family, const CharacterMatcher& matcher) {
    for (const CharacterEntry& entry : family) {
        if (matcher.matches(entry)) return true;
    }
    return false;
}

std::vector<CharacterShelf> matchingShelves(const std::vector<CharacterShelf>& shelves,
                                            const std::unordered_set<std::int64_t>& found) {
    std::vector<CharacterShelf> out;
    for (const CharacterShelf& shelf : shelves) {
        CharacterShelf kept{shelf.id, {}};
        for (std::int64_t reference : shelf.references) {
            if (found.count(reference) != 0) kept.references.push_back(reference);
        }
        if (!kept.references.empty()) out.push_back(std::move(kept));
    }
    return out;
}

std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphMap& glyphs,
                                            const std::vector<std::string>& recent) {
    std::unordered_set<std::int64_t> known;
    for (const CharacterShelf& shelf : shelves) known.insert(shelf.references.begin(), shelf.references.end());
    CharacterShelf recentShelf{std::string(CharacterShelf::recentID), {}};
    std::unordered_set<std::int64_t> taken;
    for (const std::string& glyph : recent) {
        if (recentShelf.references.size() >= CharacterShelf::recentLimit) break;
        auto it = glyphs.find(glyph);
        if (it == glyphs.end() || known.count(it->second) == 0) continue;
        if (!taken.insert(it->second).second) continue;
        recentShelf.references.push_back(it->second);
    }
    std::vector<CharacterShelf> out;
    out.reserve(shelves.size() + 1);
    out.push_back(std::move(recentShelf));
    for (CharacterShelf& shelf : shelves) out.push_back(std::move(shelf));
    return out;
}

}  // namespace character_search

const CharacterFamily& CharacterLibrary::family(std::int64_t reference) const noexcept {
    static const CharacterFamily empty;
    if (reference < 0 || reference >= count()) return empty;
    return families[static_cast<std::size_t>(reference)];
}

std::optional<CharacterEntry> CharacterLibrary::entry(std::int64_t reference, std::string_view query,
                                                      const CharacterPreferences& preferences) const {
    return character_search::chooseEntry(family(reference), query, preferences);
}

std::vector<std::string> CharacterLibrary::glyphList() const {
    std::vector<std::string> out;
    for (const CharacterFamily& f : families) {
        for (const CharacterEntry& e : f) out.push_back(e.glyph);
    }
    return out;
}

std::vector<CharacterShelf> CharacterLibrary::shelves(std::string_view query,
                                                      const std::vector<std::string>& recent) const {
    const CharacterMatcher matcher(query);
    if (matcher.matchesEverything()) return character_search::withRecentShelf(sections, glyphs, recent);
    std::unordered_set<std::int64_t> found;
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (i % cancellationStride == 0 && currentTaskIsCancelled()) throw CancellationError();
        if (character_search::isHit(families[i], matcher)) found.insert(static_cast<std::int64_t>(i));
    }
    return character_search::withRecentShelf(character_search::matchingShelves(sections, found), glyphs, recent);
}

}  // namespace orvan
