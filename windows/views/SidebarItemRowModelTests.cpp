/*
 * Checks the row's badge, its selection and the drag-out watch without creating a widget. Badges
 * are asked for without a copy table, so the tests do not depend on wording. The watch runs on the
 * fixture's clock and loop, and the tests change a fake pointer between advances; a change is
 * noticed at the next poll, not at once.
 */
#include "windows/views/SidebarItemRowModel.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;
using namespace std::chrono_literals;

// Only the phase matters to these tests; the other fields keep their defaults.
Job jobIn(JobPhase phase) {
    Job j;
    j.state.phase = phase;
    return j;
}

TEST(SidebarItemRow, AChatsBadgeComesFromItsUnfinishedJobsHereOnly) {
    const WallTime now = ManualClock::defaultWallStart();
    const LibraryItem chat = item(Kind::chat, "c1");
    EXPECT_EQ(SidebarItemRowModel::badge(chat, {}, now, nullptr), std::nullopt);

    // The running job of another chat must not count, and the finished job placed first must not
    // hide the running one behind it.
    JobGroups running = {{ItemRef::chat("other"), {jobIn(JobPhase::running)}},
                         {ItemRef::chat("c1"), {jobIn(JobPhase::finished), jobIn(JobPhase::running)}}};
    const auto badge = SidebarItemRowModel::badge(chat, running, now, nullptr);
    ASSERT_TRUE(badge.has_value());
    EXPECT_TRUE(badge->starts_with("badge.")) << *badge;  // no copy table: the key itself

    // A failed job is as ended as a finished one, so neither leaves a badge.
    JobGroups finished = {{ItemRef::chat("c1"), {jobIn(JobPhase::finished), jobIn(JobPhase::failed)}}};
    EXPECT_EQ(SidebarItemRowModel::badge(chat, finished, now, nullptr), std::nullopt);

    // A canvas ignores this machine's jobs and shows only what the service reports.
    LibraryItem canvas = item(Kind::canvas, "c1");
    // The job is filed under this very canvas, so the missing badge shows that jobs are ignored,
    // not that the lookup missed.
    JobGroups canvasJobs = {{ItemRef::canvas("c1"), {jobIn(JobPhase::running)}}};
    EXPECT_EQ(SidebarItemRowModel::badge(canvas, canvasJobs, now, nullptr), std::nullopt);
    canvas.activityState = "needs_attention";
    EXPECT_TRUE(SidebarItemRowModel::badge(canvas, {}, now, nullptr).has_value());
}

struct RowSelectionTest : ::testing::Test, testing::SidebarFixture {};

TEST_F(RowSelectionTest, TheRowOfWhatTheWindowShowsIsSelected) {
    auto& chat = static_cast<DraftChat&>(scene->chat());
    chat.setThread("c1", "Chat");
    EXPECT_TRUE(SidebarItemRowModel::selected(item(Kind::chat, "c1"), *scene, &recordings));
    EXPECT_FALSE(SidebarItemRowModel::selected(item(Kind::chat, "c2"), *scene, &recordings));
    // The chat model still holds c1 here; the row loses its selection because the section alone
    // has changed.
    scene->navigation().setSection(MainNavigation::Section::activity);
    EXPECT_FALSE(SidebarItemRowModel::selected(item(Kind::chat, "c1"), *scene, &recordings));

    scene->navigation().openCanvas(std::string("k1"));
    EXPECT_TRUE(SidebarItemRowModel::selected(item(Kind::canvas, "k1"), *scene, &recordings));
    EXPECT_FALSE(SidebarItemRowModel::selected(item(Kind::canvas, "k2"), *scene, &recordings));
}

