/*
 * Drives the page model through the ActivityWorld fixture, whose loop, clock, key map and work
 * sources the tests control. Each test sets up work, makes a page that is already shown, acts on
 * it and reads the observable parts. Time moves only when a test advances the loop, and the list
 * is read only as the loop runs, so the order of load(), page() and the loop calls decides what a
 * test sees. Hiding the page checks which updates stop and which go on.
 */
#include "windows/activity/ActivityPageModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/windows/ActivityWorld.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using M = ActivityModel;
using PageSection = ActivityPageModel::Section;

// Two windows over one model, to tell what a page shows for itself from what both share.
const UUID kWindow = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000001");
const UUID kOther = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000002");

struct ActivityPageModelTest : ::testing::Test, ActivityWorld {
    std::unique_ptr<ActivityPageModel> page(UUID window = kWindow, std::vector<const Observable*> redrawOn = {}) {
        auto p = std::make_unique<ActivityPageModel>(ActivityPageModel::Options{
            .model = model, .loop = loop, .clock = clock, .window = window, .keys = &keys, .redrawOn = redrawOn});
        // Showing starts the timer, takes the model's Look and spawns the reading of the list; a
        // test that needs that reading done must still run the loop.
        p->setShown(true);
        return p;
    }
    static std::vector<std::string> keysOf(const ActivityPageModel& p, PageSection section) {
        return p.rows(section).keys();
    }
};

TEST_F(ActivityPageModelTest, NothingRunningWhateverTheFilter) {
    auto p = page();
    // With no work the filter must make no difference, because nothing_ and the summary come from
    // the unfiltered rows.
    for (M::Filter filter : M::kFilters) {
        p->setFilter(filter);
        EXPECT_EQ(p->filter().get(), filter);
        EXPECT_TRUE(p->nothingRunning().get());
        EXPECT_EQ(p->summary().get(), "Nothing is running");
    }
}

TEST_F(ActivityPageModelTest, CardsSplitTheRowsAndTheFilterEmptiesThemWithItsOwnLine) {
    mixed();
    auto p = page();
    EXPECT_FALSE(p->nothingRunning().get());
    // Two running and one needing attention add up to the three rows the cards hold below: one on
    // the Mac, two on the server. The waiting count is zero and leaves no part.
    EXPECT_EQ(p->summary().get(), "2 running · 1 needs attention");
    EXPECT_EQ(p->rows(PageSection::mac).size(), 1u);
    EXPECT_EQ(keysOf(*p, PageSection::server), (std::vector<std::string>{"server:run", "server:bad"}));
    EXPECT_EQ(p->emptyLine(PageSection::mac).get(), std::nullopt);
    // The needing row's tag is madder, the running one's saffron.
    EXPECT_EQ(p->rows(PageSection::server)[0].tagTone(), OrvanTone::saffron);
    EXPECT_EQ(p->rows(PageSection::server)[1].tagTone(), OrvanTone::madder);

    // Cards without such rows say so; the summary still counts everything.
    p->setFilter(M::Filter::waiting);
    EXPECT_EQ(model.filter(), M::Filter::waiting);
    EXPECT_EQ(p->filter().get(), M::Filter::waiting);
    EXPECT_EQ(p->emptyLine(PageSection::mac).get(), "Nothing waiting here");
    EXPECT_EQ(p->emptyLine(PageSection::server).get(), "Nothing waiting here");
    EXPECT_EQ(p->rows(PageSection::server).size(), 0u);
    EXPECT_EQ(p->summary().get(), "2 running · 1 needs attention");
    p->setFilter(M::Filter::attention);
    // Only the failing row passes this filter, which shows that the cards are filled again after
    // having been empty.
    EXPECT_EQ(keysOf(*p, PageSection::server), std::vector<std::string>{"server:bad"});
}

TEST_F(ActivityPageModelTest, AJobListedTwiceGetsAKeyOfItsOwn) {
    load(json::array({job("a", "running"), job("a", "running"), job("b", "running")}));
    auto p = page();
    const std::vector<std::string> keys = keysOf(*p, PageSection::server);
    // Compared with the model's own rows so that dropping a row cannot pass as making the keys
    // unique.
    ASSERT_EQ(keys.size(), model.serverRows(clock.wallNow()).size());
    std::set<std::string> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size());
}

