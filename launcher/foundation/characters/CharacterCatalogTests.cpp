/*
 * Pins down how character entries are searched, grouped into families and laid out in sections,
 * first on small hand-made lists and then on the shipped data. Most tests follow one path: entries
 * are built, makeFamilies groups them by familyKey, and variants or sections read the result
 * together with the query, recent glyphs, usage counts and preferred variants. Families describe
 * the list they were made from, so a test that changes its list rebuilds them before asking for
 * sections. The tests on the emoji and symbol catalogues depend on the real data and fail when its
 * order, names or coverage change.
 */
#include "launcher/foundation/characters/CharacterCatalog.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;

// Builds the UTF-8 string from scalar values, so that tones, joiners and variation selectors,
// which are invisible or merge with their neighbour in an editor, can be read in the test.
std::string u(std::initializer_list<char32_t> scalars) {
    std::vector<char32_t> v(scalars);
    return text::fromScalars(v);
}

CharacterEntry entry(std::string glyph, std::string name, std::string category = "Test", std::string keywords = "") {
    return CharacterEntry{std::move(glyph), std::move(name), std::move(category), std::move(keywords)};
}

std::vector<std::string> glyphsOf(const std::vector<CharacterEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.glyph);
    return out;
}

// Collects the section ids, so the expected lists in the tests are ids in display order.
std::vector<std::string> titlesOf(const std::vector<CharacterSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.id);
    return out;
}

// Returns the first entry with exactly this glyph, compared byte by byte, or nullptr. The pointer
// leads into the list and becomes invalid when the list is changed or destroyed; callers check for
// nullptr before they dereference it.
const CharacterEntry* find(const std::vector<CharacterEntry>& list, const std::string& glyph) {
    auto it = std::find_if(list.begin(), list.end(), [&](const CharacterEntry& e) { return e.glyph == glyph; });
    return it == list.end() ? nullptr : &*it;
}

// ---- Kind and record ----

TEST(CharacterKindTest, StringsRoundTripAndOthersYieldNoKind) {
    EXPECT_EQ(toString(CharacterKind::emoji), "emoji");
    EXPECT_EQ(toString(CharacterKind::symbol), "symbol");
    // Runs over the array of all kinds, so a kind added there is covered without touching the
    // test.
    for (CharacterKind kind : kAllCharacterKinds) EXPECT_EQ(parseCharacterKind(toString(kind)), kind);
    // Parsing is case-sensitive: a capital letter is enough to yield no kind.
    EXPECT_EQ(parseCharacterKind("Emoji"), std::nullopt);
    EXPECT_EQ(parseCharacterKind(""), std::nullopt);
}

TEST(CharacterEntryTest, JsonIsStrictAndOrderedFormKeepsKeyOrder) {
    CharacterEntry e = entry("é", "latin small letter e with acute", "Accented letters", "Latin accent");
    // Key order can be checked on ordered_json alone, because plain nlohmann::json sorts its keys
    // and would put "category" first.
    nlohmann::ordered_json ordered = e;
    EXPECT_EQ(
        ordered.dump(),
        R"({"glyph":"é","name":"latin small letter e with acute","category":"Accented letters","keywords":"Latin accent"})");
    nlohmann::json plain = e;
    EXPECT_EQ(jsonDecode<CharacterEntry>(plain), e);

    // In turn: a missing key, null instead of a string, a number instead of a string, and an array
    // instead of an object. Keywords may be empty but must be present; the default of the entry()
    // helper does not exist in JSON.
    for (const char* bad :
         {R"({"glyph":"a","name":"a","category":"c"})", R"({"glyph":"a","name":"a","category":"c","keywords":null})",
          R"({"glyph":1,"name":"a","category":"c","keywords":""})", R"(["a"])"}) {
        EXPECT_THROW(jsonDecode<CharacterEntry>(parseJson(std::string(bad))), JsonError) << bad;
    }
    // Unknown keys are ignored.
    EXPECT_EQ(jsonDecode<CharacterEntry>(
                  parseJson(std::string(R"({"glyph":"a","name":"n","category":"c","keywords":"k","extra":3})"))),
              entry("a", "n", "c", "k"));
}

