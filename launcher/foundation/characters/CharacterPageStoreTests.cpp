/*
 * Runs the page store against small catalogues written to a temporary folder, then against the
 * data files of the app. The fixture writes one index and three pages, and each test makes its own
 * store over that folder, so changing or removing a file between calls shows what is still
 * answered from memory. Most calls go through runTask, which yields the task's result or throws
 * its error; the tests on interleaving and cancellation drive a RunLoop by hand. Further tests
 * build a CharacterLibrary directly and compare its answers with the paged search, which must
 * agree with it.
 */
#include "launcher/foundation/characters/CharacterPageStore.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Async.h"
#include "launcher/foundation/characters/CharacterCatalog.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using orvan::testing::runTask;
using ::testing::ElementsAre;

constexpr CharacterKind kKind = CharacterKind::symbol;

// A catalogue of 100 families on three pages (48, 48, 4): family i is "g<i>" named "item <i>" in section
// "First" (i < 60) or "Second", with the keyword "even" or "odd"; family 5 has a variant "g5-dark".
class CharacterPageStoreTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to put damaged or removed files back. It
    // overwrites the index and pages 0 to 2 and leaves other files in the folder alone.
    void SetUp() override {
        nlohmann::ordered_json sections = nlohmann::ordered_json::array();
        nlohmann::ordered_json first{{"id", "First"}, {"references", nlohmann::ordered_json::array()}};
        nlohmann::ordered_json second{{"id", "Second"}, {"references", nlohmann::ordered_json::array()}};
        nlohmann::ordered_json glyphs = nlohmann::ordered_json::object();
        std::vector<CharacterFamily> families;
        for (int i = 0; i < 100; ++i) {
            CharacterFamily family{CharacterEntry{"g" + std::to_string(i), "item " + std::to_string(i),
                                                  i < 60 ? "First" : "Second", i % 2 == 0 ? "even" : "odd"}};
            if (i == 5) family.push_back(CharacterEntry{"g5-dark", "item 5: dark", "First", "odd"});
            // A variant's glyph maps to the reference of its family, so both "g5" and "g5-dark"
            // give 5, and the map has 101 glyphs for 100 families.
            for (const auto& e : family) glyphs[e.glyph] = i;
            (i < 60 ? first : second)["references"].push_back(i);
            families.push_back(family);
        }
        sections.push_back(first);
        sections.push_back(second);
        write("symbol-index.json", nlohmann::ordered_json{{"sections", sections}, {"glyphs", glyphs}, {"count", 100}});
        // With 100 families the loop writes pages 0, 1 and 2 (starting at 0, 48 and 96) and stops
        // at 3, since 144 is past the end; min() cuts the last page to families 96 to 99.
        for (std::size_t page = 0; page * 48 < families.size(); ++page) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (std::size_t i = page * 48; i < std::min(families.size(), page * 48 + 48); ++i)
                list.push_back(families[i]);
            write("symbol-page-" + std::to_string(page) + ".json", list);
        }
    }

    void write(const std::string& name, const nlohmann::ordered_json& value) { writeText(name, value.dump()); }
    // Takes raw text so that a test can also write a page that is not valid JSON.
    void writeText(const std::string& name, const std::string& text) {
        writeFileAtomic(dir.path() / name, text, FileMode::privateFile);
    }

    // Every call gives a new store with nothing cached, over the same folder.
    std::shared_ptr<CharacterPageStore> store(std::int64_t capacity = 6) {
        return std::make_shared<CharacterPageStore>(capacity, dir.path());
    }

    static std::vector<std::string> ids(const std::vector<CharacterShelf>& shelves) {
        std::vector<std::string> out;
        for (const auto& s : shelves) out.push_back(s.id);
        return out;
    }

    TemporaryDirectory dir;
};

