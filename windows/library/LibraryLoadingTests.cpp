/*
 * Checks how the library is read: the delay that gathers refreshes, the paging and its limit,
 * which partial loads are kept, and how chats, overlays and recordings are merged into one list.
 * Replies are scripted by route, and the test clock moves only when a test advances it, so waits
 * can be measured exactly. Tests compare the requests logged with the items the model then holds.
 * Several rely on state left by an earlier reload in the same test, so the order of their steps
 * matters.
 */
#include <gtest/gtest.h>

#include "tests/support/windows/LibraryTesting.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using testing::canvasEntry;
using testing::libraryPage;
using Filter = LibraryFilter;

// Keeps the order of the items, so a comparison checks sorting and merging as well as content.
std::vector<std::string> loadedIDs(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const LibraryItem& item : items) out.push_back(item.id);
    return out;
}

struct LibraryLoading : ::testing::Test, testing::LibraryFixture {
    // Pages of the library by cursor ("" for the first): each with one canvas named after its page.
    void pages(int count, std::optional<int> failingPage = std::nullopt) {
        // With count 3, the request without a cursor gives k0 and cursor \"1\", that one gives k1
        // and cursor \"2\", and the last gives k2 and no cursor. An unset failingPage equals no
        // page number, so nothing fails by default.
        backend.on("GET api/v1/library", [count, failingPage](const testing::SeenRequest& r) -> std::string {
            const std::string cursor = r.queryValue("cursor").value_or("start");
            const int page = cursor == "start" ? 0 : std::stoi(cursor);
            if (failingPage == page) throw OrvanAPIError(500, "server_error", false);
            std::optional<std::string> next;
            if (page + 1 < count) next = std::to_string(page + 1);
            return libraryPage({canvasEntry("k" + std::to_string(page), "K")}, next);
        });
    }
};

TEST_F(LibraryLoading, ThreeRefreshesInABurstReloadOnce) {
    pages(1);
    backend.reply("GET api/v1/chats/overlays", libraryPage({}));
    // The calls fall at 0, 100 and 200 ms and the loop leaves the clock at 300 ms. The reload is
    // then due at 450 ms: 140 ms more reaches 440 and sends nothing, and another 20 ms reaches 460
    // and sends it.
    for (int i = 0; i < 3; ++i) {
        library->refresh();
        // Runs the work that refresh spawned before the clock moves, so its wait is measured from
        // the time of the call.
        loop.runUntilIdle();
        loop.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(backend.seen.empty());
    loop.advance(std::chrono::milliseconds(140));
    EXPECT_TRUE(backend.seen.empty());  // 0.25 s after the last call, not the first
    loop.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"GET api/v1/library", "GET api/v1/chats/overlays"}));
    EXPECT_EQ(loadedIDs(library->items()), (std::vector<std::string>{"k0"}));
    const testing::SeenRequest first = backend.seen[0];
    // The query is compared as an ordered list, and the first request must carry no cursor at all.
    EXPECT_EQ(first.query,
              (std::vector<QueryItem>{{"kinds", "canvas,recording"}, {"deleted", "false"}, {"limit", "100"}}));

    // A call after that reload began waits and reloads on its own.
    backend.seen.clear();
    library->refresh();
    loop.runUntilIdle();
    loop.advance(LibraryModel::refreshDelay);
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"GET api/v1/library", "GET api/v1/chats/overlays"}));
}