TEST(CharacterEntryTest, MatchingFollowsTheSearchRule) {
    const CharacterEntry eAcute = entry("é", "latin small letter e with acute", "Accented letters", "Latin accent");
    const CharacterEntry arrow = entry("←", "leftwards arrow", "Arrows");
    const CharacterEntry pinata = entry("🪅", "piñata", "Activities", "celebration party");
    // The cases point at the entries above, which must therefore outlive the table. A query is
    // split into words, and each has to occur somewhere in the name, category or keywords. "small
    // e" matches because both pieces are found separately; "smalle" is one word, and the text
    // holds "small letter", so it fails.
    struct Case {
        const CharacterEntry* entry;
        std::string query;
        bool matches;
    };
    const std::vector<Case> cases{
        {&eAcute, " \n\t ", true},  // blank matches everything
        {&eAcute, "", true},
        {&eAcute, "  é \n", true},  // the glyph itself, trimmed
        {&arrow, "←", true},
        {&eAcute, "Latin e", true},
        {&eAcute, "acute latin", true},     // any order
        {&eAcute, "ACUTE", true},           // case-insensitive
        {&eAcute, "latin x acute", false},  // every word must be found
        {&eAcute, "accent", true},          // keywords
        {&arrow, "arrow", true},
        {&arrow, "arrows", true},  // the category is part of the haystack
        {&arrow, "wards", true},   // inside a word
        {&arrow, "rightwards", false},
        {&pinata, "pinata", true},  // diacritic-insensitive against a non-ASCII name
        {&pinata, "PIÑATA party", true},
        {&eAcute, "lätin", true},         // diacritics in the query are ignored too
        {&eAcute, "e\u00A0acute", true},  // no-break space separates words
        {&eAcute, "small e", true},
        {&eAcute, "smalle", false},  // words do not span the joining spaces
    };
    for (const Case& c : cases) {
        // All cases share this line, so the message carries the glyph and query that tell which
        // one failed.
        EXPECT_EQ(c.entry->matches(c.query), c.matches) << c.entry->glyph << " / \"" << c.query << "\"";
    }
}

// Normalising lowercases the text, turns punctuation into word breaks, joins runs of blanks and
// trims the ends, so the hyphen in "Thumbs-Up" yields two words. Digits and diacritics stay,
// unlike in matches(), which ignores diacritics. A text of punctuation or emoji alone becomes
// empty, and the sections tests rely on that for queries without letters.
TEST(CharacterTextTest, NormalisedForm) {
    EXPECT_EQ(normalizedCharacterText("Thumbs-Up:  Light Skin!"), "thumbs up light skin");
    EXPECT_EQ(normalizedCharacterText("  ?! "), "");
    EXPECT_EQ(normalizedCharacterText("👍"), "");
    EXPECT_EQ(normalizedCharacterText("Crème BRÛLÉE, 2x"), "crème brûlée 2x");
}

// ---- Family key and variants ----

TEST(CharacterCatalogTest, FamilyKeys) {
    // A skin tone, U+1F3FB to U+1F3FF, is dropped from the key, so each toned thumb shares the key
    // of the plain one.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x1F44D, 0x1F3FD})), u({0x1F44D}));
    // The variation selector U+FE0F is dropped as well, which makes the text and emoji forms of
    // the heart one family.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x2764, 0xFE0F})), u({0x2764}));
    // Dropping the tones would leave two different hands around a joiner, which is not the
    // handshake. This sequence therefore has to be mapped to U+1F91D explicitly.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x1FAF1, 0x1F3FB, 0x200D, 0x1FAF2, 0x1F3FF})), u({0x1F91D}));
    // A tone standing alone keeps itself as key, since removing it would leave an empty string.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x1F3FD})), u({0x1F3FD}));
    // Here both scalars are of the kind that gets removed. As nothing would remain, the whole
    // glyph comes back unchanged, selector included.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x1F3FD, 0xFE0F})), u({0x1F3FD, 0xFE0F}));
    // The joiner stays.
    EXPECT_EQ(CharacterCatalog::familyKey(u({0x1F9D1, 0x1F3FB, 0x200D, 0x1F4BB})), u({0x1F9D1, 0x200D, 0x1F4BB}));
}