TEST_F(CharacterPageStoreTest, FamiliesAreFoundOnTheirPages) {
    auto s = store();
    struct Case {
        std::int64_t reference;
        std::string glyph;  // empty: the empty family
    };
    // 47 and 48 lie on either side of the first page boundary, 99 is the last family, and -1 and
    // 100 are the nearest references outside the catalogue.
    for (const Case& c : std::vector<Case>{{0, "g0"}, {47, "g47"}, {48, "g48"}, {99, "g99"}, {-1, ""}, {100, ""}}) {
        CharacterFamily family = runTask(s->family(c.reference, kKind));
        if (c.glyph.empty()) {
            EXPECT_TRUE(family.empty()) << c.reference;
        } else {
            ASSERT_FALSE(family.empty()) << c.reference;
            EXPECT_EQ(family.front().glyph, c.glyph);
        }
    }
    // References 0 and 47 share page 0, so the four valid lookups leave three keys, all within the
    // capacity of 6.
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-0", "symbol-page-1", "symbol-page-2"));

    // Out-of-range references read no page.
    auto fresh = store();
    EXPECT_TRUE(runTask(fresh->family(-1, kKind)).empty());
    EXPECT_TRUE(runTask(fresh->family(100, kKind)).empty());
    EXPECT_EQ(runTask(fresh->cachedPageCount()), 0);
    EXPECT_EQ(runTask(fresh->entry(100, kKind, "", {})), std::nullopt);
}

TEST_F(CharacterPageStoreTest, CapacityIsAtLeastOneAndTheShortestAskedPageGoesFirst) {
    EXPECT_EQ(store(0)->capacity(), 1);
    EXPECT_EQ(store(-4)->capacity(), 1);
    EXPECT_EQ(CharacterPageStore::shared()->capacity(), 6);

    // Nine pages of a larger catalogue.
    for (int n = 3; n < 9; ++n) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // One family per page is enough here: the test asks for pages by number and looks only at
        // their keys. The index still counts 100 families.
        list.push_back(nlohmann::ordered_json::array({CharacterEntry{"x" + std::to_string(n), "x", "X", ""}}));
        write("symbol-page-" + std::to_string(n) + ".json", list);
    }
    auto s = store(6);
    // Seven pages are asked for with room for six, so page 0, the one asked for longest ago, drops
    // out.
    for (int n = 0; n <= 6; ++n) runTask(s->page(n, kKind));
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-1", "symbol-page-2", "symbol-page-3",
                                                          "symbol-page-4", "symbol-page-5", "symbol-page-6"));
    // Page 0 comes back as the newest key and pushes out page 1.
    runTask(s->page(0, kKind));
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-2", "symbol-page-3", "symbol-page-4",
                                                          "symbol-page-5", "symbol-page-6", "symbol-page-0"));
    // Asking for a cached page makes it the most recent.
    runTask(s->page(2, kKind));
    // Asking for page 2 has made the order 3, 4, 5, 6, 0, 2; page 7 now pushes out page 3, not
    // page 2.
    runTask(s->page(7, kKind));
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-4", "symbol-page-5", "symbol-page-6",
                                                          "symbol-page-0", "symbol-page-2", "symbol-page-7"));
    runTask(s->purge());
    EXPECT_EQ(runTask(s->cachedPageCount()), 0);
    // The index stays after a purge even when its file is gone.
    runTask(s->index(kKind));
    // The index has to be asked for before its file is removed: from here on it can come only from
    // memory.
    std::filesystem::remove(dir.path() / "symbol-index.json");
    runTask(s->purge());
    EXPECT_EQ(runTask(s->index(kKind)).count, 100);
}

TEST_F(CharacterPageStoreTest, PagesThatLeftTheCacheAreNotReadAgainUntilAPurge) {
    // A capacity below the three pages of the catalogue makes a full search push page 0 out.
    auto s = store(2);
    auto first = runTask(s->shelves(kKind, "odd", {}));
    // The search went through the recency cache: the last two pages are the cached ones.
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-1", "symbol-page-2"));

    // Page 0 left the cache but not the store: with its file gone, lookups and searches still answer.
    std::filesystem::remove(dir.path() / "symbol-page-0.json");
    // Family 3 is on page 0. Answering from the kept page still counts as asking for it, so its
    // key returns as the newest and page 1 leaves the cache.
    EXPECT_EQ(runTask(s->family(3, kKind)).front().glyph, "g3");
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-2", "symbol-page-0"));
    EXPECT_EQ(runTask(s->shelves(kKind, "odd", {})), first);

    // A purge lets go of every decoded page.
    runTask(s->purge());
    // The purge dropped the kept copy too, so page 0 must be read from its file, which is gone.
    EXPECT_THROW(runTask(s->family(3, kKind)), CharacterFileMissingError);
    // Family 50 is on page 1 (50 / 48 = 1), whose file is still there; the failure on page 0 does
    // not affect it.
    EXPECT_EQ(runTask(s->family(50, kKind)).front().glyph, "g50");
}

