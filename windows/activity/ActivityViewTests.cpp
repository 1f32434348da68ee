/*
 * Runs the real view over the fake sources and the hand-driven loop and clock of ActivityWorld. A
 * test loads jobs, acts through the page model or by mouse clicks, and then checks widgets found
 * by object name and the requests the fake has recorded. Work put on the loop happens when a test
 * runs or advances it, so the order of loading, showing and running matters. Pages made by one
 * test share its activity model and are told apart by their window id.
 */
#include "windows/activity/ActivityView.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/windows/ActivityWorld.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/activity/ActivityRow.h"
#include "windows/activity/StopConfirmation.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using M = ActivityModel;

// Two fixed ids let one test open two pages over the same model and see which of them answers.
const UUID kShownWindow = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000001");
const UUID kOtherWindow = *UUID::parse("AAAAAAAA-0000-0000-0000-000000000002");

// Searches all descendants and gives null both for a missing name and for a widget of another
// class. Both cards have a part called "emptyText", so pass the nearest parent that makes a name
// unique.
template <class W = QWidget>
W* part(const QWidget& in, const QString& name) {
    return dynamic_cast<W*>(in.findChild<QWidget*>(name));
}

// Reads through the pointer without a check, so the named part must exist and be a TextView; use
// part where its absence is possible.
QString text(const QWidget& in, const QString& name) { return part<ui::TextView>(in, name)->text(); }

struct ActivityViewTest : ::testing::Test, ActivityWorld {
    // The page refers to the fixture's model, loop, clock and keys. Tests hold it in a local,
    // which ends before the fixture does.
    std::unique_ptr<ActivityView> view(UUID window = kShownWindow) {
        auto v = std::make_unique<ActivityView>(
            ActivityView::Services{.model = model, .loop = loop, .clock = clock, .window = window, .keys = &keys});
        v->resize(900, 640);
        v->show();  // rows are built near the part on screen
        return v;
    }
};

// The view shows what its page model publishes; the rules behind it are the page model's (its own tests).
TEST_F(ActivityViewTest, TheEmptyStateTheCardsAndThePillsFollowTheModel) {
    auto page = view();
    // isHidden asks about the widget's own flag, so the answer doesn't depend on whether its
    // parents are on screen.
    EXPECT_FALSE(part(*page, "emptyState")->isHidden());
    EXPECT_TRUE(page->findChild<QScrollArea*>()->isHidden());
    EXPECT_EQ(text(*page, "summary"), "Nothing is running");
    loop.runUntilIdle();  // the reading of the list as the page appeared

    mixed();
    EXPECT_TRUE(part(*page, "emptyState")->isHidden());
    EXPECT_FALSE(page->findChild<QScrollArea*>()->isHidden());
    // Three rows make up these numbers: the one on this computer and "server:run" are running, and
    // "server:bad" needs attention.
    EXPECT_EQ(text(*page, "summary"), "2 running · 1 needs attention");
    auto* macCard = part(*page, "macCard");
    auto* serverCard = part(*page, "serverCard");
    EXPECT_EQ(part<ui::LazyList>(*macCard, "macRows")->count(), 1u);
    EXPECT_EQ(part<ui::LazyList>(*serverCard, "serverRows")->keys(),
              (std::vector<std::string>{"server:run", "server:bad"}));
    EXPECT_TRUE(part(*page, "macEmpty")->isHidden());

    // The pill sets the model's filter; a card without such rows shows its line.
    QTest::mouseClick(part<FilterPill>(*page, "filter:Waiting"), Qt::LeftButton);
    EXPECT_EQ(model.filter(), M::Filter::waiting);
    EXPECT_TRUE(part<FilterPill>(*page, "filter:Waiting")->on());
    EXPECT_FALSE(part<FilterPill>(*page, "filter:All")->on());
    EXPECT_FALSE(part(*page, "macEmpty")->isHidden());
    EXPECT_EQ(text(*part(*page, "macEmpty"), "emptyText"), "Nothing waiting here");
    EXPECT_EQ(part<ui::LazyList>(*serverCard, "serverRows")->count(), 0u);
    // Set on the model this time and not by a pill, to show that the page follows a filter changed
    // from elsewhere.
    model.setFilter(M::Filter::attention);
    EXPECT_EQ(part<ui::LazyList>(*serverCard, "serverRows")->keys(), std::vector<std::string>{"server:bad"});
}