// Variants are looked up by the family key of the given entry, so any member leads to the whole
// family, and they come back in list order.
TEST(CharacterCatalogTest, VariantsComeFromTheFamilyOfTheKey) {
    const std::string thumbs = u({0x1F44D});
    std::vector<CharacterEntry> list{entry(thumbs, "thumbs up")};
    for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone) list.push_back(entry(u({0x1F44D, tone}), "thumbs up tone"));
    // Places the heart in the middle of the thumbs family. The list is then: 0 plain thumb, 1 and
    // 2 the first two tones, 3 the heart, 4 to 6 the other tones. So list[4] below is the U+1F3FD
    // thumb, which sits at position 3 among its variants.
    list.insert(list.begin() + 3, entry(u({0x2764, 0xFE0F}), "red heart"));
    // Must come after the insertion, so that the families reflect the finished list.
    const auto families = CharacterCatalog::makeFamilies(list);

    auto variants = CharacterCatalog::variants(list[4], families);
    ASSERT_EQ(variants.size(), 6u);
    EXPECT_EQ(variants.front().glyph, thumbs);
    EXPECT_EQ(variants[2].glyph, u({0x1F44D, 0x1F3FC}));
    EXPECT_EQ(variants[3].glyph, u({0x1F44D, 0x1F3FD}));  // the heart in between is not in the family

    // The kind is not consulted: the symbol U+2764 joins the emoji family of U+2764 U+FE0F.
    EXPECT_THAT(glyphsOf(CharacterCatalog::variants(entry(u({0x2764}), "heavy black heart", "Dingbats"), families)),
                ElementsAre(u({0x2764, 0xFE0F})));
    // An entry whose key belongs to no family is its own single variant, so the caller still gets
    // one element to show.
    const CharacterEntry loner = entry("∑", "n-ary summation", "Mathematics");
    EXPECT_THAT(CharacterCatalog::variants(loner, families), ElementsAre(loner));
}

// ---- Emoji data ----