TEST_F(CharacterPageStoreTest, MissingAndDamagedFilesFailTheAskingCallOnly) {
    auto s = store(2);
    // Missing index: the missing-file error with code 4, for the kind whose index is missing.
    auto missing =
        orvan::testing::errorOf([&] { runTask(s->index(CharacterKind::emoji)); }, CharacterFileMissingError());
    EXPECT_EQ(missing.code(), 4);

    std::filesystem::remove(dir.path() / "symbol-page-1.json");
    // Puts page 0 in the cache first, which the check of the recency list further down relies on.
    EXPECT_EQ(runTask(s->family(3, kKind)).front().glyph, "g3");
    EXPECT_THROW(runTask(s->family(50, kKind)), CharacterFileMissingError);
    // A search with words has to read every page, so it fails at page 1 although page 0 has
    // matches; no partial result comes back. The library needs all pages as well.
    EXPECT_THROW(runTask(s->shelves(kKind, "item", {})), CharacterFileMissingError);
    EXPECT_THROW(runTask(s->library(kKind)), CharacterFileMissingError);
    // The failed key took its turn in the recency list: page 0 went out with capacity 2.
    EXPECT_EQ(runTask(s->family(99, kKind)).front().glyph, "g99");
    // The recency list went from 0, 1 to 0, 1, 2 and was cut to 1, 2. Page 1 holds a place there
    // but was never decoded, so only page 2 is listed.
    EXPECT_THAT(runTask(s->cachedPageKeys()), ElementsAre("symbol-page-2"));

    // Text that breaks off in the middle of an object fails in parsing.
    writeText("symbol-page-1.json", "[[{\"glyph\":\"g48\"");
    EXPECT_THROW(runTask(s->family(50, kKind)), JsonError);
    // This text parses, but the entry lacks "category" and "keywords", which from_json requires,
    // so the failure comes from decoding.
    writeText("symbol-page-1.json", R"([[{"glyph":"g48","name":"item 48"}]])");
    EXPECT_THROW(runTask(s->entry(48, kKind, "", {})), JsonError);
    EXPECT_THROW(runTask(s->library(kKind)), JsonError);

    // Nothing was cached for the failed file: the next call reads it again.
    SetUp();
    // SetUp() has rewritten page 1, and the same store now reads it, so an earlier failure is not
    // remembered.
    EXPECT_EQ(runTask(s->family(50, kKind)).front().glyph, "g50");
    EXPECT_EQ(runTask(s->library(kKind))->count(), 100);
}

