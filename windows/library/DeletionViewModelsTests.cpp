/*
 * Checks the wording for deleted items and the two models that present them. The text tests pass
 * in a fixed time and compare whole strings. The model tests run on a fixture with fake servers:
 * replies are registered first, a model call starts the work, and running the loop completes it.
 * State read between the call and the loop run is the state in flight.
 */
#include <gtest/gtest.h>

#include "tests/support/windows/LibraryTesting.h"
#include "windows/library/DeletedItemBannerModel.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/RecentlyDeletedModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;
using std::chrono::hours;
using std::chrono::minutes;

// The text tests count from this noon in UTC, so 20 hours back falls on the day before.
const TimePoint kDeletionNow = parseRFC3339("2026-12-19T12:00:00Z");

// Sets no deletion or purge time. Tests add the ones they need, which also covers items that lack
// them.
LibraryItem deleted(Kind kind, std::string id) {
    LibraryItem out;
    out.kind = kind;
    out.id = std::move(id);
    out.title = "Title";
    return out;
}

TEST(DeletionTexts, DaysLeftRoundDownAndTheTagTurnsSaffronUnderFour) {
    // The pairs sit on both sides of each limit. 95 hours are just under four days and round down
    // to 3, still saffron; 96 hours are exactly 4 and neutral. A purge time already past reads the
    // same as one 30 minutes ahead.
    const std::tuple<std::chrono::seconds, const char*, OrvanTone> cases[] = {
        {hours(95), "3 days left", OrvanTone::saffron},
        {hours(96), "4 days left", OrvanTone::neutral},
        {hours(36), "1 day left", OrvanTone::saffron},
        {hours(48), "2 days left", OrvanTone::saffron},
        {minutes(30), "less than a day left", OrvanTone::saffron},
        {-hours(30), "less than a day left", OrvanTone::saffron},
    };
    for (const auto& [ahead, text, tone] : cases) {
        LibraryItem item = deleted(Kind::chat, "c");
        item.purgeAt = kDeletionNow + ahead;
        EXPECT_EQ(daysLeftTag(item, kDeletionNow), (DaysLeftTag{text, tone})) << text;
    }
    // Without a purge time there is no tag at all, rather than a count of zero.
    EXPECT_EQ(daysLeftTag(deleted(Kind::chat, "c"), kDeletionNow), std::nullopt);

    LibraryItem item = deleted(Kind::chat, "c");
    item.deletedAt = parseRFC3339("2026-03-03T10:00:00Z");
    EXPECT_EQ(deletedStatus(item, kDeletionNow, "en_US"), "deleted Mar 3");
    // 653 hours are about 27.2 days; the five extra hours show that a started day is dropped.
    item.purgeAt = kDeletionNow + hours(27 * 24 + 5);
    EXPECT_EQ(deletedBannerTail(item, DeletedBannerTexts::chatRule, kDeletionNow, "en_US"),
              " · deleted Mar 3 · 27 days left · read-only until you restore it: Send, Regenerate and Rename are off; "
              "Copy and Find work.");
    // With the date gone the status begins with the day count and has no leading dot.
    item.deletedAt.reset();
    EXPECT_EQ(deletedStatus(item, kDeletionNow, "en_US"), "27 days left");
}

