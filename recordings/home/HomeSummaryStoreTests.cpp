/*
 * Drives the summary store through a harness with a fake transport and a settable clock. The tests
 * start the refresh coroutine, which stops at its request, then answer or fail that request and
 * look at the observables and the number of requests sent. The cases cover which replies are
 * applied, which failures keep the last summary, and how the access window, a new activation and a
 * revocation empty the store.
 */
#include <gtest/gtest.h>

#include "base/Error.h"
#include "recordings/home/HomeSummaryStore.h"
#include "recordings/home/testdata/HomeTesting.h"
#include "recordings/service/ServiceError.h"

namespace orvan {
namespace {

using testing::HomeHarness;

// The default workspace is the one accepted for h.grant(). An empty `extra` leaves out
// "show_totals". One month bound has fractions of a second and the other has none.
std::string summaryJSON(const std::string& workspace = "W", const std::string& extra = R"(,"show_totals":true)") {
    return R"({"workspace_id":")" + workspace +
           R"(","month_start":"2024-05-01T00:00:00.250Z","month_end":"2024-06-01T00:00:00Z",
              "meeting_count":12,"meetings_this_month":3,"transcribed_seconds":90.5,"action_items_this_month":4)" +
           extra + "}";
}

struct SummaryStore : ::testing::Test {
    HomeHarness h;
    HomeSummaryStore store{h.client, h.clock};
    int revoked = 0;

    SummaryStore() {
        store.onAccessRevoked() = [this] { ++revoked; };
    }
    void refresh() { h.start(store.refresh("Europe/Berlin", h.clock.wallNow())); }
    // Activates with the harness's default grant, so it also brings a cleared store back into use.
    void loaded() {
        store.activate(h.grant(), "tok");
        refresh();
        h.answer(200, summaryJSON());
        ASSERT_TRUE(store.summary().get());
    }
};

TEST_F(SummaryStore, LoadsThroughTheWindowAndPublishesTheReply) {
    refresh();  // not activated: nothing is sent
    EXPECT_TRUE(h.transport->requests().empty());

    store.activate(h.grant(), "tok");
    refresh();
    refresh();  // a load runs: returns at once
    ASSERT_EQ(h.transport->requests().size(), 1u);
    EXPECT_TRUE(store.loading().get());
    EXPECT_EQ(h.transport->last().url, "https://svc.example/api/v1/home/summary?timezone=Europe/Berlin");
    EXPECT_EQ(h.transport->last().headers.value("Authorization"), "Bearer tok");

    h.answer(200, summaryJSON("w", ""));  // without "show_totals": not decodable
    EXPECT_FALSE(store.loading().get());
    EXPECT_EQ(store.error().get(), std::string(HomeSummaryStore::loadFailedText));

    // An error does not block the next load, and success removes its text.
    refresh();
    h.answer(200, summaryJSON("w"));  // another case of the same workspace
    ASSERT_TRUE(store.summary().get());
    EXPECT_EQ(store.summary().get()->meetingCount, 12);
    // Absent from the JSON, so it reads as none rather than as 0 or a decoding failure.
    EXPECT_EQ(store.summary().get()->completedMeetingCount, std::nullopt);
    EXPECT_EQ(store.error().get(), std::nullopt);

    refresh();
    h.answer(200, summaryJSON("X"));
    EXPECT_EQ(store.summary().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::string(HomeSummaryStore::workspaceChangedText));
}

TEST_F(SummaryStore, FailuresKeepTheLastSummary) {
    loaded();
    refresh();
    h.fail(CancellationError());
    EXPECT_FALSE(store.loading().get());
    EXPECT_EQ(store.error().get(), std::nullopt);
    EXPECT_TRUE(store.summary().get());

    refresh();
    h.fail(ServiceError::rejected(500));
    EXPECT_EQ(store.error().get(), std::string(HomeSummaryStore::refreshFailedText));
    EXPECT_TRUE(store.summary().get());

    refresh();
    // The code in the body decides here: a 401 with seat_required counts as another failure, so
    // the summary stays and the callback does not run.
    h.answer(401, R"({"detail":{"code":"seat_required"}})");  // not a revocation
    EXPECT_EQ(store.error().get(), std::string(HomeSummaryStore::refreshFailedText));
    EXPECT_EQ(revoked, 0);
}