TEST_F(CharacterPageStoreTest, PagedSearchGivesRecentShelfFirst) {
    auto s = store();
    // Blank query: Recent and every section of the index, without reading a page.
    auto all = runTask(s->shelves(kKind, " \n ", {"g3"}));
    // The query is only white space and is trimmed to nothing, so each section stays whole.
    EXPECT_THAT(ids(all), ElementsAre("Recent", "First", "Second"));
    EXPECT_THAT(all[0].references, ElementsAre(3));
    EXPECT_EQ(all[1].references.size(), 60u);
    EXPECT_EQ(runTask(s->cachedPageCount()), 0);

    auto none = runTask(s->shelves(kKind, "nothing here", {"g3"}));
    // A section without a match is left out, but the Recent shelf stays first even when it is
    // empty, so callers can count on shelf 0 being there.
    ASSERT_THAT(ids(none), ElementsAre("Recent"));
    EXPECT_TRUE(none[0].references.empty());

    // The glyph itself finds its family even though its words do not match.
    auto glyph = runTask(s->shelves(kKind, " g5-dark ", {}));
    // The blanks around the query are trimmed before it is compared with the glyph. The words
    // alone would fail, since "g5-dark" does not occur in "item 5: dark".
    ASSERT_THAT(ids(glyph), ElementsAre("Recent", "First"));
    EXPECT_THAT(glyph[1].references, ElementsAre(5));

    // Two words in any order, across name, category and keywords.
    auto words = runTask(s->shelves(kKind, "odd second 9", {}));
    ASSERT_THAT(ids(words), ElementsAre("Recent", "Second"));
    // "odd" is found in the keywords, "second" in the category and "9" anywhere in the name. Item
    // 69 matches by its last digit and item 91 by its first, while item 90 is even and item 59 is
    // in the first section.
    EXPECT_THAT(words[1].references, ElementsAre(69, 79, 89, 91, 93, 95, 97, 99));

    // Recent: hits only, known glyphs only, once per family at the place of the more recent glyph.
    auto recent = runTask(s->shelves(kKind, "odd", {"g2", "g5-dark", "unknown", "g7", "g5", "g7", "g9"}));
    // g2 is even and "unknown" has no reference, so both drop out. "g5-dark" puts family 5 first;
    // the later "g5" and the second "g7" add nothing.
    EXPECT_THAT(recent[0].references, ElementsAre(5, 7, 9));
}

TEST_F(CharacterPageStoreTest, RecentShelfHoldsAtMostTwenty) {
    std::vector<std::string> recent;
    // Gives g0, g3 and so on up to g72, each from a different family, so only the limit can
    // shorten the shelf.
    for (int i = 0; i < 25; ++i) recent.push_back("g" + std::to_string(i * 3));
    auto s = store();
    auto shelves = runTask(s->shelves(kKind, "", recent));
    ASSERT_EQ(shelves[0].references.size(), 20u);
    EXPECT_EQ(shelves[0].references.front(), 0);
    // The twentieth glyph is g57 (19 * 3), so the limit keeps the front of the list and drops the
    // older end.
    EXPECT_EQ(shelves[0].references.back(), 57);
}

TEST_F(CharacterPageStoreTest, LibraryAnswersLikeThePagedRoad) {
    auto s = store();
    auto library = runTask(s->library(kKind));
    EXPECT_EQ(runTask(s->cachedPageCount()), 0);     // read without the page cache
    // Comparing shared pointers compares addresses: the second call must return the same object,
    // not an equal copy.
    EXPECT_EQ(runTask(s->library(kKind)), library);  // kept
    EXPECT_EQ(library->count(), 100);
    EXPECT_EQ(library->kind(), kKind);
    auto glyphs = library->glyphList();
    // 100 families plus the one variant; the list runs through entries, not families, and a
    // variant follows the first entry of its family.
    ASSERT_EQ(glyphs.size(), 101u);
    EXPECT_THAT(std::vector<std::string>(glyphs.begin() + 4, glyphs.begin() + 8),
                ElementsAre("g4", "g5", "g5-dark", "g6"));
    EXPECT_TRUE(library->family(-1).empty());
    EXPECT_TRUE(library->family(100).empty());

    // The queries cover a blank text, a keyword, words from two fields, a glyph, a name, no match
    // and upper case.
    for (std::string query : {"", "odd", "second 9", "g5-dark", "item 5", "none", "ITEM 7"}) {
        std::vector<std::string> recent{"g9", "g5-dark", "g70"};
        // Both ways of searching must give the same shelves in the same order, the Recent shelf
        // included; a change to the matching in one has to be made in the other.
        EXPECT_EQ(library->shelves(query, recent), runTask(s->shelves(kKind, query, recent))) << query;
    }
    // The query picks the variant "g5-dark" within family 5, so this compares the choice of entry
    // too.
    EXPECT_EQ(library->entry(5, "dark", {}), runTask(s->entry(5, kKind, "dark", {})));
}