TEST_F(ActivityViewTest, EachSecondTheRowsMoveOnInTheirOwnWidgets) {
    mixed();
    auto page = view();
    page->show();
    loop.runUntilIdle();
    // The pointer is kept to compare identity later: a list that rebuilt its rows on each tick
    // could show the right text and still fail here.
    QWidget* row = part(*page, "row:server:run");
    ASSERT_NE(row, nullptr);
    const QString before = part<ui::TextView>(*row, "subtitle")->text();
    loop.advance(3s);
    EXPECT_EQ(part(*page, "row:server:run"), row);
    EXPECT_NE(part<ui::TextView>(*row, "subtitle")->text(), before);
    EXPECT_TRUE(part<ui::TextView>(*row, "subtitle")->text().contains("3 s ago"));
    // Hidden, the page stops ticking.
    page->hide();
    // Three seconds have been shown so far. If the page were still ticking, the five below would
    // take the subtitle on to eight.
    const QString shown = part<ui::TextView>(*row, "subtitle")->text();
    loop.advance(5s);
    EXPECT_EQ(part<ui::TextView>(*row, "subtitle")->text(), shown);
}

TEST_F(ActivityViewTest, TheSelectionDrawsInItsRowAndTheSheetOpensInThisWindowOnly) {
    mixed();
    auto page = view();
    auto other = view(kOtherWindow);
    page->model().select("server:run");
    auto* run = part<ActivityRow>(*page, "row:server:run");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->selected());
    // One step down goes from "server:run" to "server:bad", and the first row has to drop its mark
    // in the same step.
    page->model().moveSelection(1);
    EXPECT_FALSE(run->selected());
    EXPECT_TRUE(part<ActivityRow>(*page, "row:server:bad")->selected());
    page->model().select("server:run");
    page->model().stopSelected();
    ASSERT_NE(page->sheet(), nullptr);
    EXPECT_EQ(other->sheet(), nullptr);
    // Rejecting emits finished, which clears the page's sheet and tells the model. Both checks
    // below pass without running the loop, although the dialog itself is deleted later.
    page->sheet()->reject();
    EXPECT_FALSE(model.confirming());
    EXPECT_EQ(page->sheet(), nullptr);
    // Stopped again, the same job asks again.
    page->model().stopSelected();
    EXPECT_NE(page->sheet(), nullptr);
}

TEST_F(ActivityViewTest, TheSheetKeepsStopsOrHides) {
    // One job can be cancelled and the other can't, so the same sheet is seen both as a real stop
    // and as a mere hiding.
    load(json::array(
        {job("r", "running"), job("late", "running", {{"can_cancel", false}, {"kind", "live_transcription"}})}));
    auto page = view();
    page->show();
    loop.runUntilIdle();
    const std::size_t asked = sources.requests.size();  // showing the page reads the list again

    // Keep: nothing is stopped.
    page->model().select("server:r");
    page->model().stopSelected();
    StopConfirmation* sheet = page->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text(*sheet, "stopTitle"), "Stop the research “Market r”?");
    // The modal panel of the page's window: a dialog over it, without window buttons.
    EXPECT_EQ(sheet->windowType(), Qt::Dialog);
    EXPECT_FALSE(sheet->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // The native window exists once the sheet has been opened; without it there would be no
    // transient parent to compare.
    ASSERT_NE(sheet->windowHandle(), nullptr);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), page->window()->windowHandle());
    EXPECT_EQ(part<ui::OrvanButton>(*sheet, "keep")->text(), "Keep running");
    EXPECT_TRUE(part<ui::OrvanButton>(*sheet, "confirmStop")->isDefault());
    QTest::mouseClick(part<ui::OrvanButton>(*sheet, "keep"), Qt::LeftButton);
    loop.runUntilIdle();
    EXPECT_FALSE(model.confirming());
    EXPECT_EQ(page->sheet(), nullptr);
    // The count is the same as before the click, so Keep has sent neither a cancel nor a new
    // reading.
    EXPECT_EQ(sources.requests.size(), asked);

    // Stop research: the cancel goes out, then the list is read again.
    page->model().stopSelected();
    // Both answers are laid out before the click. The list that comes back leaves out "r", which
    // is why its row is gone afterwards.
    sources.reply("api/v1/activity/jobs/r/cancel", json::object());
    sources.reply("api/v1/activity/jobs",
                  json{{"items", json::array({job("late", "running", {{"can_cancel", false}})})}});
    QTest::mouseClick(part<ui::OrvanButton>(*page->sheet(), "confirmStop"), Qt::LeftButton);
    loop.runUntilIdle();
    // Two more requests: the cancel at index asked and the new reading after it. Had showing the
    // page brought the count to 1, they would be numbers 1 and 2.
    ASSERT_EQ(sources.requests.size(), asked + 2);
    EXPECT_EQ(sources.requests[asked].path, "api/v1/activity/jobs/r/cancel");
    EXPECT_EQ(part(*page, "row:server:r"), nullptr);

    // A job that can no longer be cancelled: Hide, no key; its row goes without a request.
    page->model().select("server:late");
    page->model().stopSelected();
    sheet = page->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(part<ui::OrvanButton>(*sheet, "keep")->text(), "Keep waiting");
    EXPECT_EQ(part<ui::OrvanButton>(*sheet, "confirmStop")->text(), "Hide");
    EXPECT_FALSE(part<ui::OrvanButton>(*sheet, "confirmStop")->isDefault());
    QTest::mouseClick(part<ui::OrvanButton>(*sheet, "confirmStop"), Qt::LeftButton);
    loop.runUntilIdle();
    EXPECT_EQ(sources.requests.size(), asked + 2);
    EXPECT_EQ(part(*page, "row:server:late"), nullptr);
    // "late" was the last row, so hiding it brings back the empty state even though the fake's
    // list still names the job.
    EXPECT_FALSE(part(*page, "emptyState")->isHidden());

    // The model's reset (sign-out) closes a sheet that is open.
    load(json::array({job("x", "running")}));
    page->model().select("server:x");
    page->model().stopSelected();
    ASSERT_NE(page->sheet(), nullptr);
    model.reset();
    // Checked without running the loop: the reset has to reach the page and close the sheet before
    // it returns.
    EXPECT_EQ(page->sheet(), nullptr);
}

