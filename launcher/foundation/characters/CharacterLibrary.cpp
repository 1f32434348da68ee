/*
 * Packs a catalogue into one text block with offsets and answers lookups and searches from it.
 * Building runs in a set order: the glyph table and each appended family go through store(), the
 * position of an append becomes that family's reference, and finish() closes the build. Searching
 * compares views into the block, collects the references of the families that match, filters the
 * shelves by that set and puts the recent shelf in front. Full entries are copied out of the block
 * only when a family is asked for.
 */
#include "launcher/foundation/characters/CharacterLibrary.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/async/Cancellation.h"
#include "launcher/foundation/characters/CharacterCatalog.h"

namespace orvan {

namespace character_search {

// Narrows in two passes: first the entries the matcher accepts, then those whose normalized name
// contains the normalized query. The preferred variant is looked for only among what remains, so a
// preference cannot bring back an entry the query left out. Without a usable preference the
// earliest candidate in family order is returned.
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
    // Empty text is found in any name, so a query that normalizes to nothing skips the name pass.
    if (!words.empty()) {
        std::vector<const CharacterEntry*> narrowed;
        for (const CharacterEntry* entry : matching) {
            if (normalizedCharacterText(entry->name).find(words) != std::string::npos) narrowed.push_back(entry);
        }
        // If three entries match and one has the query in its name, only that one stays; if none
        // has it, all three stay.
        if (!narrowed.empty()) candidates = std::move(narrowed);
    }
    if (candidates.empty()) return std::nullopt;
    // The key comes from the family's first entry, not the first candidate, so the lookup does not
    // depend on which variants matched.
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

// References keep their order, and one that stands on two shelves stays on both.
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

// Only references found on the given shelves are let through, so passing shelves already narrowed
// by a search narrows the recent glyphs as well.
std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphLookup& glyphs,
                                            const std::vector<std::string>& recent) {
    std::unordered_set<std::int64_t> known;
    for (const CharacterShelf& shelf : shelves) known.insert(shelf.references.begin(), shelf.references.end());
    CharacterShelf recentShelf{std::string(CharacterShelf::recentID), {}};
    std::unordered_set<std::int64_t> taken;
    for (const std::string& glyph : recent) {
        // The limit counts accepted references, so unknown or repeated glyphs do not use up room.
        if (recentShelf.references.size() >= CharacterShelf::recentLimit) break;
        const std::optional<std::int64_t> reference = glyphs(glyph);
        if (!reference || known.count(*reference) == 0) continue;
        // Different glyphs may lead to one reference. Recent glyphs with references 5, 9 and 5
        // give 5, 9: the first occurrence sets the place.
        if (!taken.insert(*reference).second) continue;
        recentShelf.references.push_back(*reference);
    }
    std::vector<CharacterShelf> out;
    out.reserve(shelves.size() + 1);
    out.push_back(std::move(recentShelf));
    for (CharacterShelf& shelf : shelves) out.push_back(std::move(shelf));
    return out;
}

std::vector<CharacterShelf> withRecentShelf(std::vector<CharacterShelf> shelves, const CharacterGlyphMap& glyphs,
                                            const std::vector<std::string>& recent) {
    // The map is keyed by std::string, so the view is copied for the lookup. Capturing the map by
    // reference is enough because the lambda is used only during this call.
    return withRecentShelf(
        std::move(shelves),
        [&glyphs](std::string_view glyph) -> std::optional<std::int64_t> {
            auto it = glyphs.find(std::string(glyph));
            if (it == glyphs.end()) return std::nullopt;
            return it->second;
        },
        recent);
}

}  // namespace character_search

// familyStarts_ begins with a single 0, so count() is 0 until the first append.
CharacterLibrary::CharacterLibrary(CharacterKind kind) : kind_(kind) {}

// The families take their positions in the vector as references, so the sections and the glyph map
// have to use the same numbering.
CharacterLibrary::CharacterLibrary(CharacterKind kind, std::vector<CharacterShelf> sections,
                                   const CharacterGlyphMap& glyphs, const std::vector<CharacterFamily>& families)
    : kind_(kind) {
    setSections(std::move(sections));
    setGlyphs(glyphs);
    for (const CharacterFamily& family : families) append(family);
    finish();
}

// Returns an offset rather than a view, because text_ may move to new memory as it grows.
std::uint32_t CharacterLibrary::store(std::string_view text) {
    // Subtracting from the maximum keeps the test itself from wrapping. It also holds text_.size()
    // within 32 bits, so the casts of offsets and lengths lose nothing.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
        throw std::length_error("character catalogue text over 4 GB");
    }
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_ += text;
    return at;
}

void CharacterLibrary::setSections(std::vector<CharacterShelf> sections) { sections_ = std::move(sections); }

void CharacterLibrary::setGlyphs(const CharacterGlyphMap& glyphs) {
    glyphs_.clear();
    glyphs_.reserve(glyphs.size());
    for (const auto& [glyph, reference] : glyphs) {
        const std::uint32_t at = store(glyph);
        glyphs_.push_back(GlyphKey{at, static_cast<std::uint32_t>(glyph.size()), reference});
    }
    // An unordered map gives no useful order, and reference() does a binary search, so the table
    // is sorted by the same text comparison. The comparison reads text_, which by now holds all
    // the glyphs.
    std::sort(glyphs_.begin(), glyphs_.end(),
              [this](const GlyphKey& a, const GlyphKey& b) { return glyphText(a) < glyphText(b); });
}

