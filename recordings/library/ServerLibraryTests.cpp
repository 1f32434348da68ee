/*
 * Drives the recordings list of ServerLibrary over a scripted transport and checks what is
 * requested, shown and cached. Each test activates a library, sets the reply for a path, runs a
 * refresh or a filter and then reads the list, its flags and its message. Setting a path again
 * replaces its earlier reply, so the order of route and run calls matters. Sent requests pile up
 * over a test, which makes the request counts running totals. Where calls must overlap, the
 * transport holds its replies and lets them through one by one.
 */
#include "recordings/library/ServerLibrary.h"

#include <gtest/gtest.h>

#include "tests/support/recordings/LibraryTestWorld.h"

namespace orvan {
namespace {

using testing::LibraryWorld;
using testing::numbered;
using testing::RoutedTransport;
using testing::rows;

// Keeps the order of the rows, so a comparison checks the order of the list as well as its
// content.
std::vector<UUID> idsOf(const std::vector<ServerRecording>& list) {
    std::vector<UUID> ids;
    for (const auto& row : list) ids.push_back(row.id);
    return ids;
}

// Reads the store directly rather than through the library, and returns nullopt when nothing is
// stored under the key.
std::optional<nlohmann::json> cached(const LibraryWorld& world) {
    auto data = world.defaults->data(ServerLibrary::cacheKey);
    if (!data) return std::nullopt;
    return nlohmann::json::parse(toString(*data));
}

TEST(ServerLibraryListTest, PagesOfFiftyWithACursor) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", "api/v1/recordings", [](const HTTPRequest& request) {
        // Only a request for a further page carries a cursor, so the first page has 50 rows and
        // the next one is empty.
        const bool next = request.url.find("before=") != std::string::npos;
        return RoutedTransport::reply(200, next ? "[]" : rows(1, 50).dump());
    });
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.library->recordings().size(), 50u);
    // A full page of 50 leaves open whether more rows follow. Here none do, and only the empty
    // second page settles it.
    EXPECT_TRUE(world.library->hasMore());
    EXPECT_FALSE(world.library->isRefreshing());
    world.run(world.library->refresh(std::nullopt, true));
    const auto sent = world.http->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url, "https://svc.example/api/v1/recordings?limit=50");
    // The cursor is the id of the last row shown, in upper case: rows 1 to 50 are loaded, so row
    // 50 is sent.
    EXPECT_EQ(sent[1].url, "https://svc.example/api/v1/recordings?limit=50&before=" + numbered(50).uppercase());
    EXPECT_EQ(world.library->recordings().size(), 50u);
    EXPECT_FALSE(world.library->hasMore());
    // No more pages: nothing is sent.
    world.run(world.library->refresh(std::nullopt, true));
    EXPECT_EQ(world.http->requests().size(), 2u);
    // The cache holds the unfiltered list with dates as seconds since 2001.
    const auto cache = cached(world);
    ASSERT_TRUE(cache);
    // The identity is stored beside the rows, so that showCached can refuse them to another user
    // or workspace.
    EXPECT_EQ((*cache)["identity"], (nlohmann::json{{"userID", "user-1"}, {"workspaceID", "space-1"}}));
    EXPECT_EQ((*cache)["recordings"].size(), 50u);
    EXPECT_TRUE((*cache)["recordings"][0]["created_at"].is_number());
}

TEST(ServerLibraryListTest, APageOneRowShortOfThePageSizeEndsPaging) {
    LibraryWorld world;
    world.activate();
    // 49 rows against a page size of 50 prove that the list has ended, so the second refresh below
    // sends nothing and the count stays at 1.
    world.http->route("GET", "api/v1/recordings", 200, rows(1, 49).dump());
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.library->recordings().size(), 49u);
    EXPECT_FALSE(world.library->hasMore());
    world.run(world.library->refresh(std::nullopt, true));
    EXPECT_EQ(world.http->requests().size(), 1u);
}