TEST(CharacterCatalogTest, EmojiFileFailuresGiveAnEmptyList) {
    TemporaryDirectory dir;
    // The file does not exist yet; a failed read gives an empty list instead of an exception.
    EXPECT_TRUE(CharacterCatalog::loadEmoji(dir.path() / "emoji.json").empty());
    // The first element is valid and the second lacks three keys. One bad element rejects the
    // whole file, so no partial list is returned.
    writeFileAtomic(dir.path() / "bad.json",
                    std::string(R"([{"glyph":"a","name":"a","category":"c","keywords":""},{"glyph":"b"}])"),
                    FileMode::privateFile);
    EXPECT_TRUE(CharacterCatalog::loadEmoji(dir.path() / "bad.json").empty());
    // Text that breaks off in the middle of a key is a parse error and ends in the same empty
    // result.
    writeFileAtomic(dir.path() / "torn.json", std::string(R"([{"glyph":"a","na)"), FileMode::privateFile);
    EXPECT_TRUE(CharacterCatalog::loadEmoji(dir.path() / "torn.json").empty());
    writeFileAtomic(
        dir.path() / "good.json",
        std::string(
            R"([{"glyph":"b","name":"bee","category":"c","keywords":""},{"glyph":"a","name":"ant","category":"c","keywords":"k"}])"),
        FileMode::privateFile);
    // The file has "b" before "a", and loading keeps that order. Sections and variants take their
    // order from the list, so sorting here would change what is displayed.
    EXPECT_THAT(glyphsOf(CharacterCatalog::loadEmoji(dir.path() / "good.json")), ElementsAre("b", "a"));
}

TEST(CharacterCatalogTest, ShippedEmojiListHasFamiliesAndSkinTones) {
    const auto& list = CharacterCatalog::emoji();
    ASSERT_GT(list.size(), 3000u);
    // Comparing addresses proves that both accessors hand out the same list object and not a copy.
    EXPECT_EQ(&CharacterCatalog::entries(CharacterKind::emoji), &list);
    EXPECT_EQ(list.front().category, "Smileys & Emotion");
    for (const auto& e : list) {
        ASSERT_FALSE(e.glyph.empty());
        // Names in the data must already be lower case: lowercasing one again may not change it.
        ASSERT_EQ(e.name, text::lowercased(e.name, "")) << e.glyph;
    }
    const CharacterEntry* thumbs = find(list, u({0x1F44D}));
    ASSERT_NE(thumbs, nullptr);
    auto variants = CharacterCatalog::variants(*thumbs);
    // The plain glyph and its five tones. The plain one comes first, so index 3 is the third tone,
    // U+1F3FD.
    ASSERT_EQ(variants.size(), 6u);
    EXPECT_EQ(variants.front(), *thumbs);
    EXPECT_EQ(variants[3].glyph, u({0x1F44D, 0x1F3FD}));
    // The two-tone handshakes join the handshake's family.
    const CharacterEntry* handshake = find(list, u({0x1F91D}));
    ASSERT_NE(handshake, nullptr);
    auto hands = glyphsOf(CharacterCatalog::variants(*handshake));
    EXPECT_NE(std::find(hands.begin(), hands.end(), u({0x1FAF1, 0x1F3FB, 0x200D, 0x1FAF2, 0x1F3FF})), hands.end());
}

// ---- Symbols ----

TEST(CharacterCatalogTest, SymbolListFollowsItsSources) {
    const auto& symbols = CharacterCatalog::symbols();
    EXPECT_EQ(&CharacterCatalog::entries(CharacterKind::symbol), &symbols);
    ASSERT_FALSE(symbols.empty());
    // The first symbol comes from the German section, and its keywords are shared section words,
    // not a description of this one letter.
    EXPECT_EQ(symbols.front(), entry(u({0x00E4}), "latin small letter a with diaeresis", "German",
                                     "umlaut German deutsch eszett sharp s"));

    // A glyph may qualify for several sections but must be listed once. Counting per glyph lets
    // the failure name the one that is repeated.
    std::map<std::string, int> occurrences;
    for (const auto& e : symbols) ++occurrences[e.glyph];
    for (const auto& [glyph, n] : occurrences) ASSERT_EQ(n, 1) << glyph;

    // Gives an empty string for a glyph that is not in the list, which the loop over skipped code
    // points below uses to express absence.
    auto categoryOf = [&](char32_t c) -> std::string {
        const CharacterEntry* e = find(symbols, u({c}));
        return e == nullptr ? "" : e->category;
    };
    // This letter also carries a diacritic, yet it is filed under German, the section that comes
    // before the accented letters.
    EXPECT_EQ(categoryOf(0x00E4), "German");
    EXPECT_EQ(categoryOf(0x1E9E), "German");
    EXPECT_EQ(categoryOf(0x00E9), "Accented letters");
    EXPECT_EQ(categoryOf(0x00D7), "Mathematics");  // not Alphabetic: not among the accented letters
    EXPECT_EQ(categoryOf(0x00F7), "Mathematics");
    EXPECT_EQ(categoryOf(0x2190), "Arrows");
    EXPECT_EQ(categoryOf(0x20AC), "Currency");
    EXPECT_EQ(categoryOf(0x2764), "Dingbats");
    // Separators, an invisible format character and unassigned code points have nothing to show in
    // a tile, so they must not appear although most lie near listed ranges.
    for (char32_t skipped : {0x2028, 0x2029, 0x202F, 0x2060, 0x0378, 0x2065})
        EXPECT_EQ(categoryOf(skipped), "") << std::hex << static_cast<std::uint32_t>(skipped);

    const CharacterEntry* times = find(symbols, u({0x00D7}));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->name, "multiplication sign");
    EXPECT_EQ(times->keywords, "math multiply divide power fraction");

    // Section order follows the sources.
    std::vector<std::string> order;
    // Notes a category each time it differs from the previous entry's. If the entries of a section
    // were split up, its name would turn up twice, so the comparison below checks both the order
    // and that each section is contiguous.
    for (const auto& e : symbols) {
        if (order.empty() || order.back() != e.category) order.push_back(e.category);
    }
    EXPECT_THAT(order,
                ElementsAre("German", "Accented letters", "Greek", "Mathematics", "Arrows", "Currency", "Punctuation",
                            "Letterlike symbols", "Technical", "Box drawing", "Shapes", "Miscellaneous", "Dingbats"));
    // U+2190..U+21FF are all named, non-mark symbols: the whole range is there.
    EXPECT_EQ(std::count_if(symbols.begin(), symbols.end(),
                            [](const CharacterEntry& e) {
                                // The size test comes first, so s[0] is not read from an empty
                                // result. The range holds 0x21FF - 0x2190 + 1 = 112 code points,
                                // the count expected below.
                                auto s = text::scalars(e.glyph);
                                return s.size() == 1 && s[0] >= 0x2190 && s[0] <= 0x21FF;
                            }),
              112);
    const auto arrows =
        std::count_if(symbols.begin(), symbols.end(), [](const CharacterEntry& e) { return e.category == "Arrows"; });
    // Each entry in Arrows must be found by "arrow", even one whose own name lacks the word,
    // because the category takes part in the search.
    EXPECT_EQ(std::count_if(symbols.begin(), symbols.end(),
                            [](const CharacterEntry& e) { return e.category == "Arrows" && e.matches("arrow"); }),
              arrows);
}

