/*
 * Builds the emoji and symbol lists and arranges them into the sections of a character picker. The
 * lists and the emoji families are function-local statics, filled on first use and only read
 * afterwards. The section builder first reduces a list to one matching representative per key; the
 * category, frequent and recent sections then draw on those representatives. Usage counts, recent
 * glyphs and preferred variants arrive as arguments, and recording() returns a new recent list
 * that the caller has to keep.
 */
#include "launcher/foundation/characters/CharacterCatalog.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <unicode/uchar.h>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/bundle/Bundle.h"

namespace orvan {

namespace {

// The emoji data file is a few hundred kilobytes; anything past this is not ours.
constexpr std::size_t kMaxEmojiFileBytes = 32 * 1024 * 1024;

// A source is either a list or a range with both ends included. Listed characters skip the letter
// and category filters that ranges go through.
struct SymbolSource {
    std::string_view category;
    std::string_view keywords;
    std::vector<char32_t> list;  // listed characters, or empty for a range
    char32_t low = 0;
    char32_t high = 0;
};

// The order decides where a character lands, because the first source to add it wins. U+00E4 also
// lies in the accented range, but German comes first and keeps it, with its keywords.
const std::vector<SymbolSource>& symbolSources() {
    static const std::vector<SymbolSource> sources{
        {"German",
         "umlaut German deutsch eszett sharp s",
         {0x00E4, 0x00F6, 0x00FC, 0x00C4, 0x00D6, 0x00DC, 0x00DF, 0x1E9E}},
        {"Accented letters", "Latin accent", {}, 0x00C0, 0x024F},
        {"Greek", "Greek", {}, 0x0370, 0x03FF},
        {"Mathematics",
         "math multiply divide power fraction",
         {0x00D7, 0x00F7, 0x00B1, 0x00AC, 0x00B2, 0x00B3, 0x00B9, 0x00BC, 0x00BD, 0x00BE, 0x2070, 0x2074, 0x2075,
          0x2076, 0x2077, 0x2078, 0x2079}},
        {"Mathematics", "math", {}, 0x2200, 0x22FF},
        {"Mathematics", "math", {}, 0x27C0, 0x27EF},
        {"Mathematics", "math", {}, 0x2980, 0x2AFF},
        {"Arrows", "", {}, 0x2190, 0x21FF},
        {"Arrows", "", {}, 0x27F0, 0x27FF},
        {"Arrows", "", {}, 0x2900, 0x297F},
        {"Currency", "", {0x0024, 0x00A2, 0x00A3, 0x00A5}},
        {"Currency", "", {}, 0x20A0, 0x20CF},
        {"Punctuation", "", {0x00A7, 0x00B6, 0x00A9, 0x00AE, 0x00B0, 0x00B5, 0x00BF, 0x00A1, 0x00AB, 0x00BB, 0x00B7}},
        {"Punctuation", "", {}, 0x2010, 0x205E},
        {"Letterlike symbols", "", {}, 0x2100, 0x214F},
        {"Technical", "keyboard", {}, 0x2300, 0x23FF},
        {"Box drawing", "", {}, 0x2500, 0x259F},
        {"Shapes", "", {}, 0x25A0, 0x25FF},
        {"Miscellaneous", "", {}, 0x2600, 0x26FF},
        {"Dingbats", "", {}, 0x2700, 0x27BF},
    };
    return sources;
}

// Keeps characters out of the ranges that have no visible form of their own: marks that attach to
// a neighbour, spaces, controls and unassigned code points.
bool isSkippedCategory(text::DetailedCategory category) {
    using C = text::DetailedCategory;
    switch (category) {
        case C::nonspacingMark:
        case C::spacingMark:
        case C::enclosingMark:
        case C::spaceSeparator:
        case C::lineSeparator:
        case C::paragraphSeparator:
        case C::control:
        case C::format:
        case C::unassigned: return true;
        default: return false;
    }
}

// Only the upper end is guarded, which is enough because the section builder passes counts above
// zero. The check subtracts from the maximum so that it cannot overflow itself.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

const CharacterCatalog::Families& sharedFamilies() {
    static const CharacterCatalog::Families families = CharacterCatalog::makeFamilies(CharacterCatalog::emoji());
    return families;
}

}  // namespace

std::filesystem::path CharacterCatalog::resourcesFolder() { return Bundle::main().resourcesPath() / "characters"; }

std::vector<CharacterEntry> CharacterCatalog::loadEmoji(const std::filesystem::path& file) noexcept {
    try {
        std::optional<Bytes> data = readFileIfExists(file, kMaxEmojiFileBytes);
        if (!data) return {};
        // The function is noexcept, so an exception from reading, parsing or decoding would end
        // the process if the catch below did not turn it into an empty list.
        return jsonDecode<std::vector<CharacterEntry>>(parseJson(*data));
    } catch (...) {
        return {};
    }
}

const std::vector<CharacterEntry>& CharacterCatalog::emoji() {
    static const std::vector<CharacterEntry> list = loadEmoji(resourcesFolder() / "emoji.json");
    return list;
}

const std::vector<CharacterEntry>& CharacterCatalog::symbols() {
    static const std::vector<CharacterEntry> list = buildSymbols();
    return list;
}

const std::vector<CharacterEntry>& CharacterCatalog::entries(CharacterKind kind) {
    return kind == CharacterKind::emoji ? emoji() : symbols();
}

std::vector<CharacterEntry> CharacterCatalog::buildSymbols() {
    std::vector<CharacterEntry> list;
    std::unordered_set<char32_t> taken;
    auto add = [&](char32_t c, const SymbolSource& source) {
        // The character is marked as taken before its name is looked up, so sources that overlap
        // give one entry.
        if (!taken.insert(c).second) return;
        std::optional<std::string> name = text::scalarName(c);
        if (!name) return;
        list.push_back(CharacterEntry{text::fromScalar(c), text::lowercased(*name, ""), std::string(source.category),
                                      std::string(source.keywords)});
    };
    for (const SymbolSource& source : symbolSources()) {
        if (!source.list.empty()) {
            for (char32_t c : source.list) add(c, source);
            continue;
        }
        const bool lettersOnly = source.category == "Accented letters";
        for (char32_t c = source.low; c <= source.high; ++c) {
            // Surrogates and values above U+10FFFF are not Unicode scalars, so they are skipped
            // before any lookup.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
            if (!text::scalarName(c)) continue;
            // U+00D7 and U+00F7 lie inside the accented range but are not letters. Skipping them
            // before add() leaves them free for the Mathematics list further down.
            if (lettersOnly && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) continue;
            if (isSkippedCategory(text::detailedCategory(c))) continue;
            add(c, source);
        }
    }
    return list;
}

std::string CharacterCatalog::familyKey(std::string_view glyph) {
    std::vector<char32_t> kept;
    for (char32_t c : text::scalars(glyph)) {
        // U+1F44D U+1F3FD gives the key U+1F44D, and U+2764 U+FE0F gives U+2764, so toned and
        // plain forms meet under one key.
        if ((c >= 0x1F3FB && c <= 0x1F3FF) || c == 0xFE0F) continue;
        kept.push_back(c);
    }
    // The two-tone handshake is spelled as two hands with a joiner between them. With the tones
    // removed these three scalars remain, and the mapping puts it in the family of the
    // single-scalar handshake.
    if (kept == std::vector<char32_t>{0x1FAF1, 0x200D, 0x1FAF2}) return text::fromScalar(0x1F91D);
    // A lone tone modifier leaves nothing. An empty key would throw all such glyphs into one
    // family.
    if (kept.empty()) return std::string(glyph);
    return text::fromScalars(kept);
}

CharacterCatalog::Families CharacterCatalog::makeFamilies(const std::vector<CharacterEntry>& emojiList) {
    Families families;
    // Appending in list order matters later: the section builder shows the first matching member
    // when nothing else decides.
    for (const CharacterEntry& entry : emojiList) families[familyKey(entry.glyph)].push_back(entry);
    return families;
}

std::vector<CharacterEntry> CharacterCatalog::variants(const CharacterEntry& entry, const Families& families) {
    auto it = families.find(familyKey(entry.glyph));
    if (it == families.end()) return {entry};
    // Returns a copy, so callers may move entries out without damaging the shared families.
    return it->second;
}

std::vector<CharacterEntry> CharacterCatalog::variants(const CharacterEntry& entry) {
    return variants(entry, sharedFamilies());
}

std::vector<CharacterSection> CharacterCatalog::sections(CharacterKind kind, std::string_view query,
                                                         const std::vector<std::string>& recent,
                                                         const std::map<std::string, std::int64_t>& usage,
                                                         const std::map<std::string, std::string>& preferredVariants) {
    static const Families none;
    // Only the chosen side is evaluated, so a symbol search does not load the emoji file or build
    // families.
    const Families& families = kind == CharacterKind::emoji ? sharedFamilies() : none;
    return sections(entries(kind), families, kind, query, recent, usage, preferredVariants);
}

std::vector<CharacterSection> CharacterCatalog::sections(const std::vector<CharacterEntry>& list,
                                                         const Families& families, CharacterKind kind,
                                                         std::string_view query, const std::vector<std::string>& recent,
                                                         const std::map<std::string, std::int64_t>& usage,
                                                         const std::map<std::string, std::string>& preferredVariants) {
    // Every lookup below goes through this key. Usage and recent glyphs may carry a skin tone, and
    // for emoji they must be folded to the family before they can be compared.
    auto keyOf = [kind](const std::string& glyph) { return kind == CharacterKind::emoji ? familyKey(glyph) : glyph; };
    const CharacterMatcher matcher(query);
    const std::string normalizedQuery = normalizedCharacterText(query);

    // Representatives: one per key, in catalogue order.
    std::vector<CharacterEntry> representatives;
    // Runs parallel to representatives: the same index means the same entry.
    std::vector<std::string> representativeKeys;
    std::unordered_set<std::string> taken;
    for (const CharacterEntry& entry : list) {
        std::string key = keyOf(entry.glyph);
        // The first member met handles its whole family, so later members are skipped even when
        // none of them matched.
        if (!taken.insert(key).second) continue;
        std::vector<CharacterEntry> kept;
        if (kind == CharacterKind::emoji) {
            for (CharacterEntry& candidate : variants(entry, families)) {
                if (matcher.matches(candidate)) kept.push_back(std::move(candidate));
            }
        } else if (matcher.matches(entry)) {
            kept.push_back(entry);
        }
        // A key without a match gets no representative, which also keeps it out of the frequent
        // and recent sections.
        if (kept.empty()) continue;
        std::vector<CharacterEntry> pool = kept;
        // Variants whose name contains the whole query go before those that matched in another
        // way. If the query occurs only in the name of one toned variant, that variant is shown
        // instead of the family's first. With no such name the full set of matches stays.
        if (!normalizedQuery.empty()) {
            std::vector<CharacterEntry> narrowed;
            for (const CharacterEntry& candidate : kept) {
                if (normalizedCharacterText(candidate.name).find(normalizedQuery) != std::string::npos) {
                    narrowed.push_back(candidate);
                }
            }
            if (!narrowed.empty()) pool = std::move(narrowed);
        }
        const CharacterEntry* chosen = &pool.front();
        // The map is looked up by key and holds a glyph. The preference counts only if that glyph
        // is still in the pool, so a saved tone cannot override a search that excludes it.
        if (auto preferred = preferredVariants.find(key); preferred != preferredVariants.end()) {
            for (const CharacterEntry& candidate : pool) {
                if (candidate.glyph == preferred->second) {
                    chosen = &candidate;
                    break;
                }
            }
        }
        representatives.push_back(*chosen);
        representativeKeys.push_back(std::move(key));
    }

    // Category sections in order of first occurrence.
    std::vector<CharacterSection> categories;
    std::unordered_map<std::string, std::size_t> categoryIndex;
    for (const CharacterEntry& representative : representatives) {
        // The map stores each category's position in the result. Categories A, B, A give positions
        // 0, 1, 0, so the separate Mathematics sources end up in one section.
        auto [it, inserted] = categoryIndex.emplace(representative.category, categories.size());
        if (inserted) categories.push_back(CharacterSection{representative.category, {}});
        categories[it->second].entries.push_back(representative);
    }

    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < representativeKeys.size(); ++i) byKey.emplace(representativeKeys[i], i);