TEST(ServerLibraryListTest, RepeatedRowsAndFailuresKeepWhatIsShown) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", "api/v1/recordings", 200, rows(1, 50).dump());
    world.run(world.library->refresh(std::nullopt, false));

    // A next page repeating a shown row.
    world.http->route("GET", "api/v1/recordings", 200, rows(50, 3).dump());
    // The page holds rows 50, 51 and 52, and row 50 is already shown. The whole page is refused,
    // not just the repeated row, so the list stays at 50 rather than growing to 52.
    world.run(world.library->refresh(std::nullopt, true));
    EXPECT_EQ(world.library->recordings().size(), 50u);
    EXPECT_EQ(world.library->libraryError(), ServerLibrary::Texts::libraryChanged);
    // Paging stops after the clash; a refresh from the first page is needed to go on.
    EXPECT_FALSE(world.library->hasMore());

    // A first page with two rows of one id.
    nlohmann::json twice = rows(7, 1);
    // A first page is meant to replace the list, so row 7 being shown already is no clash. The
    // fault lies in the page itself, which names the id twice.
    twice.push_back(twice[0]);
    world.http->route("GET", "api/v1/recordings", 200, twice.dump());
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.library->recordings().size(), 50u);
    EXPECT_EQ(world.library->libraryError(), ServerLibrary::Texts::libraryChanged);

    // The service's own report of a changed library gives the same message as a clash that the
    // library finds itself.
    world.http->route("GET", "api/v1/recordings", 409, R"({"detail":"library_changed"})");
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.library->libraryError(), ServerLibrary::Texts::libraryChanged);

    // A failure without that detail gets the general message, and the rows stay.
    world.http->route("GET", "api/v1/recordings", 500, "{}");
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.library->libraryError(), ServerLibrary::Texts::refreshFailed);
    EXPECT_EQ(world.library->recordings().size(), 50u);

    // A refused token clears the library, tells the owner and leaves the cache.
    world.http->route("GET", "api/v1/recordings", 401, "{}");
    // The refresh carries a search text so that the check below can tell that the query is cleared
    // too, not only the rows.
    world.run(world.library->refresh("x", false));
    EXPECT_EQ(world.revoked, 1);
    EXPECT_TRUE(world.library->recordings().empty());
    EXPECT_EQ(world.library->query(), "");
    EXPECT_EQ(world.library->libraryError(), std::nullopt);
    // The cache still has the 50 rows of the first refresh: neither the failed refreshes nor the
    // refused token touched it.
    EXPECT_EQ((*cached(world))["recordings"].size(), 50u);
    EXPECT_FALSE(world.library->currentAccess());
}

TEST(ServerLibraryListTest, OnlyTheLatestRefreshApplies) {
    LibraryWorld world;
    world.activate();
    // The two searches get different rows, so the list shows which reply was applied: row 10 for
    // "a", rows 20 and 21 for "b".
    world.http->route("GET", "api/v1/recordings", [](const HTTPRequest& request) {
        return RoutedTransport::reply(
            200, request.url.find("q=b") != std::string::npos ? rows(20, 2).dump() : rows(10, 1).dump());
    });
    // With replies held, both refreshes are under way before either is answered.
    world.http->hold(true);
    world.start(world.library->refresh("a", false));
    world.start(world.library->refresh("b", false));
    world.release();
    // The first reply belongs to the overtaken search "a". It neither fills the list nor ends the
    // refreshing state, because "b" is still waiting.
    EXPECT_TRUE(world.library->recordings().empty());
    EXPECT_TRUE(world.library->isRefreshing());
    world.release();
    EXPECT_EQ(idsOf(world.library->recordings()), (std::vector<UUID>{numbered(20), numbered(21)}));
    EXPECT_FALSE(world.library->isRefreshing());

    // A reply that returns after the library was activated anew is dropped.
    world.start(world.library->refresh(std::nullopt, false));
    // The identity is the same and only the token is new, so the rows stay although the refresh
    // under way is cut off.
    world.library->activate(world.grant(world.identity), "tok2");
    world.release();
    EXPECT_EQ(world.library->recordings().size(), 2u);
}