// ---- Sections ----

class CharacterSectionsTest : public ::testing::Test {
protected:
    const std::string thumbs = u({0x1F44D});
    const std::string light = u({0x1F44D, 0x1F3FB});
    const std::string dark = u({0x1F44D, 0x1F3FF});
    const std::string wave = u({0x1F44B});
    const std::string cat = u({0x1F408});
    // One family with three variants and one with a single member share a category, and a second
    // category has one entry. Members are initialised in declaration order, so the glyphs must
    // stay above this list and the list above families.
    std::vector<CharacterEntry> list{
        entry(thumbs, "thumbs up", "People", "hand"),
        entry(light, "thumbs up: light skin tone", "People", "hand"),
        entry(dark, "thumbs up: dark skin tone", "People", "hand"),
        entry(wave, "waving hand", "People", "hand"),
        entry(cat, "cat", "Animals", "pet"),
    };
    // Computed once from the list above. A test that assigns or inserts into list must assign
    // families again before it calls build().
    CharacterCatalog::Families families = CharacterCatalog::makeFamilies(list);

    // Recent glyphs come most recent first, usage maps a glyph to its count, and preferred maps a
    // family key to the glyph chosen for that family. Arguments left out mean that nothing is
    // stored.
    std::vector<CharacterSection> build(std::string_view query, std::vector<std::string> recent = {},
                                        std::map<std::string, std::int64_t> usage = {},
                                        std::map<std::string, std::string> preferred = {}) {
        return CharacterCatalog::sections(list, families, CharacterKind::emoji, query, recent, usage, preferred);
    }
};

// The first and last sections are present even when they are empty, so their positions can be
// relied on. Categories appear in list order, and one without a match is dropped, as "zebra"
// shows.
TEST_F(CharacterSectionsTest, EmptySearchGivesEveryCategoryBetweenTheFixedSections) {
    auto sections = build("");
    EXPECT_THAT(titlesOf(sections), ElementsAre("Frequently Used", "People", "Animals", "Recent"));
    EXPECT_THAT(glyphsOf(sections[1].entries), ElementsAre(thumbs, wave));  // one representative per family
    EXPECT_TRUE(sections.front().entries.empty());
    EXPECT_TRUE(sections.back().entries.empty());

    auto none = build("zebra");
    EXPECT_THAT(titlesOf(none), ElementsAre("Frequently Used", "Recent"));
    EXPECT_THAT(titlesOf(CharacterCatalog::sections({}, {}, CharacterKind::emoji, "", {}, {}, {})),
                ElementsAre("Frequently Used", "Recent"));
}

