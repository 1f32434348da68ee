/*
 * Drives the recap store over a transport that holds requests until the test answers them, so a
 * test can look at the store both while a load is pending and after it. Each refresh() leaves its
 * request waiting, h.answer() resolves the oldest one, and the expectations read what the store
 * then publishes. Reply bodies are assembled as text, so a test can leave out or distort a single
 * field. Steps within a test build on the state left by earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include "recordings/home/WeeklyRecapStore.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;

std::string decisionJson(const std::string& id) {
    return R"({"id":")" + id +
           R"(","recording_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","meeting_title":"M","meeting_date":"2025-03-04T10:00:00Z","text":"t"})";
}

// Builds one reply page. `count` carries its own trailing comma, so passing an empty string
// removes the key and still leaves valid JSON. An empty `cursor` leaves out next_decision_cursor,
// which marks the last page. The default week start is 250 ms after Monday 3 March 00:00 in
// Berlin, which is still Sunday in UTC.
std::string recap(const std::vector<std::string>& ids, const std::string& cursor = {},
                  const std::string& weekStart = "2025-03-02T23:00:00.250Z", const std::string& workspace = "W",
                  const std::string& count = R"("decision_count":2,)") {
    std::string out = R"({"workspace_id":")" + workspace + R"(","week_start":")" + weekStart +
                      R"(","week_end":"2025-03-09T23:00:00Z","meeting_count":3,"transcribed_seconds":5400,
                      "action_item_count":1,"days":[{"date":"2025-03-03","transcribed_seconds":60,"meetings":1}],)" +
                      count + R"("busiest_date":null,"decisions":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + decisionJson(ids[i]);
    out += "]";
    if (!cursor.empty()) out += R"(,"next_decision_cursor":")" + cursor + R"(")";
    return out + "}";
}

// `h` is declared before `store` because the store's initializer takes its client and clock.
struct Recap : ::testing::Test {
    HomeHarness h;
    WeeklyRecapStore store{h.client, h.clock};
    int revoked = 0;

    Recap() {
        store.onAccessRevoked() = [this] { ++revoked; };
        store.activate(h.grant(), "tok");
    }
    // The loop runs until the operation ends or waits for the transport, so a request it sends is
    // already recorded when this returns.
    void refresh(bool more, std::optional<std::string> week = std::nullopt, std::string zone = "Europe/Berlin") {
        h.start(store.refresh(more, std::move(week), std::move(zone)));
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& d : store.decisions().get()) out.push_back(d.id);
        return out;
    }
};

TEST_F(Recap, DecisionsArePagedWithinTheHeldWeek) {
    // With no recap held there is no week or cursor to continue from, so asking for more sends
    // nothing.
    refresh(true);
    EXPECT_TRUE(h.transport->requests().empty());
    refresh(false, "2025-03-03");
    EXPECT_EQ(h.transport->last().url, "https://svc.example/api/v1/home/recap?timezone=Europe/Berlin&week=2025-03-03");
    // The workspace "w" is accepted for a grant on "W": the ids match without regard to case.
    h.answer(200, recap({"a", "b"}, "c1", "2025-03-02T23:00:00.250Z", "w"));
    EXPECT_TRUE(store.hasMoreDecisions());
    EXPECT_EQ(store.recap().get()->busiestDate, std::nullopt);

    // The next page names the held week as a Berlin date, whatever week was given.
    refresh(true, "ignored");
    EXPECT_EQ(h.transport->last().url,
              "https://svc.example/api/v1/home/recap?timezone=Europe/Berlin&week=2025-03-03&after=c1&limit=100");
    // "b" comes on both pages and is listed once, at its first position.
    h.answer(200, recap({"b", "c"}, "c2"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store.recap().get()->decisions.size(), 2u);  // the held recap keeps its first page

    refresh(true);
    // This start is 250 ms earlier than the held one. It falls on the same Berlin date, but the
    // instants are compared, so the page is refused, and the list and cursor "c2" stay for another
    // try.
    h.answer(200, recap({"d"}, "", "2025-03-02T23:00:00Z"));  // another instant: another week
    EXPECT_EQ(store.error().get(), std::string(WeeklyRecapStore::weekChangedText));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    refresh(true);
    EXPECT_NE(h.transport->last().url.find("after=c2"), std::string::npos);  // the same page again
    h.answer(200, recap({"d"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(store.hasMoreDecisions());
}

TEST_F(Recap, AnotherScopeRestartsAndTheCurrentWeekTurns) {
    // Without a week the scope carries the start of the current local week in epoch seconds: 12
    // March is a Wednesday, and its Monday 00:00 in Berlin is 2025-03-09T23:00:00Z, or 1741561200.
    // A given week is used as it stands, and `now` plays no part.
    EXPECT_EQ(WeeklyRecapStore::scope(std::nullopt, "Europe/Berlin", parseRFC3339("2025-03-12T10:00:00Z")),
              "Europe/Berlin:previous-1741561200.0");
    EXPECT_EQ(WeeklyRecapStore::scope("2025-03-03", "UTC", parseRFC3339("2025-03-12T10:00:00Z")), "UTC:2025-03-03");

    refresh(false, "2025-03-03");
    refresh(false, "2025-03-03", "UTC");  // another zone while loading: emptied, a new load at once
    EXPECT_EQ(h.transport->waiting(), 2u);
    // The oldest waiting request belongs to the Berlin scope that was left, so its reply must not
    // fill the recap.
    h.answer(200, recap({"old"}));
    EXPECT_EQ(store.recap().get(), std::nullopt);
    h.answer(200, recap({"new"}));
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});

    // Without a week, a refresh in the same week keeps the recap on screen; after Monday it starts afresh.
    refresh(false);
    h.answer(200, recap({"x"}));
    refresh(false);
    EXPECT_TRUE(store.recap().get());
    h.answer(200, recap({"y"}));
    // Seven days always cross a Monday, which changes the scope. They also outlast the grant's
    // remaining 23 hours, hence the new activation before the refresh.
    h.clock.advance(std::chrono::hours(24 * 7));
    store.activate(h.grant(), "tok");  // a renewed grant, same identity
    refresh(false);
    EXPECT_EQ(store.recap().get(), std::nullopt);
    h.answer(200, recap({"z"}));
    EXPECT_EQ(ids(), std::vector<std::string>{"z"});
}

TEST_F(Recap, Failures) {
    refresh(false);
    // Nothing is held yet, so the failure gives the load text. Once a recap is held, a failed load
    // gives the refresh text and leaves the recap in place.
    h.answer(200, recap({}, "", "2025-03-03T00:00:00Z", "W", ""));  // no decision count
    EXPECT_EQ(store.error().get(), std::string(WeeklyRecapStore::loadFailedText));
    refresh(false);
    h.answer(200, recap({"a"}, "", "2025-03-03"));  // a bare day is no timestamp
    EXPECT_EQ(store.error().get(), std::string(WeeklyRecapStore::loadFailedText));
    refresh(false);
    h.answer(200, recap({"a"}));
    refresh(false);
    // A 401 with this code is an ordinary failure: the recap stays and the revocation callback is
    // not called, as the count of 1 further down confirms.
    h.answer(401, R"({"detail":{"code":"native_authorization_expired"}})");
    EXPECT_EQ(store.error().get(), std::string(WeeklyRecapStore::refreshFailedText));
    EXPECT_TRUE(store.recap().get());

    refresh(false);
    // A reply for another workspace empties the store, even though a valid recap was held.
    h.answer(200, recap({"a"}, "", "2025-03-02T23:00:00Z", "X"));
    EXPECT_EQ(store.recap().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::string(WeeklyRecapStore::workspaceChangedText));

    refresh(false);
    // A 401 without a code ends access. The next refresh then sends no request.
    h.answer(401, "{}");
    EXPECT_EQ(revoked, 1);
    refresh(false);
    EXPECT_EQ(h.transport->waiting(), 0u);
}

}  // namespace
}  // namespace orvan