// A reload begun after a refresh was asked (at start the sidebar's, as it first shows, after the sign-in's
// refresh) reads what the refresh would: the refresh then sends nothing. Not when that reload failed on either
// list, nor for a refresh asked after it began: once it ended, or while it read the list (a change told
// meanwhile may have come after the service answered).
TEST_F(LibraryLoading, AReloadBegunAfterARefreshWasAskedStandsForIt) {
    // One row per way a reload can or cannot answer a waiting refresh. The last number is how many
    // library reads the refresh still sends once its delay has passed.
    struct Case {
        const char* name;
        bool libraryFails;
        bool overlaysFail;
        bool askedAgainAfter;
        bool askedWhileReading;
        std::size_t laterLibraryLoads;
    };
    for (const Case& c : {Case{"read whole", false, false, false, false, 0},
                          Case{"library failed", true, false, false, false, 1},
                          Case{"overlays failed", false, true, false, false, 1},
                          Case{"asked again after it ended", false, false, true, false, 1},
                          Case{"asked again while it read", false, false, false, true, 1}}) {
        SCOPED_TRACE(c.name);
        // Ends any wait left by the previous case and empties the lists, so that a partial or
        // failed load starts from nothing again.
        library->clear();
        pages(1, c.libraryFails ? std::optional<int>(0) : std::nullopt);
        if (c.askedWhileReading) {
            // Wraps the handler that pages installed: its copy is taken before the route is
            // replaced, so the wrapper can ask for a refresh and then answer as usual. The refresh
            // thus comes after the reload noted how many had been asked, and stays unanswered.
            backend.on("GET api/v1/library", [this, read = backend.routes["GET api/v1/library"]](
                                                 const testing::SeenRequest& r) {
                library->refresh();
                return read(r);
            });
        }
        backend.on("GET api/v1/chats/overlays", [&c](const testing::SeenRequest&) -> std::string {
            if (c.overlaysFail) throw OrvanAPIError(500, "server_error", false);
            return libraryPage({});
        });
        library->refresh();
        loop.runUntilIdle();
        run(library->reload());
        if (c.askedAgainAfter) library->refresh();
        // Forgets the direct reload's requests, leaving only those of the refresh to be counted,
        // and then puts plain working replies back so that this refresh can succeed.
        backend.seen.clear();
        pages(1);
        backend.reply("GET api/v1/chats/overlays", libraryPage({}));
        loop.advance(LibraryModel::refreshDelay);
        loop.runUntilIdle();
        EXPECT_EQ(backend.of("GET api/v1/library").size(), c.laterLibraryLoads);
        // The list ends up the same in all five cases, filled by the direct reload or by the
        // refresh that made up for it.
        EXPECT_EQ(loadedIDs(library->items()), (std::vector<std::string>{"k0"}));
    }
}

TEST_F(LibraryLoading, PagesAreFollowedUpToTenAndAPartialLoadReplacesOnlyAFirstList) {
    // Twelve pages are on offer and ten are read. Stopping at the limit counts as a whole load,
    // which is why the shorter load further down may not replace it.
    pages(12);
    run(library->reload());
    EXPECT_EQ(backend.of("GET api/v1/library").size(), 10u);  // never an eleventh
    EXPECT_EQ(library->items().size(), 10u);

    // A later load that fails on its third page keeps the whole list.
    backend.seen.clear();
    // The third request fails after two pages were read. Two items would be a step back from ten,
    // so the old list stays.
    pages(5, 2);
    run(library->reload());
    EXPECT_EQ(backend.of("GET api/v1/library").size(), 3u);
    EXPECT_EQ(library->items().size(), 10u);

    // After clear the first load takes what it got.
    library->clear();
    run(library->reload());
    EXPECT_EQ(loadedIDs(library->items()), (std::vector<std::string>{"k0", "k1"}));

    // A first page that fails leaves the list; an empty last page empties it.
    pages(1, 0);
    run(library->reload());
    EXPECT_EQ(library->items().size(), 2u);
    // An empty page without a cursor is a complete answer, unlike a failure, and so it replaces
    // the list.
    backend.reply("GET api/v1/library", libraryPage({}));
    run(library->reload());
    EXPECT_TRUE(library->items().empty());
}