// The representative is chosen in steps: the variants that match the query, then among them those
// whose name matches, then the preferred glyph if it is still among them, and otherwise the first
// one left.
TEST_F(CharacterSectionsTest, RepresentativeFollowsQueryAndPreference) {
    // The key is the family key. The plain thumb carries neither tone nor selector, so its glyph
    // serves as the key.
    const std::map<std::string, std::string> preferLight{{thumbs, light}};
    struct Case {
        std::string query;
        std::map<std::string, std::string> preferred;
        std::string expected;
    };
    // A lone "?" is not blank, so it does not match everything, and no entry contains it. The
    // thumbs family then has no tile, and shown stays empty.
    const std::vector<Case> cases{
        {"thumbs", preferLight, light},
        {"dark skin", preferLight, dark},  // only the dark one matches
        {"", preferLight, light},
        {"thumbs", {}, thumbs},
        {"?", preferLight, ""},                             // matches nothing
        {"up", {{thumbs, u({0x1F44D, 0x1F3FD})}}, thumbs},  // preferred glyph not in the pool
    };
    for (const Case& c : cases) {
        // With no recent glyphs and no usage the fixed sections are empty, so the thumb found
        // below can only come from a category section.
        auto sections = build(c.query, {}, {}, c.preferred);
        std::string shown;
        for (const auto& s : sections) {
            for (const auto& e : s.entries) {
                if (CharacterCatalog::familyKey(e.glyph) == thumbs) shown = e.glyph;
            }
        }
        EXPECT_EQ(shown, c.expected) << c.query;
    }
    // A query without letters skips the name narrowing: the preferred variant represents the family when it
    // matches (here the glyph itself is typed).
    auto typed = build(light, {}, {}, preferLight);
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_THAT(glyphsOf(typed[1].entries), ElementsAre(light));
    // Narrowing by name beats the preference: both match "light", only the variant has it in its name.
    list = {entry(thumbs, "thumbs up", "People", "light approve"),
            entry(light, "thumbs up: light skin tone", "People")};
    families = CharacterCatalog::makeFamilies(list);
    EXPECT_THAT(glyphsOf(build("light", {}, {}, {{thumbs, thumbs}})[1].entries), ElementsAre(light));
    // No name contains "approve", so narrowing by name would leave nothing. The entry that matched
    // through its keywords is used instead.
    EXPECT_THAT(glyphsOf(build("approve", {}, {}, {})[1].entries), ElementsAre(thumbs));
}

TEST_F(CharacterSectionsTest, FrequentlyUsedAddsUpFamiliesAndOrdersByCountRecencyAndKey) {
    // Uses under two skin tones count for the family; zero and negative counts are ignored.
    auto sections = build("", {}, {{light, 2}, {dark, 3}, {wave, 4}, {cat, 0}, {u({0x1F600}), 9}});
    // The thumbs family has 2 + 3 = 5 uses and passes the wave with 4, though the plain thumb
    // itself was not used. U+1F600 has the highest count but is not in the list, so it is left
    // out.
    EXPECT_THAT(glyphsOf(sections.front().entries), ElementsAre(thumbs, wave));

    // Equal totals: the one earlier in the recent list first.
    sections = build("", {cat, wave}, {{wave, 3}, {cat, 3}, {thumbs, 3}});
    // The cat is at position 0 of the recent list and the wave at 1; the thumb is missing there
    // and comes after both.
    EXPECT_THAT(glyphsOf(sections.front().entries), ElementsAre(cat, wave, thumbs));
    // Neither in the recent list: string order of the keys (U+1F408 < U+1F44B < U+1F44D).
    sections = build("", {}, {{wave, 3}, {thumbs, 3}, {cat, 3}});
    // Byte order of UTF-8 strings equals code point order, so comparing the keys as plain strings
    // gives this result.
    EXPECT_THAT(glyphsOf(sections.front().entries), ElementsAre(cat, wave, thumbs));
    // Entries stand in their category section as well.
    EXPECT_THAT(glyphsOf(sections[1].entries), ElementsAre(thumbs, wave));
}