TEST_F(ActivityPageModelTest, EachSecondWhileShownTheRowsChangeInPlace) {
    mixed();
    auto p = page();
    // Lets the reading spawned by page() run before the observer is attached, so that the recorded
    // diffs come from the clock.
    loop.runUntilIdle();
    const std::string before = p->rows(PageSection::server)[0].row.subtitle;
    std::vector<ui::RowDiff> diffs;
    auto watch =
        p->rows(PageSection::server).observe([&] { diffs.push_back(p->rows(PageSection::server).lastDiff()); });
    // Three ticks of the one-second timer, the last of which must give the "3 s ago" checked
    // below.
    loop.advance(3s);
    ASSERT_FALSE(diffs.empty());
    for (const ui::RowDiff& diff : diffs) EXPECT_FALSE(diff.reshaped());  // no row removed, added or moved
    EXPECT_NE(p->rows(PageSection::server)[0].row.subtitle, before);
    EXPECT_NE(p->rows(PageSection::server)[0].row.subtitle.find("3 s ago"), std::string::npos);
    // Hidden, nothing is worked out; the model is no longer looked at.
    EXPECT_TRUE(model.lookedAt());
    p->setShown(false);
    EXPECT_FALSE(model.lookedAt());
    // Taken after hiding; five more seconds would change this text if the timer still ran.
    const std::string shown = p->rows(PageSection::server)[0].row.subtitle;
    loop.advance(5s);
    EXPECT_EQ(p->rows(PageSection::server)[0].row.subtitle, shown);
}

TEST_F(ActivityPageModelTest, ANoticeFromWhatTheRowsReadWorksThePartsOutAgainWhileShown) {
    Observable recordingsChanged;
    auto p = page(kWindow, {&recordingsChanged});
    // Writing to the source tells nobody, so the card stays empty until the observable given in
    // redrawOn notifies.
    sources.work.importing = ActivityLocalWork::Import{.id = UUID::random(), .name = "Interview.m4a", .fraction = 0.1};
    EXPECT_EQ(p->rows(PageSection::mac).size(), 0u);
    recordingsChanged.notify();
    EXPECT_EQ(p->rows(PageSection::mac).size(), 1u);
    p->setShown(false);
    sources.work.importing.reset();
    recordingsChanged.notify();
    // The import is gone, yet its row stays: a notice to a hidden page is passed over.
    EXPECT_EQ(p->rows(PageSection::mac).size(), 1u);
}

TEST_F(ActivityPageModelTest, ArrowsSelectReturnOpensAndTheStopKeyAsksInThisWindowOnly) {
    mixed();
    auto p = page();
    auto other = page(kOther);
    p->moveSelection(-1);
    EXPECT_EQ(p->selected(), "server:bad");  // Up from nothing: the last row
    p->select(std::nullopt);
    // Down from nothing starts before the first row, at -1, and lands on index 0, the Mac card's
    // upload.
    p->moveSelection(1);
    const std::string upload = *p->selected();
    EXPECT_TRUE(p->rows(PageSection::mac)[0].selected);
    p->moveSelection(-1);
    EXPECT_EQ(p->selected(), upload);  // held at the top

    // From index 0 to 1: the arrows run over both cards as one list and cross from the Mac to the
    // server.
    p->moveSelection(1);
    EXPECT_EQ(p->selected(), "server:run");
    EXPECT_FALSE(p->rows(PageSection::mac)[0].selected);
    ASSERT_TRUE(p->canOpenSelected().get());
    p->openSelected();
    ASSERT_EQ(sources.opened.size(), 1u);
    // The stop carries kWindow, so the model holds it for confirmation and only this page's sheet
    // may show it.
    p->stopSelected();
    ASSERT_TRUE(model.confirming());
    EXPECT_EQ(p->sheet().get(), model.confirming());
    EXPECT_EQ(other->sheet().get(), std::nullopt);

    // A selection filtered out keeps its id but opens and stops nothing.
    p->sheetClosed();
    EXPECT_FALSE(model.confirming());
    EXPECT_EQ(p->sheet().get(), std::nullopt);
    // The filter hides server:run, so no visible row matches the selected id.
    p->setFilter(M::Filter::attention);
    EXPECT_EQ(p->selected(), "server:run");
    EXPECT_FALSE(p->canOpenSelected().get());
    EXPECT_FALSE(p->canStopSelected().get());
    p->openSelected();
    p->stopSelected();
    // Still the one opening from before: openSelected() found no row to act on.
    EXPECT_EQ(sources.opened.size(), 1u);
    EXPECT_FALSE(model.confirming());
}

