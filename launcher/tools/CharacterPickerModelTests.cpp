/*
 * Drives a CharacterPickerModel without any window, from catalogue files in a temporary directory
 * to the grid lines, cursor, saved defaults and host calls that result. Background work and timers
 * run on a RunLoop with a ManualClock, so a test decides when loading and searching advance and
 * can check the state in between. A typical test opens the model, runs the loop until the
 * catalogue is laid out, then navigates, chooses or searches. Later openings in the same test see
 * the defaults that earlier choices left behind.
 */
#include "launcher/tools/CharacterPickerModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/tools/testdata/FakeToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"

namespace orvan {
namespace {

const std::string kThumb = "\xF0\x9F\x91\x8D";                // 👍
// The tones are built from kThumb, which must stay above them: globals in one source file are
// initialised in the order they are written.
const std::string kThumbDark = kThumb + "\xF0\x9F\x8F\xBF";   // 👍🏿
const std::string kThumbLight = kThumb + "\xF0\x9F\x8F\xBB";  // 👍🏻

// An emoji catalogue: "Hands" holds 25 families, family 0 is the thumb with two skin tones and the others are
// "h<i>" named "hand <i>"; "Signs" holds exactly 10 families "s<i>" named "sign <i>".
class CharacterPickerModelTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the model exists before its files do. The
    // tests rely on open() or startWarmUp() to read the catalogue, not the constructor.
    void SetUp() override {
        nlohmann::ordered_json hands{{"id", "Hands"}, {"references", nlohmann::ordered_json::array()}};
        nlohmann::ordered_json signs{{"id", "Signs"}, {"references", nlohmann::ordered_json::array()}};
        nlohmann::ordered_json glyphs = nlohmann::ordered_json::object();
        nlohmann::ordered_json families = nlohmann::ordered_json::array();
        // The loop index is the family's reference: 0 to 24 go to Hands and 25 to 34 to Signs, so
        // index 25 becomes "s0" and index 34 "s9".
        for (int i = 0; i < 35; ++i) {
            const bool hand = i < 25;
            std::vector<CharacterEntry> family;
            if (i == 0) {
                family = {{kThumb, "thumbs up", "Hands", "yes"},
                          {kThumbLight, "thumbs up: light skin tone", "Hands", "yes"},
                          {kThumbDark, "thumbs up: dark skin tone", "Hands", "yes"}};
            } else {
                const std::string n = std::to_string(hand ? i : i - 25);
                family = {{(hand ? "h" : "s") + n, (hand ? "hand " : "sign ") + n, hand ? "Hands" : "Signs", ""}};
            }
            // Each member maps to its family's reference, so a stored dark thumb leads back to
            // family 0 just as the plain one does.
            for (const CharacterEntry& e : family) glyphs[e.glyph] = i;
            (hand ? hands : signs)["references"].push_back(i);
            families.push_back(family);
        }
        write("emoji-index.json", {{"sections", {hands, signs}}, {"glyphs", glyphs}, {"count", 35}});
        write("emoji-page-0.json", families);
    }

    void write(const std::string& name, const nlohmann::ordered_json& value) {
        writeFileAtomic(dir.path() / name, value.dump(), FileMode::privateFile);
    }

    // The options carry raw pointers to everything but the store, so a model made here must not
    // outlive the fixture.
    std::unique_ptr<CharacterPickerModel> make() {
        return std::make_unique<CharacterPickerModel>(CharacterPickerModel::Options{.host = &host,
                                                                                    .pasteboard = &pasteboard,
                                                                                    .defaults = defaults.get(),
                                                                                    .loop = &loop,
                                                                                    .store = store,
                                                                                    .search = &work});
    }

    std::vector<std::string> lineIDs() const {
        std::vector<std::string> ids;
        for (const auto& line : model->grid().lines) ids.push_back(line.id);
        return ids;
    }