TEST_F(LibraryLoading, AnEmptyCursorIsACursorAndBadPagesAreFailures) {
    // The reply always names an empty next cursor. Paging must ask whether a cursor is present,
    // not whether it has text, and so it runs on to the limit of ten.
    backend.reply("GET api/v1/library", libraryPage({canvasEntry("k", "K")}, ""));
    run(library->reload());
    const auto sent = backend.of("GET api/v1/library");
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[1].queryValue("cursor"), "");
    EXPECT_EQ(library->items().size(), 10u);  // the same entry on each page: the list keeps page order

    // One reply has no items, one is no JSON and one has an entry without an id. Each of them must
    // leave the cleared list empty.
    for (const char* reply : {"{}", "not json", R"({"items":[{"kind":"canvas"}]})"}) {
        library->clear();
        backend.reply("GET api/v1/library", reply);
        run(library->reload());
        EXPECT_TRUE(library->items().empty()) << reply;
    }
}

TEST_F(LibraryLoading, OverlaysMergeByChatAndTheLaterPageWins) {
    backend.reply("GET api/v1/library", libraryPage({}));
    backend.on("GET api/v1/chats/overlays", [](const testing::SeenRequest& r) {
        // Chat c1 appears on both pages. The second page's unpinned revision 2 replaces the pinned
        // revision 1, which leaves c2 as the only pinned chat.
        if (!r.queryValue("cursor"))
            return libraryPage({{{"session_id", "c1"}, {"pinned", true}, {"revision", 1}}}, "p2");
        return libraryPage({{{"session_id", "c1"}, {"pinned", false}, {"revision", 2}},
                            {{"session_id", "c2"}, {"pinned", true}, {"revision", 1}}});
    });
    chats.list = {jsonDecode<ChatSessionInfo>(testing::chatJSON("c1", "One")),
                  jsonDecode<ChatSessionInfo>(testing::chatJSON("c2", "Two"))};
    run(library->reload());
    EXPECT_EQ(library->overlays().at("c1").revision, 2);
    const LibrarySections sections = library->sections("", Filter{});
    EXPECT_EQ(loadedIDs(sections.pinned), (std::vector<std::string>{"c2"}));
}

TEST_F(LibraryLoading, SignedOutSendsNothingAndClearDropsALoadInFlight) {
    signedIn = false;
    run(library->reload());
    EXPECT_TRUE(backend.seen.empty());

    signedIn = true;
    backend.reply("GET api/v1/chats/overlays", libraryPage({}));
    pages(1);
    run(library->reload());
    ASSERT_EQ(library->items().size(), 1u);

    // The reply of the former account arrives after clear: it is dropped.
    bool cleared = false;
    // The handler clears the library while its own request is being answered, which puts the clear
    // between sending and receiving. The flag keeps a further request from clearing again.
    backend.on("GET api/v1/library", [&](const testing::SeenRequest&) {
        if (!cleared) {
            cleared = true;
            library->clear();
        }
        return libraryPage({canvasEntry("stale", "Stale")});
    });
    run(library->reload());
    EXPECT_TRUE(library->items().empty());
    // The dropped reload stops before it reads the overlays, so these stay empty too.
    EXPECT_TRUE(library->overlays().empty());
}