// An empty family still adds a boundary and takes up a reference, so the families after it keep
// their numbers.
void CharacterLibrary::append(const CharacterFamily& family) {
    for (const CharacterEntry& entry : family) {
        Record record;
        // These three calls must directly follow each other, since each text ends where the next
        // one starts. With 10 bytes already stored, glyph "a", name "bc" and keywords "d" give
        // start 10, nameAt 11, keywordsAt 13 and end 14.
        record.start = store(entry.glyph);
        record.nameAt = store(entry.name);
        record.keywordsAt = store(entry.keywords);
        record.end = static_cast<std::uint32_t>(text_.size());
        auto category = std::find(categories_.begin(), categories_.end(), entry.category);
        // insert may move the list, so its returned iterator replaces the old one before the
        // position is taken.
        if (category == categories_.end()) category = categories_.insert(categories_.end(), entry.category);
        record.category = static_cast<std::uint32_t>(category - categories_.begin());
        records_.push_back(record);
    }
    // Families of two and three entries turn {0} into {0, 2, 5}: each end is also the next start.
    familyStarts_.push_back(static_cast<std::uint32_t>(records_.size()));
}

void CharacterLibrary::finish() {
    text_.shrink_to_fit();
    records_.shrink_to_fit();
    familyStarts_.shrink_to_fit();
    glyphs_.shrink_to_fit();
    categories_.shrink_to_fit();
}

// The category stands between name and keywords in the entry, although the text block holds the
// keywords right after the name.
CharacterEntry CharacterLibrary::makeEntry(const Record& record) const {
    return CharacterEntry{std::string(text(record.start, record.nameAt)),
                          std::string(text(record.nameAt, record.keywordsAt)), categories_[record.category],
                          std::string(text(record.keywordsAt, record.end))};
}

std::size_t CharacterLibrary::familySize(std::int64_t reference) const noexcept {
    if (reference < 0 || reference >= count()) return 0;
    const auto r = static_cast<std::size_t>(reference);
    // r + 1 is a valid index for the last family too, because familyStarts_ has one element more
    // than there are families.
    return familyStarts_[r + 1] - familyStarts_[r];
}

CharacterFamily CharacterLibrary::family(std::int64_t reference) const {
    CharacterFamily out;
    const std::size_t size = familySize(reference);
    if (size == 0) return out;
    out.reserve(size);
    const std::uint32_t first = familyStarts_[static_cast<std::size_t>(reference)];
    for (std::uint32_t i = first; i < first + size; ++i) out.push_back(makeEntry(records_[i]));
    return out;
}

std::optional<std::int64_t> CharacterLibrary::reference(std::string_view glyph) const {
    // lower_bound gives the first key not less than the glyph, which may be a different, later
    // one, hence the equality test below.
    auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), glyph,
                               [this](const GlyphKey& key, std::string_view g) { return glyphText(key) < g; });
    if (it == glyphs_.end() || glyphText(*it) != glyph) return std::nullopt;
    return it->reference;
}

// A reference out of range gives an empty family, for which chooseEntry returns nullopt.
std::optional<CharacterEntry> CharacterLibrary::entry(std::int64_t reference, std::string_view query,
                                                      const CharacterPreferences& preferences) const {
    return character_search::chooseEntry(family(reference), query, preferences);
}

std::vector<std::string> CharacterLibrary::glyphList() const {
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const Record& record : records_) out.emplace_back(text(record.start, record.nameAt));
    return out;
}

// Matches on views, so a search builds no entries. The reference is not checked here and must lie
// from 0 up to, but not including, count(), as the loop in shelves() ensures.
bool CharacterLibrary::isHit(std::int64_t reference, const CharacterMatcher& matcher) const {
    const auto r = static_cast<std::size_t>(reference);
    for (std::uint32_t i = familyStarts_[r]; i < familyStarts_[r + 1]; ++i) {
        const Record& record = records_[i];
        if (matcher.matches(text(record.start, record.nameAt), text(record.nameAt, record.keywordsAt),
                            categories_[record.category], text(record.keywordsAt, record.end))) {
            return true;
        }
    }
    return false;
}

std::vector<CharacterShelf> CharacterLibrary::shelves(std::string_view query,
                                                      const std::vector<std::string>& recent) const {
    const CharacterMatcher matcher(query);
    const CharacterGlyphLookup lookup = [this](std::string_view glyph) { return reference(glyph); };
    // No family needs scanning here, so this path does not check for cancellation.
    if (matcher.matchesEverything()) return character_search::withRecentShelf(sections_, lookup, recent);
    std::unordered_set<std::int64_t> found;
    for (std::int64_t r = 0; r < count(); ++r) {
        // The test holds at 0, 256, 512 and so on, so even a small catalogue checks once before
        // its first family.
        if (static_cast<std::size_t>(r) % cancellationStride == 0 && currentTaskIsCancelled()) {
            throw CancellationError();
        }
        if (isHit(r, matcher)) found.insert(r);
    }
    return character_search::withRecentShelf(character_search::matchingShelves(sections_, found), lookup, recent);
}

}  // namespace orvan