TEST_F(ActivityViewTest, ARowShowsItsButtonsTagAndProgress) {
    // The row is tested without a page, over a page model of its own and with an empty select
    // callback.
    ActivityPageModel pageModel({.model = model, .loop = loop, .clock = clock, .window = kShownWindow});
    ActivityRow row(pageModel, {});
    M::Row r{.id = "j",
             .section = M::Section::server,
             .symbol = "flask",
             .title = "Market scan",
             .subtitle = "Deep research",
             .tag = "Writing",
             .category = M::Category::running,
             .live = true,
             .progress = 0.429,
             .stop = M::Stop{M::ServerStop{}},
             .retry = UUID::random()};
    row.setContent(ActivityShownRow{.key = r.id, .row = r, .selected = false});
    row.resize(800, 52);
    row.show();
    auto* status = part(row, "status");
    EXPECT_EQ(status->accessibleName(), "Writing");
    // The share is cut off, not rounded: 0.429 is 42.9 percent and reads as 42, where rounding
    // would give 43.
    EXPECT_EQ(status->accessibleDescription(), "42 %");
    EXPECT_NE(part(row, "progress"), nullptr);
    EXPECT_TRUE(part(row, "open")->isHidden());
    EXPECT_FALSE(part(row, "retry")->isHidden());
    EXPECT_EQ(part<ui::OrvanButton>(row, "stop")->text(), "action.kill");  // no status-text table
    EXPECT_LT(part(row, "retry")->x(), part(row, "stop")->x());
    EXPECT_EQ(row.titleColumnWidth() + row.statusColumnWidth(), ActivityRow::textSpace(800) - 1);

    // The same widget now gets a row without these parts, to show that an update also takes away
    // what an earlier one put there.
    r.progress.reset();
    r.retry.reset();
    r.stop.reset();
    r.open = M::Target{M::Target::Chat{"c"}};
    row.setContent(ActivityShownRow{.key = r.id, .row = r, .selected = true});
    // The progress part is gone altogether, while the buttons unused by this row stay as hidden
    // widgets.
    EXPECT_EQ(part(row, "progress"), nullptr);
    EXPECT_EQ(status->accessibleDescription(), "");
    EXPECT_FALSE(part(row, "open")->isHidden());
    EXPECT_TRUE(part(row, "retry")->isHidden());
    EXPECT_TRUE(part(row, "stop")->isHidden());
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(sources.opened.size(), 1u);

    // Narrow rows give the text columns nothing and keep the symbol and buttons.
    EXPECT_EQ(ActivityRow::textSpace(204), 0);
    EXPECT_EQ(ActivityRow::textSpace(205), 1);
}

}  // namespace
}  // namespace orvan