TEST(CharacterChooseEntryTest, PicksByQueryNameAndPreference) {
    const CharacterFamily family{CharacterEntry{"t", "thumbs up", "People", "hand"},
                                 CharacterEntry{"tl", "thumbs up: light skin tone", "People", "hand"},
                                 CharacterEntry{"td", "thumbs up: dark skin tone", "People", "hand"}};
    using character_search::chooseEntry;
    // Without a query or a preference the first entry of the family is chosen.
    EXPECT_EQ(chooseEntry(family, "", {})->glyph, "t");
    // The preferences map the glyph of the family's first entry to the glyph wanted in its place.
    EXPECT_EQ(chooseEntry(family, "", {{"t", "tl"}})->glyph, "tl");
    EXPECT_EQ(chooseEntry(family, "hand", {{"t", "td"}})->glyph, "td");       // no name holds "hand": all stay
    EXPECT_EQ(chooseEntry(family, "skin", {{"t", "missing"}})->glyph, "tl");  // preferred glyph not a candidate
    // "dark" leaves td as the only candidate, so the preferred tl does not count: the query goes
    // before the preference.
    EXPECT_EQ(chooseEntry(family, "dark", {{"t", "tl"}})->glyph, "td");
    // No entry matches, so the result is empty rather than the first entry as a fallback.
    EXPECT_EQ(chooseEntry(family, "cat", {}), std::nullopt);
    EXPECT_EQ(chooseEntry({}, "", {}), std::nullopt);
}

// Adds the tag only once the task has ended well; if it fails, co_await throws and the log stays
// as it was. The parameters are taken by value so that they live in the coroutine's frame across
// the suspension.
template <class T>
Task<void> noteWhenDone(std::shared_ptr<std::vector<std::string>> log, std::string tag, Task<T> task) {
    auto result = co_await std::move(task);
    log->push_back(tag);
}

TEST_F(CharacterPageStoreTest, LookupsRunBetweenThePagesOfASearch) {
    RunLoop loop;
    // The store's strand gets an executor built on the test's own loop, so runUntilIdle() carries
    // both tasks to their end.
    testing::BlockingWorkOnLoop pages(loop);
    auto s = std::make_shared<CharacterPageStore>(6, dir.path(), pages);
    auto log = std::make_shared<std::vector<std::string>>();
    // The search must be spawned first, or the order in the log would prove nothing. It needs all
    // three pages, the lookup only page 2.
    auto search = spawn(loop, noteWhenDone(log, "search", s->shelves(kKind, "item", {})));
    auto lookup = spawn(loop, noteWhenDone(log, "lookup", s->family(99, kKind)));
    loop.runUntilIdle();
    ASSERT_TRUE(search.isDone());
    ASSERT_TRUE(lookup.isDone());
    // The lookup was asked for after the search started, yet it ends first: the search yields after a page.
    EXPECT_THAT(*log, ElementsAre("lookup", "search"));
}

TEST_F(CharacterPageStoreTest, CancelledSearchFailsAndTheCacheKeepsItsPages) {
    RunLoop loop;
    testing::BlockingWorkOnLoop pages(loop);
    auto s = std::make_shared<CharacterPageStore>(6, dir.path(), pages);
    // Brings page 0 into the cache, so that there is something to keep when the search is
    // cancelled.
    EXPECT_EQ(runTask(loop, s->family(1, kKind)).front().glyph, "g1");
    auto search = spawn(loop, s->shelves(kKind, "item", {}));
    // The cancellation comes before the loop runs again, so the search ends without adding page 1
    // or 2 to the cache.
    search.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(search.isDone());
    EXPECT_THROW(search.wait(), CancellationError);
    EXPECT_THAT(runTask(loop, s->cachedPageKeys()), ElementsAre("symbol-page-0"));
}