TEST_F(LibraryLoading, ArchivedAndDeletedLoadOnlyWhileAWindowShowsThem) {
    pages(1);
    backend.reply("GET api/v1/chats/overlays", libraryPage({}));
    auto [scene, canvas] = openScene();
    run(library->reload());
    // The open window has its default filter, so nothing asks the platform for archived chats.
    EXPECT_TRUE(platform.routes.seen.empty());

    nlohmann::json archived = testing::chatJSON("a1", "Kept");
    nlohmann::json other = testing::chatJSON("a2", "Other feature");
    // A chat that names another feature is read but not kept, which is why one archived chat
    // remains of the two.
    other["feature"] = "notes";
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", {archived, other}}}.dump());
    Filter filter;
    filter.status = Filter::Status::archived;
    scene->sidebar().setFilter(filter);
    run(library->reload());
    ASSERT_EQ(platform.routes.seen.size(), 1u);
    EXPECT_EQ(platform.routes.seen[0].queryValue("archived"), "true");
    EXPECT_EQ(platform.routes.seen[0].queryValue("limit"), "50");
    ASSERT_EQ(library->archivedChats().size(), 1u);
    // Archived chats join the merged list only under the archived filter; a chat listed twice shows once.
    chats.list = {jsonDecode<ChatSessionInfo>(testing::chatJSON("c9", "Recent"))};
    EXPECT_EQ(loadedIDs(library->allItems(filter)), (std::vector<std::string>{"c9", "a1", "k0"}));
    EXPECT_EQ(loadedIDs(library->allItems(Filter{})), (std::vector<std::string>{"c9", "k0"}));
    // Chat a1 is now both a current session and an archived one. The merge keeps the first of two
    // items with the same key.
    chats.list = {jsonDecode<ChatSessionInfo>(archived)};
    EXPECT_EQ(loadedIDs(library->allItems(filter)), (std::vector<std::string>{"a1", "k0"}));
    EXPECT_TRUE(backend.of("GET api/v1/library").back().queryValue("deleted") == "false");
}

TEST_F(LibraryLoading, ChangesOfTheChatsAndRecordingsAreTheLibrarysChanges) {
    int told = 0;
    auto watch = library->changes().observe([&] { ++told; });
    // No reload takes place here: each notification must pass straight through to the library's
    // own observers.
    chats.changed.notify();
    recordings.changed.notify();
    EXPECT_EQ(told, 2);
}

TEST_F(LibraryLoading, FallbackRecordingsFillWhatTheListLacks) {
    const UUID listed = UUID::random(), deletedOne = UUID::random(), missing = UUID::random();
    backend.reply("GET api/v1/library", libraryPage({{{"kind", "recording"}, {"id", listed.uppercase()}}}));
    backend.reply("GET api/v1/chats/overlays", libraryPage({}));
    run(library->reload());
    // The three recordings cover the three outcomes: the first is already in the list, the second
    // is among the deleted ones, and only the third is left to be filled in.
    recordings.server = std::vector<ServerRecordingFacts>{
        {listed, "Listed", library->now()}, {deletedOne, "Deleted", library->now()}, {missing, "", library->now()}};
    backend.reply(
        "GET api/v1/library",
        libraryPage({{{"kind", "recording"}, {"id", deletedOne.lowercase()}, {"deleted_at", "2026-12-18T00:00:00Z"}}}));
    platform.routes.reply("GET v1/chat/sessions", R"({"items":[]})");
    // Called directly, because a plain reload reads the deleted items only while a window filters
    // for them.
    run(library->reloadDeleted());
    const std::vector<LibraryItem> fallback = library->fallbackRecordingItems();
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].id, missing.lowercase());
    EXPECT_EQ(fallback[0].title, "Untitled recording");

    Filter recordingsOnly;
    recordingsOnly.kinds = Filter::Kinds::recordings;
    // Two recordings are counted: the listed one and the one filled in from the recordings' own
    // list.
    EXPECT_EQ(library->count(Filter::Status::all, recordingsOnly), 2);
    recordingsOnly.kinds = Filter::Kinds::chats;
    // The deleted count does not look at the kinds, so a filter for chats still counts the deleted
    // recording.
    EXPECT_EQ(library->count(Filter::Status::recentlyDeleted, recordingsOnly), 1);

    EXPECT_EQ(library->recordingItem(missing, "Given").title, "Given");
    EXPECT_EQ(library->recordingItem(missing, "Given").lastActivity, library->now());
    // A listed recording keeps the title of its list entry, and the title passed in is ignored.
    EXPECT_EQ(library->recordingItem(listed, "Given").title, "Untitled recording");
}

}  // namespace
}  // namespace orvan