    std::unordered_map<std::string, std::int64_t> totals;
    for (const auto& [glyph, count] : usage) {
        if (count <= 0) continue;
        // Uses of all variants add up: 3 for U+1F44D and 2 for its toned form give that key a
        // total of 5. Zero and negative counts are left out.
        std::int64_t& total = totals[keyOf(glyph)];
        total = saturatingAdd(total, count);
    }

    std::unordered_map<std::string, std::size_t> recentPosition;
    // emplace keeps the first position of a repeated key. recording() puts the newest glyph in
    // front, so this is the latest use of any variant.
    for (std::size_t i = 0; i < recent.size(); ++i) recentPosition.emplace(keyOf(recent[i]), i);

    // Frequently used.
    struct Frequent {
        std::size_t index;
        std::int64_t total;
        std::size_t position;  // in the recent keys; npos when absent
        std::string order;     // the key in NFC: byte order is scalar order
    };
    std::vector<Frequent> frequent;
    for (std::size_t i = 0; i < representatives.size(); ++i) {
        auto total = totals.find(representativeKeys[i]);
        if (total == totals.end() || total->second <= 0) continue;
        auto position = recentPosition.find(representativeKeys[i]);
        frequent.push_back(Frequent{i, total->second,
                                    position == recentPosition.end() ? std::string::npos : position->second,
                                    text::nfc(representativeKeys[i])});
    }
    std::stable_sort(frequent.begin(), frequent.end(), [](const Frequent& a, const Frequent& b) {
        if (a.total != b.total) return a.total > b.total;
        // npos is the largest value of its type, so among equal totals the keys missing from the
        // recent list come after those in it.
        if (a.position != b.position) return a.position < b.position;
        // Equal positions other than npos have no further order. Two missing keys fall through to
        // the text comparison, which keeps the result independent of the order of the maps.
        if (a.position != std::string::npos) return false;
        return a.order < b.order;
    });
    CharacterSection frequentlyUsed{std::string(frequentlyUsedTitle), {}};
    // The limit is applied after sorting, so the entries cut off are the lowest ranked.
    for (std::size_t i = 0; i < frequent.size() && i < frequentlyUsedLimit; ++i) {
        frequentlyUsed.entries.push_back(representatives[frequent[i].index]);
    }