TEST(CharacterLibraryTest, KeepsEveryEntryAndGlyphAsGiven) {
    // Families of one, two and three entries; categories that repeat and differ within a family; empty texts;
    // a glyph lookup that names a glyph no entry has and leaves out one that an entry has.
    const std::vector<CharacterFamily> families{
        {CharacterEntry{"a", "alpha", "Greek", ""}},
        {CharacterEntry{"b", "beta", "Greek", "second letter"}, CharacterEntry{"B", "", "Capitals", "beta big"}},
        {CharacterEntry{"\u00E9", "e acute", "Latin", "cr\u00E8me"}, CharacterEntry{"e", "e", "Greek", ""},
         CharacterEntry{"", "nothing", "", ""}},
    };
    const CharacterLibrary library(CharacterKind::symbol, {CharacterShelf{"All", {0, 1, 2}}},
                                   {{"a", 0}, {"b", 1}, {"\u00E9", 2}, {"zz", 1}}, families);
    ASSERT_EQ(library.count(), 3);
    for (std::int64_t r = 0; r < 3; ++r) {
        EXPECT_EQ(library.family(r), families[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(library.familySize(r), families[static_cast<std::size_t>(r)].size()) << r;
    }
    EXPECT_EQ(library.familySize(3), 0u);
    EXPECT_EQ(library.familySize(-1), 0u);
    // The list is built from the entries, so it has "B" and the empty glyph, which the lookup
    // leaves out, and lacks "zz", which no entry has.
    EXPECT_THAT(library.glyphList(), ElementsAre("a", "b", "B", "\u00E9", "e", ""));

    const std::pair<std::string, std::optional<std::int64_t>> lookups[] = {
        {"a", 0}, {"b", 1}, {"zz", 1}, {"\u00E9", 2}, {"B", std::nullopt}, {"", std::nullopt}, {"aa", std::nullopt}};
    // The lookup answers from the given map alone: "zz" gives 1 although no entry has it, and "B"
    // gives nothing although an entry does. "aa" checks that sharing a beginning with "a" is not
    // enough.
    for (const auto& [glyph, reference] : lookups) EXPECT_EQ(library.reference(glyph), reference) << glyph;

    // The search reads the kept texts: keywords, a category that only the variant has, a folded diacritic.
    EXPECT_THAT(library.shelves("big", {"zz"}), ElementsAre(CharacterShelf{"Recent", {1}}, CharacterShelf{"All", {1}}));
    EXPECT_THAT(library.shelves("creme", {}), ElementsAre(CharacterShelf{"Recent", {}}, CharacterShelf{"All", {2}}));
    // Family 2 matches only through its second entry, "e"; its first entry is in "Latin".
    EXPECT_THAT(library.shelves("greek", {}),
                ElementsAre(CharacterShelf{"Recent", {}}, CharacterShelf{"All", {0, 1, 2}}));
    EXPECT_EQ(library.entry(1, "capitals", {})->glyph, "B");
}

TEST(CharacterLibraryTest, SearchStopsWhenItsTaskIsCancelled) {
    const CharacterLibrary library(CharacterKind::symbol, {CharacterShelf{"Greek", {0}}}, {{"a", 0}},
                                   {{CharacterEntry{"a", "alpha", "Greek", ""}}});
    RunLoop loop;
    // The library comes in as a parameter, which is copied into the coroutine's frame; a capture
    // would live in the lambda object instead. The library itself must outlive the task.
    auto search = [](const CharacterLibrary* lib) -> Task<std::vector<CharacterShelf>> {
        co_return lib->shelves("alpha", {"a"});
    };
    auto handle = spawn(loop, search(&library));
    // shelves() is a plain call without a suspension of its own, so the task is cancelled before
    // the loop runs it.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    // Called outside a task the same search gives its full result, so the cancellation left
    // nothing behind in the library.
    EXPECT_EQ(library.shelves("alpha", {"a"}),
              (std::vector<CharacterShelf>{CharacterShelf{"Recent", {0}}, CharacterShelf{"Greek", {0}}}));
}

// ---- The shipped data files ----

class ShippedCharacterDataTest : public ::testing::TestWithParam<CharacterKind> {};

TEST_P(ShippedCharacterDataTest, IndexAndPagesAgree) {
    const CharacterKind kind = GetParam();
    auto s = std::make_shared<CharacterPageStore>(2);
    const auto index = runTask(s->index(kind));
    ASSERT_GT(index.count, 0);
    // Rounds up: 96 families give 143 / 48 = 2 pages, 97 give 144 / 48 = 3.
    const std::int64_t pages = (index.count + 47) / 48;
    for (std::int64_t n = 0; n < pages; ++n) {
        const auto page = runTask(s->page(n, kind));
        // Every page but the last must be full, since a reference finds its page by division; with
        // 100 families the last page, n = 2, holds 100 - 96 = 4.
        ASSERT_EQ(static_cast<std::int64_t>(page.size()), n + 1 < pages ? 48 : index.count - 48 * n) << n;
        for (const auto& family : page) ASSERT_FALSE(family.empty());
    }
    // Pages are numbered from 0, so a file with the number `pages` would be one too many.
    EXPECT_FALSE(std::filesystem::exists(CharacterCatalog::resourcesFolder() /
                                         (std::string(toString(kind)) + "-page-" + std::to_string(pages) + ".json")));
    // Every family stands in exactly one section; every glyph maps to its own family.
    std::vector<int> seen(static_cast<std::size_t>(index.count), 0);
    for (const auto& shelf : index.sections) {
        for (auto r : shelf.references) {
            // The range has to be checked before the reference is used as a position in `seen`.
            ASSERT_GE(r, 0);
            ASSERT_LT(r, index.count);
            ++seen[static_cast<std::size_t>(r)];
        }
    }
    // A 0 would be a family that no section lists, a 2 one that is listed twice.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    auto library = runTask(s->library(kind));
    for (std::int64_t r = 0; r < library->count(); ++r) {
        // at() throws when a glyph is not in the index, so a missing glyph fails the test as a
        // wrong reference does.
        for (const auto& e : library->family(r)) ASSERT_EQ(index.glyphs.at(e.glyph), r) << e.glyph;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShippedCharacterDataTest, ::testing::ValuesIn(kAllCharacterKinds),
                         [](const auto& info) { return std::string(toString(info.param)); });

TEST(ShippedCharacterDataTest, PagedCataloguesHoldTheBuiltInCharacters) {
    auto s = std::make_shared<CharacterPageStore>(6);
    // The symbol files come from the same sources, in the same order, as the built-in builder.
    std::vector<std::string> builtIn;
    for (const auto& e : CharacterCatalog::symbols()) builtIn.push_back(e.glyph);
    EXPECT_EQ(runTask(s->library(CharacterKind::symbol))->glyphList(), builtIn);

    // The emoji are compared without regard to order, but a multiset still notices a glyph that is
    // missing or repeated.
    std::multiset<std::string> emoji;
    for (const auto& e : CharacterCatalog::emoji()) emoji.insert(e.glyph);
    auto paged = runTask(s->library(CharacterKind::emoji))->glyphList();
    EXPECT_EQ(std::multiset<std::string>(paged.begin(), paged.end()), emoji);

    // A skin-tone variant files under its family; the search finds it by its own name.
    auto library = runTask(s->library(CharacterKind::emoji));
    const std::string thumbs = "\U0001F44D";
    // The thumb followed by a skin-tone modifier: two scalars that form one glyph.
    const std::string medium = "\U0001F44D\U0001F3FD";
    const std::int64_t reference = library->reference(medium).value();
    EXPECT_EQ(library->reference(thumbs), reference);
    // The plain thumb and its five skin tones.
    EXPECT_EQ(library->family(reference).size(), 6u);
    EXPECT_EQ(library->entry(reference, "medium skin", {})->glyph, medium);
    EXPECT_EQ(library->entry(reference, "", {{thumbs, medium}})->glyph, medium);
    auto shelves = library->shelves("thumbs up", {medium});
    ASSERT_GE(shelves.size(), 2u);
    // The recent glyph is the variant, but the shelf holds the reference of its family.
    EXPECT_THAT(shelves[0].references, ElementsAre(reference));
}

}  // namespace
}  // namespace orvan