// The counts fall from 100 to 56 over 45 symbols, so the order is unambiguous and the last one
// kept is number 39, with 61 uses. The limit applies to the first section alone: the category
// still shows all 45. Empty families are accepted, and each symbol then stands for itself.
TEST_F(CharacterSectionsTest, FrequentlyUsedHoldsAtMostForty) {
    std::vector<CharacterEntry> many;
    std::map<std::string, std::int64_t> usage;
    for (char32_t c = 0x2200; c < 0x2200 + 45; ++c) {
        many.push_back(entry(u({c}), "symbol", "Mathematics"));
        usage[u({c})] = 100 - static_cast<int>(c - 0x2200);
    }
    auto sections = CharacterCatalog::sections(many, {}, CharacterKind::symbol, "", {}, usage, {});
    ASSERT_EQ(sections.front().entries.size(), 40u);
    EXPECT_EQ(sections.front().entries.front().glyph, u({0x2200}));
    EXPECT_EQ(sections.front().entries.back().glyph, u({0x2200 + 39}));
    EXPECT_EQ(sections[1].entries.size(), 45u);
}

TEST_F(CharacterSectionsTest, RecentShowsTheLastUsedToneUnlessAPreferenceIsStored) {
    const std::string medium = u({0x1F44D, 0x1F3FD});
    // Goes between the light and the dark thumb, so families has to be rebuilt on the next line.
    list.insert(list.begin() + 2, entry(medium, "thumbs up: medium skin tone", "People", "hand"));
    families = CharacterCatalog::makeFamilies(list);

    EXPECT_THAT(glyphsOf(build("", {medium}).back().entries), ElementsAre(medium));
    // The stored preference replaces the tone last used: medium was used, but light is shown.
    EXPECT_THAT(glyphsOf(build("", {medium}, {}, {{thumbs, light}}).back().entries), ElementsAre(light));
    // Two glyphs of one family: once, for the more recent one; unknown glyphs are ignored.
    EXPECT_THAT(glyphsOf(build("", {dark, u({0x1F600}), cat, medium}).back().entries), ElementsAre(dark, cat));
    // While searching, the exact tone is shown only when it matches; families without a match are left out.
    EXPECT_THAT(glyphsOf(build("light", {dark, cat}).back().entries), ElementsAre(light));
}

// The used glyph is removed from its old place before it goes to the front, so the list holds it
// once. An empty list simply gains its first element.
TEST(CharacterRecordingTest, MovesTheUsedGlyphToTheFrontAndKeepsForty) {
    EXPECT_THAT(CharacterCatalog::recording("x", {"a", "x", "b"}), ElementsAre("x", "a", "b"));
    EXPECT_THAT(CharacterCatalog::recording("a", {"a", "b"}), ElementsAre("a", "b"));
    EXPECT_THAT(CharacterCatalog::recording("a", {}), ElementsAre("a"));
    std::vector<std::string> forty;
    for (int i = 0; i < 40; ++i) forty.push_back(std::to_string(i));
    // Forty glyphs and a new one make 41, so the oldest, "39", falls off the end and "38" becomes
    // the last.
    auto next = CharacterCatalog::recording("new", forty);
    ASSERT_EQ(next.size(), 40u);
    EXPECT_EQ(next.front(), "new");
    EXPECT_EQ(next.back(), "38");
}

// This overload takes no list or families and works on the shipped catalogue.
TEST(CharacterCatalogTest, BuiltInSectionsForTheShippedCatalogue) {
    auto sections = CharacterCatalog::sections(CharacterKind::symbol, "", {}, {}, {});
    EXPECT_THAT(titlesOf(sections), ElementsAre("Frequently Used", "German", "Accented letters", "Greek", "Mathematics",
                                                "Arrows", "Currency", "Punctuation", "Letterlike symbols", "Technical",
                                                "Box drawing", "Shapes", "Miscellaneous", "Dingbats", "Recent"));
    auto emoji = CharacterCatalog::sections(CharacterKind::emoji, "thumbs up", {}, {}, {});
    // The two fixed sections and a single category: every match for "thumbs up" lies in the same
    // one.
    ASSERT_EQ(emoji.size(), 3u);
    EXPECT_EQ(emoji[1].entries.front().glyph, u({0x1F44D}));
}

}  // namespace
}  // namespace orvan