    // The order of these members matters: the loop needs the clock, the worker the loop, the store
    // the directory and the worker, and the model nearly all of them. Destruction runs in reverse,
    // so the model goes first.
    TemporaryDirectory dir;
    ManualClock clock;
    RunLoop loop{clock};
    orvan::testing::BlockingWorkOnLoop work{loop};
    testing::FakeToolHost host;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<CharacterPageStore> store = std::make_shared<CharacterPageStore>(6, dir.path(), work);
    // The width is saved before make() because a model takes its first column count from the
    // defaults as it is built.
    std::unique_ptr<CharacterPickerModel> model = [this] {
        defaults->set(CharacterPickerModel::widthKey, 300.0);  // counts as 640: 10 columns
        return make();
    }();
};

TEST_F(CharacterPickerModelTest, ColumnsBeforeMeasuringComeFromTheSavedPanelWidth) {
    EXPECT_EQ(model->columns(), 10);
    defaults->set(CharacterPickerModel::widthKey, 0.0);
    EXPECT_EQ(make()->columns(), 19);
    defaults->set(CharacterPickerModel::widthKey, 1200.0);
    EXPECT_EQ(CharacterPickerModel::initialColumns(*defaults), 20);
}

// With 10 columns, the 25 Hands families show as 9 tiles and a More tile, which leaves 25 - 9 = 16
// hidden.
TEST_F(CharacterPickerModelTest, FirstOpeningLoadsAndLaysOutWithMoreTilesAndAnEmptyRecentShelf) {
    model->open(CharacterKind::emoji);
    EXPECT_TRUE(model->loading());
    EXPECT_TRUE(model->grid().lines.empty());
    loop.runUntilIdle();
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(lineIDs(), (std::vector<std::string>{"Recent:0", "Hands:0", "Signs:0"}));
    const CharacterGrid::Line& hands = model->grid().lines[1];
    ASSERT_EQ(hands.items.size(), 10u);
    EXPECT_EQ(hands.items[9], CharacterGrid::Item::more("Hands"));
    EXPECT_EQ(model->grid().hidden("Hands"), 16);
    EXPECT_EQ(model->grid().lines[2].items.size(), 10u);  // exactly 10: no More tile

    // Down into Hands at column 0, then 21 steps right where only 9 are possible.
    model->moveVertically(1);
    model->moveHorizontally(1);
    for (int i = 0; i < 20; ++i) model->moveHorizontally(1);  // stops at the line's end
    EXPECT_EQ(model->navigation().column, 9);
    EXPECT_FALSE(model->selected().has_value());
    model->activate();  // Return on More: expands, the cursor now on the first hidden character
    // The 25 families now fill lines of 10, 10 and 5. The cursor keeps column 9, where More has
    // given way to h9: the thumb has column 0, so column n of this line holds h<n>.
    EXPECT_EQ(lineIDs(), (std::vector<std::string>{"Recent:0", "Hands:0", "Hands:1", "Hands:2", "Signs:0"}));
    ASSERT_TRUE(model->selected().has_value());
    EXPECT_EQ(model->selected()->glyph, "h9");
    // Eleven columns split 25 into 11, 11 and 3, still three lines, so the ids stay the same.
    model->setColumns(11);  // a wider panel keeps the expanded section
    EXPECT_EQ(lineIDs(), (std::vector<std::string>{"Recent:0", "Hands:0", "Hands:1", "Hands:2", "Signs:0"}));
    EXPECT_EQ(model->selected()->glyph, "h9");  // the same row and column, on the new layout
}

TEST_F(CharacterPickerModelTest, NavigationLeavesTheGridUpwardsAndSwitchesTabsWithoutACursor) {
    model->open(CharacterKind::emoji);
    loop.runUntilIdle();
    // Without a cursor in the grid, a sideways move goes to the host as a tab move.
    model->moveHorizontally(-1);
    EXPECT_EQ(host.tabMoves, std::vector<int>{-1});
    model->moveVertically(1);  // skips the empty Recent line
    EXPECT_EQ(model->selectedLineID(), "Hands:0");
    EXPECT_EQ(model->selected()->glyph, kThumb);
    model->moveVertically(1);
    model->moveVertically(1);  // past the last line: stays
    EXPECT_EQ(model->selectedLineID(), "Signs:0");
    // From Signs up to Hands, then up again: the empty Recent line cannot hold the cursor, so it
    // leaves the grid.
    model->moveVertically(-1);
    model->moveVertically(-1);
    EXPECT_FALSE(model->navigation().row.has_value());
    EXPECT_FALSE(model->selected().has_value());
    model->copyCurrent();  // no cursor: nothing
    EXPECT_TRUE(host.inserted.empty());
    EXPECT_EQ(host.hides, 0);
}

TEST_F(CharacterPickerModelTest, ChoosingRecordsRecentsAndVariantsBeforeInsertingOrCopying) {
    host.current.sourceApp = RunningApplication{.processID = 7, .name = "gedit"};
    model->open(CharacterKind::emoji);
    loop.runUntilIdle();
    // Recents keep the exact tone chosen, while the variants dictionary maps the family's plain
    // glyph to that tone. Both are checked because the next opening draws on them.
    model->insert({kThumbDark, "thumbs up: dark skin tone", "Hands", ""}, true);
    ASSERT_EQ(host.inserted.size(), 1u);
    EXPECT_EQ(host.inserted[0].first, kThumbDark);
    EXPECT_EQ(defaults->stringArray(CharacterPickerModel::recentKey(CharacterKind::emoji)),
              std::vector<std::string>{kThumbDark});
    EXPECT_EQ(defaults->dictionary(CharacterPickerModel::variantsKey)->at(kThumb).string(), kThumbDark);

    // The loop is not run after this opening: the catalogue is already in memory, so the cursor
    // can move at once.
    model->open(CharacterKind::emoji);
    model->moveVertically(1);  // the Recent line now holds the thumb, shown in its chosen tone
    EXPECT_EQ(model->selected()->glyph, kThumbDark);
    model->moveVertically(1);
    model->moveHorizontally(1);
    model->copyCurrent();
    EXPECT_EQ(pasteboard.string(), "h1");
    EXPECT_EQ(host.focusReturned.size(), 1u);
    EXPECT_EQ(defaults->stringArray(CharacterPickerModel::recentKey(CharacterKind::emoji)),
              (std::vector<std::string>{"h1", kThumbDark}));
    EXPECT_EQ(host.hides, 2);

    host.signedIn = false;
    model->activate();
    EXPECT_EQ(host.signInScreens, 1);
    EXPECT_EQ(host.inserted.size(), 1u);
}

// With no saved variant, a tone found among the recents decides how its family is shown. That
// preference is derived on opening and not written to the variants key.
TEST_F(CharacterPickerModelTest, RecentsSeedThePreferredVariantOfTheirFamily) {
    defaults->set(CharacterPickerModel::recentKey(CharacterKind::emoji), DefaultsValue::Array{kThumbLight});
    model->open(CharacterKind::emoji);
    loop.runUntilIdle();
    EXPECT_EQ(model->entry(0)->glyph, kThumbLight);
    EXPECT_FALSE(defaults->contains(CharacterPickerModel::variantsKey));

    // Numbers stand where glyph strings belong. Opening must ignore them, and the light tone
    // derived by the first opening must not linger.
    defaults->set(CharacterPickerModel::variantsKey, DefaultsValue::Dictionary{{kThumb, DefaultsValue(3)}});
    defaults->set(CharacterPickerModel::recentKey(CharacterKind::emoji), DefaultsValue::Array{DefaultsValue(1)});
    model->open(CharacterKind::emoji);
    EXPECT_TRUE(model->recent().empty());
    EXPECT_TRUE(model->preferredVariants().empty());
}

// The first query is set at 0 ms and replaced at 50 ms. The 100 ms wait then starts afresh, so no
// search may finish before 150 ms.
TEST_F(CharacterPickerModelTest, SearchIsDebouncedAndANewerSearchDropsTheOlderResult) {
    model->open(CharacterKind::emoji);
    loop.runUntilIdle();
    model->setQuery("sign");
    loop.runUntilIdle();
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(model->grid().lines.size(), 3u);  // the previous lines stay while the search waits
    loop.advance(std::chrono::milliseconds(50));
    model->setQuery("hand 2");
    // Now at 149 ms, past the 100 ms at which the first query was due. Still loading means that
    // its result was not taken.
    loop.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(model->loading());
    loop.advance(std::chrono::milliseconds(1));
    loop.runUntilIdle();
    EXPECT_FALSE(model->loading());
    // The names containing "hand 2" are those of h2 and h20 to h24, six tiles that fit in one line
    // of 10.
    EXPECT_EQ(lineIDs(), (std::vector<std::string>{"Hands:0"}));  // no Recent shelf while searching

    model->setQuery("nothing like it");
    loop.advance(CharacterPickerModel::debounce);
    loop.runUntilIdle();
    EXPECT_TRUE(model->grid().lines.empty());
    model->clearSearch();
    EXPECT_FALSE(model->loading());  // the catalogue is in memory: laid out at once
    EXPECT_EQ(model->grid().lines.size(), 3u);
}

// The index stays readable and only the page is gone, so loading fails partway. The failure must
// not be kept: once the page is back, a plain open() has to succeed.
TEST_F(CharacterPickerModelTest, AMissingCatalogueSaysSoAndReopeningTriesAgain) {
    std::filesystem::rename(dir.path() / "emoji-page-0.json", dir.path() / "moved.json");
    model->open(CharacterKind::emoji);
    loop.runUntilIdle();
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->loadError(), "Couldn’t load characters. Reopen this tab to try again.");
    std::filesystem::rename(dir.path() / "moved.json", dir.path() / "emoji-page-0.json");
    model->open(CharacterKind::emoji);
    EXPECT_FALSE(model->loadError().has_value());
    loop.runUntilIdle();
    EXPECT_EQ(model->grid().lines.size(), 3u);
}

// A second call while the first still waits must do no harm, and a kind without files must not
// keep the other from loading.
TEST_F(CharacterPickerModelTest, WarmUpLoadsWhatItCanOnce) {
    model->startWarmUp();
    model->startWarmUp();
    loop.runUntilIdle();
    EXPECT_TRUE(model->libraryInMemory(CharacterKind::emoji));
    EXPECT_FALSE(model->libraryInMemory(CharacterKind::symbol));  // no symbol catalogue here: skipped
    model->open(CharacterKind::emoji);
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->grid().lines.size(), 3u);
}

}  // namespace
}  // namespace orvan
