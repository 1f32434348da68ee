/*
 * Drives the decisions store through a harness whose transport holds each request until the test
 * answers or fails it, so state can be checked between request and reply. The cases cover paging,
 * the error texts, filter changes during a load, and the loss of access. Page bodies are built as
 * JSON text and so pass through the real decoding.
 */
#include <gtest/gtest.h>

#include "recordings/home/DecisionsFeedStore.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;

// Passing an empty extra drops meeting_title, which makes the whole page fail to load.
std::string decision(const std::string& id, const std::string& extra = R"(,"meeting_title":"Weekly")") {
    return R"({"id":")" + id +
           R"(","text":"Ship it","recording_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","meeting_date":"2025-03-03T09:00:00Z",
              "created_at":"2025-03-03T09:30:00.125+01:00")" +
           extra + "}";
}

// An empty cursor leaves next_cursor out, which is how a last page is made.
std::string decisionsPage(const std::vector<std::string>& decisions, const std::string& cursor = {},
                          const std::string& workspace = "W") {
    std::string out = R"({"workspace_id":")" + workspace + R"(","decisions":[)";
    for (std::size_t i = 0; i < decisions.size(); ++i) out += (i ? "," : "") + decisions[i];
    out += "]";
    if (!cursor.empty()) out += R"(,"next_cursor":")" + cursor + R"(")";
    return out + "}";
}

struct Decisions : ::testing::Test {
    HomeHarness h;
    // The store's own zone differs from the UTC that refresh() passes below, so a request's URL
    // shows which of the two was used.
    DecisionsFeedStore store{h.client, h.clock, [] { return std::string("Europe/Berlin"); }};
    int revoked = 0;

    Decisions() {
        store.onAccessRevoked() = [this] { ++revoked; };
        store.activate(h.grant(), "tok");
    }
    void refresh(bool more) { h.start(store.refresh(more, "UTC")); }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& d : store.decisions().get()) out.push_back(d.id);
        return out;
    }
};

TEST_F(Decisions, PagesAppendNewIdsOnly) {
    // No cursor is held before the first page, so asking for more sends nothing.
    refresh(true);
    EXPECT_TRUE(h.transport->requests().empty());
    refresh(false);
    EXPECT_EQ(h.transport->last().url, "https://svc.example/api/v1/home/decisions?timezone=UTC&this_week=false");
    // The lower-case w is accepted just as the W of the other pages is, so the workspace match
    // does not depend on case.
    h.answer(200, decisionsPage({decision("a"), decision("b")}, "c1", "w"));
    EXPECT_TRUE(store.hasMore());
    EXPECT_TRUE(store.loaded().get());
    EXPECT_EQ(store.decisions().get()[0].proposedBy, std::nullopt);
    EXPECT_EQ(store.decisions().get()[0].sourceStartSeconds, std::nullopt);

    refresh(true);
    EXPECT_EQ(h.transport->last().url,
              "https://svc.example/api/v1/home/decisions?timezone=UTC&this_week=false&after=c1");
    h.answer(200, decisionsPage({decision("b"), decision("c"), decision("c")}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "c"}));  // repeats within a new page stay
    EXPECT_FALSE(store.hasMore());
    refresh(true);
    EXPECT_EQ(h.transport->requests().size(), 2u);
}

TEST_F(Decisions, FailureTextsFollowWhatIsShown) {
    refresh(false);
    h.answer(200, decisionsPage({decision("a", "")}));  // no meeting title: the page fails
    EXPECT_EQ(store.error().get(), std::string(DecisionsFeedStore::loadFailedText));
    refresh(false);
    h.answer(200, decisionsPage({decision("a")}, "c1"));
    refresh(true);
    // A cancelled request counts as an ordinary failure: the list and cursor stay, and the text is
    // the refresh one because a page has loaded before.
    h.fail(CancellationError());
    EXPECT_EQ(store.error().get(), std::string(DecisionsFeedStore::refreshFailedText));
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});
    EXPECT_TRUE(store.hasMore());  // the same next page can be asked for again

    refresh(false);
    // A page from another workspace empties the feed but does not count as revoked access, so the
    // callback stays silent.
    h.answer(200, decisionsPage({decision("a")}, "c", "X"));
    EXPECT_TRUE(store.decisions().get().empty());
    EXPECT_FALSE(store.loaded().get());
    EXPECT_FALSE(store.hasMore());
    EXPECT_EQ(store.error().get(), std::string(DecisionsFeedStore::workspaceChangedText));
    EXPECT_EQ(revoked, 0);
    // The mismatch also reset loaded, so this failure gets the first-load text although pages had
    // loaded earlier.
    refresh(false);
    h.answer(500, "{}");
    EXPECT_EQ(store.error().get(), std::string(DecisionsFeedStore::loadFailedText));
}

TEST_F(Decisions, AFilterChangeRestartsTheFeed) {
    refresh(false);
    h.start(store.filter(true));
    EXPECT_TRUE(store.loading().get());
    // The filter change does not withdraw the first request, so both wait; the answers below reach
    // them oldest first.
    ASSERT_EQ(h.transport->waiting(), 2u);
    EXPECT_EQ(h.transport->last().url,
              "https://svc.example/api/v1/home/decisions?timezone=Europe/Berlin&this_week=true");
    h.answer(200, decisionsPage({decision("old")}));  // the earlier page: dropped
    EXPECT_TRUE(store.decisions().get().empty());
    EXPECT_TRUE(store.loading().get());
    h.answer(200, decisionsPage({decision("new")}));
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});

    h.start(store.filter(true));  // unchanged: reloads without emptying first
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});
    h.answer(200, decisionsPage({decision("newer")}));
    EXPECT_EQ(ids(), std::vector<std::string>{"newer"});

    // Clearing during a load must keep the late answer out and put the filter, true until here,
    // back to false.
    refresh(false);
    store.clear();
    h.answer(200, decisionsPage({decision("x")}));
    EXPECT_FALSE(store.loading().get());
    EXPECT_TRUE(store.decisions().get().empty());
    EXPECT_FALSE(store.thisWeek().get());
}

TEST_F(Decisions, RevocationAndTheAccessWindow) {
    // The filter is switched on first so that its return to false after the 401 can be seen.
    h.start(store.filter(true));
    h.answer(401, "{}");
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(store.thisWeek().get());

    // With access closed, refresh() clears the store instead of sending a request.
    AccessGrant closed = h.grant();
    closed.iosAccess = false;
    store.activate(closed, "tok");
    refresh(false);
    EXPECT_EQ(h.transport->waiting(), 0u);
    store.activate(h.grant(), "tok");  // cleared: activation stores again
    refresh(false);
    EXPECT_EQ(h.transport->waiting(), 1u);
    h.answer(200, decisionsPage({}));
}

}  // namespace
}  // namespace orvan