    // Recent.
    CharacterSection recentSection{std::string(recentTitle), {}};
    std::unordered_set<std::string> seen;
    for (const std::string& glyph : recent) {
        std::string key = keyOf(glyph);
        auto representative = byKey.find(key);
        // Several variants of one family give a single recent entry, at the place of the newest.
        // Glyphs that the query filtered out, or that the list lacks, are dropped.
        if (representative == byKey.end() || seen.count(key) != 0) continue;
        seen.insert(key);
        const CharacterEntry* shown = &representatives[representative->second];
        // Without a saved preference the exact variant that was used is shown rather than the
        // representative; with one, the representative stands.
        if (preferredVariants.count(key) == 0) {
            auto exact =
                std::find_if(list.begin(), list.end(), [&glyph](const CharacterEntry& e) { return e.glyph == glyph; });
            // The match is tested again because the representative may be another variant: that
            // one matching the query says nothing about this glyph.
            if (exact != list.end() && matcher.matches(*exact)) shown = &*exact;
        }
        recentSection.entries.push_back(*shown);
    }

    std::vector<CharacterSection> result;
    result.reserve(categories.size() + 2);
    // The first and last sections are present even when empty, so they can be found by position. A
    // category section exists only if it has entries.
    result.push_back(std::move(frequentlyUsed));
    for (CharacterSection& section : categories) result.push_back(std::move(section));
    result.push_back(std::move(recentSection));
    return result;
}

std::vector<std::string> CharacterCatalog::recording(std::string_view glyph, const std::vector<std::string>& recent) {
    std::vector<std::string> list{std::string(glyph)};
    for (const std::string& old : recent) {
        // Glyphs are compared exactly: "b" used after {"a", "b", "c"} gives {"b", "a", "c"}, while
        // two tones of one hand stay separate entries and both count towards the limit.
        if (old != glyph) list.push_back(old);
    }
    // Cutting from the end drops the oldest glyphs and also shortens an incoming list that was
    // already too long.
    if (list.size() > recentLimit) list.resize(recentLimit);
    return list;
}

}  // namespace orvan