TEST_F(SummaryStore, TheAccessWindowIsTestedBeforeAndAfterTheRequest) {
    struct Case {
        const char* name;
        std::function<void(AccessGrant&, TimePoint now)> change;
    };
    // The window excludes its end: a grant whose validUntil equals now is already over.
    const Case cases[] = {
        {"no iOS access", [](AccessGrant& g, TimePoint) { g.iosAccess = false; }},
        {"now before validatedAt",
         [](AccessGrant& g, TimePoint now) { g.validatedAt = now + std::chrono::seconds(1); }},
        {"now at validUntil", [](AccessGrant& g, TimePoint now) { g.validUntil = now; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends with a cleared store, so the next has to activate and load again.
        loaded();
        AccessGrant g = h.grant();
        c.change(g, h.clock.wallNow());
        store.activate(g, "tok");  // same identity and token: replaced, nothing cleared
        EXPECT_TRUE(store.summary().get());
        const std::size_t sent = h.transport->requests().size();
        refresh();
        EXPECT_EQ(h.transport->requests().size(), sent);
        EXPECT_EQ(store.summary().get(), std::nullopt);
    }

    // `now` decides before the request even when the clock's time lies inside the window.
    store.activate(h.grant(), "tok");
    const std::size_t sent = h.transport->requests().size();
    h.start(store.refresh("UTC", h.clock.wallNow() - std::chrono::hours(2)));
    EXPECT_EQ(h.transport->requests().size(), sent);

    // The grant runs out while the request runs: the reply is not applied and the store is cleared.
    loaded();
    refresh();
    // Done while the request waits, so the window that was open at the start is closed when the
    // reply is tested against the clock.
    h.clock.advance(std::chrono::hours(23));
    h.answer(200, summaryJSON());
    EXPECT_EQ(store.summary().get(), std::nullopt);
    EXPECT_FALSE(store.loading().get());
    refresh();
    EXPECT_EQ(h.transport->waiting(), 0u);  // cleared: not activated any more
}

TEST_F(SummaryStore, ActivationFencesOffRunningLoads) {
    // A renewed grant for the same identity and token: the reply is applied.
    store.activate(h.grant(), "tok");
    refresh();
    AccessGrant renewed = h.grant();
    renewed.validUntil += std::chrono::hours(1);
    store.activate(renewed, "tok");
    EXPECT_TRUE(store.loading().get());
    h.answer(200, summaryJSON());
    EXPECT_TRUE(store.summary().get());

    struct Case {
        const char* name;
        AccessGrant grant;
        std::string token;
    };
    const Case cases[] = {
        {"another token", h.grant(), "tok2"},
        {"another user", h.grant("v"), "tok"},
        {"another workspace", h.grant("u", "w"), "tok"},
    };
    // Each case changes one part of the access. The answer after the switch belongs to the old
    // ticket and must leave the new activation empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.activate(h.grant(), "tok");
        refresh();
        store.activate(c.grant, c.token);
        EXPECT_EQ(store.summary().get(), std::nullopt);
        EXPECT_FALSE(store.loading().get());
        h.answer(200, summaryJSON());
        EXPECT_EQ(store.summary().get(), std::nullopt);
        // Puts a summary back, so that the next round can show the switch removing it.
        loaded();
    }
}

TEST_F(SummaryStore, UnauthorizedClearsAndTellsOnceButNotForAnEarlierActivation) {
    loaded();
    refresh();
    h.answer(403, R"({"detail":"nope"})");
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(store.summary().get(), std::nullopt);
    // Tests that the function is still set, without calling it: clearing the store must not drop
    // the callback.
    EXPECT_TRUE(store.onAccessRevoked());

    loaded();
    refresh();
    store.clear();
    // The ticket went stale with clear, so this 401 sets no error and revoked stays at 1.
    h.answer(401, "{}");
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(store.error().get(), std::nullopt);
}

}  // namespace
}  // namespace orvan