TEST(DeletionTexts, DetailLinesTellWhatARestoreBringsBack) {
    LibraryItem recording = deleted(Kind::recording, "r");
    recording.deletedAt = kDeletionNow - hours(20);  // yesterday 16:00
    // In order, the values give the audio state, the transcript, the number of action results, the
    // number of attached chats and whether a canvas was published. A single chat reads "the
    // attached chat", without a number.
    recording.restores = LibraryItem::Restores{"kept", true, 2, 1, std::nullopt};
    EXPECT_EQ(deletedDetailLine(recording, kDeletionNow, "en_US"),
              "Recording · deleted Dec 18 4:00\u202fPM · audio, transcript, 2 action results, the attached chat");
    // Three days back the line gives only the date, while the deletion 20 hours ago also showed
    // its clock time.
    recording.deletedAt = kDeletionNow - hours(24 * 3);
    // Expired audio replaces the whole list: the two action results and the chat are still set
    // here but no longer named.
    recording.restores = LibraryItem::Restores{"expired", true, 2, 1, std::nullopt};
    EXPECT_EQ(deletedDetailLine(recording, kDeletionNow, "en_US"),
              "Recording · deleted Dec 16 · audio passed its own 30 days: only the transcript comes back");
    EXPECT_EQ(deletedBadge(recording), "Transcript only");
    // A missing transcript and zero action results are left out instead of being shown as nothing.
    recording.restores = LibraryItem::Restores{"kept", false, 0, 3, std::nullopt};
    EXPECT_EQ(deletedDetailLine(recording, kDeletionNow, "en_US"),
              "Recording · deleted Dec 16 · audio, 3 attached chats");
    // With nothing to name, the line ends after the date, with no trailing separator and no badge.
    recording.restores = LibraryItem::Restores{"partial", false, 0, 0, std::nullopt};
    EXPECT_EQ(deletedDetailLine(recording, kDeletionNow, "en_US"), "Recording · deleted Dec 16");
    EXPECT_EQ(deletedBadge(recording), std::nullopt);

    LibraryItem canvas = deleted(Kind::canvas, "k");
    // The two zeros are treated differently: no conversations is still stated, no visuals is not.
    canvas.conversations = 0;
    canvas.visuals = 0;
    canvas.restores = LibraryItem::Restores{std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    EXPECT_EQ(deletedDetailLine(canvas, kDeletionNow, "en_US"),
              "Canvas · 0 conversations · was published: the edition is down");
    EXPECT_EQ(deletedBadge(canvas), "Was published");

    LibraryItem chat = deleted(Kind::chat, "c");
    chat.messageCount = 1;
    EXPECT_EQ(deletedDetailLine(chat, kDeletionNow, "en_US"), "Chat · 1 message");
}

// Member order matters: page takes the scene's sidebar and navigation and a reference to opened,
// so both are declared, and thus built, before it.
struct DeletionPages : ::testing::Test, testing::LibraryFixture {
    std::shared_ptr<WindowScene> scene = openScene().first;
    std::vector<std::string> opened;
    RecentlyDeletedModel page{*library, scene->sidebar(), scene->navigation(), openInto(opened), "en_US"};

    static RecentlyDeletedModel::Actions openInto(std::vector<std::string>& opened) {
        RecentlyDeletedModel::Actions actions;
        actions.open = [&opened](const LibraryItem& i) { opened.push_back(i.id); };
        return actions;
    }

    // Chats come newest first: c0 was deleted on the 18th, c1 on the 17th, c2 on the 16th. The day
    // is made from one digit, 8 - i, so the dates hold for at most nine chats.
    void listDeleted(int chats) {
        nlohmann::json items = nlohmann::json::array();
        for (int i = 0; i < chats; ++i) {
            nlohmann::json chat = testing::chatJSON("c" + std::to_string(i), "Chat");
            chat["deleted_at"] = "2026-12-1" + std::to_string(8 - i) + "T10:00:00Z";
            items.push_back(chat);
        }
        // The library part answers with an empty page, so the rows can only come from the chat
        // sessions.
        backend.reply("GET api/v1/library", testing::libraryPage({}));
        platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", items}}.dump());
    }
};

TEST_F(DeletionPages, TheRecentlyDeletedPageFollowsTheListAndItsSelection) {
    // Nothing is loaded before start(), so the page shows its empty state and has nothing to
    // empty.
    EXPECT_TRUE(page.showsEmptyState());
    EXPECT_FALSE(page.canEmpty());
    EXPECT_EQ(page.countLine(), "0 items · kept 30 days");
    listDeleted(3);
    page.start();
    loop.runUntilIdle();
    EXPECT_EQ(page.rows().keys(), (std::vector<std::string>{"chat:c0", "chat:c1", "chat:c2"}));
    EXPECT_TRUE(page.rows()[0].first);
    EXPECT_EQ(page.countLine(), "3 items · kept 30 days");
    EXPECT_EQ(page.emptyAllQuestion(), "Delete all 3 items for good?");

    page.moveSelection(-1);  // nothing selected: Up takes the last
    EXPECT_EQ(page.selection(), "chat:c2");
    page.moveSelection(1);  // at the end it stays
    EXPECT_EQ(page.selection(), "chat:c2");
    page.moveSelection(-1);
    EXPECT_EQ(page.selection(), "chat:c1");
    EXPECT_TRUE(page.rows()[1].selected);

    // A restore takes the row away; the selection stays but matches nothing.
    platform.routes.reply("POST v1/chat/sessions/c1/restore", testing::chatJSON("c1", "Chat").dump());
    backend.reply("GET api/v1/chats/overlays", testing::libraryPage({}));
    page.restore(*page.selectedItem());
    loop.runUntilIdle();
    EXPECT_EQ(page.rows().keys(), (std::vector<std::string>{"chat:c0", "chat:c2"}));
    EXPECT_EQ(page.selectedItem(), std::nullopt);
    page.moveSelection(1);  // from nothing, Down takes the first
    EXPECT_EQ(page.selection(), "chat:c0");

    // This puts a request into the sidebar state, with its now flag set; the row itself is still
    // there for the open() call below.
    page.deleteNow(*page.selectedItem());
    ASSERT_TRUE(scene->sidebar().deleting());
    EXPECT_TRUE(scene->sidebar().deleting()->now);
    page.open(*page.selectedItem());
    EXPECT_EQ(opened, (std::vector<std::string>{"c0"}));
}

TEST_F(DeletionPages, BackToAllKeepsTheOtherFieldsOfTheFilter) {
    LibraryFilter filter;
    // A kind other than the default makes it visible if backToAll() replaced the whole filter
    // instead of its status alone.
    filter.kinds = LibraryFilter::Kinds::canvases;
    filter.status = LibraryFilter::Status::recentlyDeleted;
    scene->sidebar().setFilter(filter);
    scene->navigation().setSection(MainNavigation::Section::recentlyDeleted);
    page.backToAll();
    EXPECT_EQ(scene->sidebar().filter().status, LibraryFilter::Status::all);
    EXPECT_EQ(scene->sidebar().filter().kinds, LibraryFilter::Kinds::canvases);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
}

TEST_F(DeletionPages, TheBannerRestoresOnceAtATimeAndAsksForTheDeleteForGood) {
    LibraryItem chat = deleted(Kind::chat, "c1");
    // The handler throws when the request arrives, which stands for a server error during the
    // restore.
    platform.routes.on("POST v1/chat/sessions/c1/restore",
                       [](const testing::SeenRequest&) -> std::string { throw OrvanAPIError(500, "x", false); });
    DeletedItemBannerModel banner(chat, DeletedBannerTexts::chatRule, *library, scene->sidebar(), "en_US");
    banner.restore();
    // The flag is set before the library task is started, so it can be read without running the
    // loop.
    EXPECT_TRUE(banner.restoring());
    banner.deleteNow();  // still possible while restoring
    EXPECT_EQ(scene->sidebar().deleting(), (DeleteRequest{chat, true}));
    // The library turns the failure into a problem text instead of letting the exception out, so
    // the banner's steps after the await still run and clear the flag.
    loop.runUntilIdle();
    EXPECT_FALSE(banner.restoring());  // a failed restore makes Restore available again
    EXPECT_EQ(library->problem(), "This couldn't be restored. Check your connection and try again.");
}

}  // namespace
}  // namespace orvan