// Return and the stop key answer only for a selected row that has something to open or can stop.
TEST_F(ActivityPageModelTest, OpenAndStopAreOfferedByWhatTheSelectedRowCanDo) {
    mixed();  // the import stops but opens nothing
    // A copied text being sent opens the clipboard but cannot be stopped.
    sources.work.outbox.push_back(ActivityLocalWork::Clip{.id = "k1", .copiedAt = clock.wallNow(), .sending = true});
    auto p = page();
    struct Shown {
        std::string id;
        bool opens;
        bool stops;
    };
    // Copied out first, because select() refreshes the page and replaces the card rows that a loop
    // over them would be reading.
    std::vector<Shown> rows;
    for (PageSection section : {PageSection::mac, PageSection::server})
        for (const ActivityShownRow& shown : p->rows(section).rows())
            rows.push_back({shown.row.id, shown.row.open.has_value(), shown.row.stop.has_value()});
    // Collects the combinations met, so the test fails if the set-up no longer yields both
    // one-sided kinds of row.
    std::set<std::pair<bool, bool>> seen;  // (opens, stops) of the rows
    for (const Shown& row : rows) {
        SCOPED_TRACE(row.id);
        seen.insert({row.opens, row.stops});
        p->select(row.id);
        EXPECT_EQ(p->canOpenSelected().get(), row.opens);
        EXPECT_EQ(p->canStopSelected().get(), row.stops);
    }
    // Rows that open without a stop and stop without opening were among them.
    EXPECT_TRUE(seen.contains({false, true}));
    EXPECT_TRUE(seen.contains({true, false}));
    // Without a selection both flags must go off again, whatever the last row allowed.
    p->select(std::nullopt);
    EXPECT_FALSE(p->canOpenSelected().get());
    EXPECT_FALSE(p->canStopSelected().get());
}

TEST_F(ActivityPageModelTest, TheListIsReadAgainEachTimeThePageAppears) {
    const auto listReads = [&] {
        return std::count_if(sources.requests.begin(), sources.requests.end(),
                             [](const AuthorizedRequest& r) { return r.path == "api/v1/activity/jobs"; });
    };
    load(json::array({job("run", "running")}));
    // Requests are counted from here, so any that load() made do not matter.
    const auto before = listReads();
    // Queued before page(), since showing the page is what spawns the reading.
    sources.reply("api/v1/activity/jobs", json{{"items", json::array({job("run", "running")})}});
    auto p = page();
    loop.runUntilIdle();
    EXPECT_EQ(listReads(), before + 1);
    p->setShown(false);
    loop.runUntilIdle();
    // Hiding adds no request of its own.
    EXPECT_EQ(listReads(), before + 1);
    sources.reply("api/v1/activity/jobs", json{{"items", json::array({job("run", "running")})}});
    p->setShown(true);
    loop.runUntilIdle();
    EXPECT_EQ(listReads(), before + 2);
}

TEST_F(ActivityPageModelTest, AStopOfTheSameJobAfterTheSheetWentAsksAgain) {
    load(json::array({job("r", "running")}));
    auto p = page();
    p->select("server:r");
    std::size_t told = 0;
    // Attached before the first stop, so that each change of the sheet is counted.
    auto watch = p->sheet().observe([&] { ++told; });
    p->stopSelected();
    ASSERT_TRUE(p->sheet().get());
    p->sheetClosed();
    p->stopSelected();
    EXPECT_TRUE(p->sheet().get());
    // sheetClosed() counts once: when the model's confirmation is cleared the sheet is already
    // empty, and setting it to the same value tells nobody.
    EXPECT_EQ(told, 3u);  // asked, gone, asked again
}

TEST_F(ActivityPageModelTest, TheFooterAndTheStopKeyFollowTheKeyMap) {
    auto p = page();
    ASSERT_EQ(p->hints()->size(), 3u);
    EXPECT_EQ(p->hints().get()[1].text, "Stop selected");
    EXPECT_EQ(p->hints().get()[1].keys, OrvanKeyMap::displayText(keys.shortcut(OrvanKeyMap::Command::stop)));
    EXPECT_EQ(p->stopKey().get(), keys.keyboardShortcut(OrvanKeyMap::Command::stop)->portableText());
    EXPECT_EQ(p->hints().get()[2], (ActivityKeyHint{"⏎", "Open"}));
    // A new stop key shows at once, also while the page is hidden.
    p->setShown(false);
    // The page is hidden here, so only the key map's subscription, which does not ask shown_, can
    // bring the change.
    keys.setShortcut("cmd+shift+K", OrvanKeyMap::Command::stop);
    EXPECT_EQ(p->hints().get()[1].keys, "Ctrl+Shift+K");
    EXPECT_EQ(p->stopKey().get(), keys.keyboardShortcut(OrvanKeyMap::Command::stop)->portableText());
    // Rules out a page that reads the default shortcut instead of the key map.
    EXPECT_NE(p->stopKey().get(),
              OrvanKeyMap::keyboardShortcut(OrvanKeyMap::defaultShortcut(OrvanKeyMap::Command::stop))->portableText());
}

}  // namespace
}  // namespace orvan