TEST_F(RowSelectionTest, ARecordingMadeHereIsSelectedUnderEitherId) {
    const UUID local = UUID::random(), server = UUID::random(), other = UUID::random();
    // Maps the service id to the local one. The page below is opened under the local id, so the
    // service id can match only through this entry.
    recordings.local[server] = local;
    scene->navigation().open(MainNavigation::Page::recordingPage(local, MainNavigation::RecordingTab::actions));
    // Upper case here and lower case on the next line show that the letter case of an id makes no
    // difference.
    EXPECT_TRUE(SidebarItemRowModel::selected(item(Kind::recording, server.uppercase()), *scene, &recordings));
    EXPECT_TRUE(SidebarItemRowModel::selected(item(Kind::recording, local.lowercase()), *scene, &recordings));
    EXPECT_FALSE(SidebarItemRowModel::selected(item(Kind::recording, other.lowercase()), *scene, &recordings));
    // The recorder page is of another kind than a recording's page, so it selects no row.
    scene->navigation().open(MainNavigation::Page::recorder());
    EXPECT_FALSE(SidebarItemRowModel::selected(item(Kind::recording, server.lowercase()), *scene, &recordings));
}

// The pointer starts pressed at (500, 400). The probe reads these fields through this, so a test
// can release the button or cover the point while a watch runs.
struct DragOutTest : ::testing::Test, testing::SidebarFixture {
    PointerState pointer{true, {500, 400}};
    bool overWindow = false;
    int polls = 0;
    DragOutWatch::Probe probe() {
        return {[this] {
                    ++polls;
                    return pointer;
                },
                [this](ScreenPoint) { return overWindow; }};
    }
    // The watch's probe points into this fixture, so a cancelled watch has to run to its end
    // before the fixture is destroyed.
    void TearDown() override {
        DragOutWatch::cancel();
        loop.runUntilIdle();
    }
};

TEST_F(DragOutTest, ReleasedOutsideTheAppOpensTheItemAtThePoint) {
    DragOutWatch::start(item(Kind::chat, "c1"), sidebarServices(), probe(), clock, loop);
    loop.runUntilIdle();
    EXPECT_EQ(polls, 1);  // the first look comes at once
    // Four intervals are 100 ms and bring four more looks, 1 + 4 = 5.
    loop.advance(DragOutWatch::pollInterval * 4);
    EXPECT_EQ(polls, 5);
    pointer.primaryPressed = false;
    // The release is seen at the next poll, one interval on.
    loop.advance(DragOutWatch::pollInterval);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].item, WindowItem::chat("c1"));
    EXPECT_EQ(opened[0].at, (ScreenPoint{500, 400}));
    EXPECT_FALSE(DragOutWatch::running());
}

TEST_F(DragOutTest, ReleasedOverAnAppWindowOrAfterTheLimitOpensNothing) {
    overWindow = true;
    DragOutWatch::start(item(Kind::chat, "c1"), sidebarServices(), probe(), clock, loop);
    loop.runUntilIdle();
    pointer.primaryPressed = false;
    loop.advance(DragOutWatch::pollInterval);
    EXPECT_FALSE(DragOutWatch::running());

    overWindow = false;
    // Pressed again before the start: the first look comes at once and would otherwise find a
    // release outside the app and open c2.
    pointer.primaryPressed = true;
    DragOutWatch::start(item(Kind::chat, "c2"), sidebarServices(), probe(), clock, loop);
    loop.runUntilIdle();
    // At 120 s the look finds the limit reached with the button still down, and the watch ends.
    loop.advance(DragOutWatch::limit);
    EXPECT_FALSE(DragOutWatch::running());
    pointer.primaryPressed = false;
    // The release after the limit goes unseen, as nothing polls any more. The empty list below
    // covers both halves of the test.
    loop.advance(DragOutWatch::pollInterval * 4);
    EXPECT_TRUE(opened.empty());
}

TEST_F(DragOutTest, ANewDragCancelsTheRunningWatch) {
    DragOutWatch::start(item(Kind::chat, "first"), sidebarServices(), probe(), clock, loop);
    // Lets the first watch reach its wait, so that the second start cancels a sleeping watch and
    // not one that never ran.
    loop.runUntilIdle();
    DragOutWatch::start(item(Kind::chat, "second"), sidebarServices(), probe(), clock, loop);
    loop.runUntilIdle();
    pointer.primaryPressed = false;
    loop.advance(DragOutWatch::pollInterval);
    // Exactly one opening: had the first watch survived, the same release would have opened its
    // item too.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].item, WindowItem::chat("second"));
}

}  // namespace
}  // namespace orvan