TEST(ServerLibraryListTest, CacheShowsBeforeActivationAndOnlyTheUnfilteredList) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", "api/v1/recordings", 200, rows(1, 3).dump());
    world.run(world.library->refresh(std::nullopt, false));
    ASSERT_EQ((*cached(world))["recordings"].size(), 3u);

    // A search never stores its list, nor the list it empties.
    world.http->route("GET", "api/v1/recordings", 200, rows(9, 1).dump());
    world.run(world.library->refresh("budget", false));
    EXPECT_EQ(world.library->recordings().size(), 1u);
    // The search shows one row, but the cache keeps the three rows of the unfiltered list.
    EXPECT_EQ((*cached(world))["recordings"].size(), 3u);
    world.run(world.library->filter(std::set<std::string>{}));  // empty counts as none: nothing happens
    // The two requests are the first refresh and the search; the empty filter added none.
    EXPECT_EQ(world.http->requests().size(), 2u);

    // Another library over the same store shows the cache for the same identity only.
    LibraryWorld other;
    other.defaults = world.defaults;
    // This library is built by hand so that it reads the first world's store while using the
    // second world's transport, clock and loop. It is declared after that world and so is
    // destroyed before its loop.
    auto fresh = ServerLibrary::create(ServiceClient("https://svc.example", other.http, std::nullopt), 50, other.clock,
                                       {.loop = other.loop.ref(), .cacheDefaults = other.defaults.get()});
    // The user matches but the workspace does not, which is enough to keep the rows hidden.
    fresh->showCached(*other.defaults, Identity{"user-1", "space-2"});
    EXPECT_TRUE(fresh->recordings().empty());
    fresh->showCached(*other.defaults, world.identity);
    EXPECT_EQ(fresh->recordings().size(), 3u);
    // The flag tells that the rows come from the store and not from a reply. It stays set until a
    // refresh succeeds, as the failing one below shows.
    EXPECT_TRUE(fresh->fromCache());
    EXPECT_EQ(idsOf(fresh->recordings()), (std::vector<UUID>{numbered(1), numbered(2), numbered(3)}));

    // Same identity keeps the cached rows; a failing refresh keeps them and says so.
    fresh->activate(other.grant(world.identity), "tok");
    EXPECT_EQ(fresh->recordings().size(), 3u);
    other.http->route("GET", "api/v1/recordings", 503, "{}");
    other.run(fresh->refresh(std::nullopt, false));
    EXPECT_TRUE(fresh->fromCache());
    EXPECT_EQ(fresh->libraryError(), ServerLibrary::Texts::refreshFailed);
    // Another identity empties the list.
    fresh->activate(other.grant(Identity{"user-2", "space-1"}), "tok");
    // Here the user differs and the workspace matches, the reverse of the earlier check: both
    // parts of the identity count.
    EXPECT_TRUE(fresh->recordings().empty());

    // Works on the store alone and needs no library.
    ServerLibrary::clearCache(*world.defaults);
    EXPECT_FALSE(cached(world));
}

TEST(ServerLibraryListTest, PeopleFilterAndExpiredAccess) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", "api/v1/recordings", 200, "[]");
    // The set sorts its strings, so b, being numbered(1), comes before a in the address although a
    // is listed first.
    const std::string a = numbered(2).lowercase(), b = numbered(1).lowercase();
    world.run(world.library->filter(std::set<std::string>{a, "unassigned", b}));
    ASSERT_EQ(world.http->requests().size(), 1u);
    // "unassigned" is not sent as a creator; it becomes a flag of its own.
    EXPECT_EQ(world.http->requests()[0].url, "https://svc.example/api/v1/recordings?limit=50&creators=" + b +
                                                 "&creators=" + a + "&include_unassigned=true");
    world.run(world.library->filter(std::set<std::string>{a, "unassigned", b}));
    // Setting the filter that is already in force sends nothing.
    EXPECT_EQ(world.http->requests().size(), 1u);
    // A filtered list is not stored, and no unfiltered one was loaded before it, so the cache has
    // no entry at all.
    EXPECT_FALSE(world.defaults->data(ServerLibrary::cacheKey));

    // The three people differ in their ids: one is null, one is in upper case and one is left out.
    world.http->route(
        "GET", "api/v1/recording-people", 200,
        R"([{"id":null,"name":"b10"},{"id":")" + numbered(3).uppercase() + R"(","name":"B2"},{"name":"a"}])");
    world.run(world.library->loadRecorders());
    ASSERT_EQ(world.library->recorders().size(), 3u);
    // Names sort without regard to case and with digits read as numbers: "a", "B2", "b10". Plain
    // byte order would put "B2" first, and comparing digit by digit would put "b10" before "B2".
    EXPECT_EQ(world.library->recorders()[0].name, "a");
    EXPECT_EQ(world.library->recorders()[1].name, "B2");
    // Keys are in lower case, and a person without an id gets "unassigned", the same strings the
    // filter above was given.
    EXPECT_EQ(world.library->recorders()[1].key(), numbered(3).lowercase());
    EXPECT_EQ(world.library->recorders()[2].key(), "unassigned");

    // Two hours on, the access has expired. The refresh then sends nothing and sets no message, so
    // the total stays at the list and people requests.
    world.clock.advance(std::chrono::hours(2));
    world.run(world.library->refresh(std::nullopt, false));
    EXPECT_EQ(world.http->requests().size(), 2u);
    EXPECT_EQ(world.library->libraryError(), std::nullopt);
}

}  // namespace
}  // namespace orvan
