#include "account/streams/OrvanEvents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/streams/testdata/StreamFixture.h"
#include "base/Json.h"
#include "core/service/StreamTransport.h"
#include "os/http/HTTP.h"
#include "tests/support/LoopbackServer.h"

namespace orvan {
namespace {

using testing::sessionOf;
using Strings = std::vector<std::string>;

class OrvanEventsTest : public testing::StreamFixture {
protected:
    OrvanEventsTest() {
        events.addListener(UUID::random(),
                           [this](std::int64_t cursor, const std::string& kind, const std::string& data) {
                               const auto now = saved(key);
                               neighbours.log.push_back("listener " + std::to_string(cursor) + " " + kind + " " + data +
                                                        " (saved " + (now ? std::to_string(*now) : "none") + ")");
                           });
        events.setOnLibraryChanged([this] { neighbours.log.push_back("library changed"); });
    }
    ~OrvanEventsTest() override {
        events.disconnect();
        loop.runUntilIdle();
    }

    void connect() {
        events.connect();
        loop.runUntilIdle();
    }

    const std::string key = "orvan.events.cursor.v1.";
    testing::FakeEventNeighbours neighbours;
    OrvanEvents events{account, neighbours.all(), setup()};
};

TEST_F(OrvanEventsTest, ConnectsOnceUnderTheDeviceTokenFromTheSavedCursor) {
    defaults->set(key + "https://id.test|u1", std::int64_t{41});
    connect();
    events.connect();
    loop.runUntilIdle();

    ASSERT_EQ(transport->requests.size(), 1u);
    const HTTPRequest& request = transport->requests[0];
    EXPECT_EQ(request.url, "https://backend.test/api/v1/events");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer device-token");
    EXPECT_EQ(request.headers.value("X-Orvan-Device"), "Dev-1");
    EXPECT_EQ(request.headers.value("Last-Event-ID"), "41");
    EXPECT_EQ(request.headers.value("Accept"), "text/event-stream");
    EXPECT_TRUE(events.connected());
}

TEST_F(OrvanEventsTest, DoesNotConnectWithoutSessionAndIgnoresAnUnreadableCursor) {
    account->signedIn.reset();
    connect();
    EXPECT_FALSE(events.connected());
    EXPECT_EQ(events.cursorKey(), std::nullopt);
    EXPECT_TRUE(transport->requests.empty());
    // A "|" inside the subject cannot make two accounts share a key.
    account->signedIn = sessionOf("u|1");
    EXPECT_EQ(events.cursorKey(), "orvan.events.cursor.v1.https://id.test|u%7C1");

    account->signedIn = sessionOf("u1", std::nullopt);
    for (DefaultsValue unreadable : {DefaultsValue(3.5), DefaultsValue(std::string("12"))}) {
        defaults->set(key + "https://id.test|u1", unreadable);
        connect();
        ASSERT_FALSE(transport->requests.empty());
        EXPECT_FALSE(transport->requests.back().headers.contains("Last-Event-ID"));
        EXPECT_FALSE(transport->requests.back().headers.contains("X-Orvan-Device"));
        events.disconnect();
    }
}

TEST_F(OrvanEventsTest, SavesEachIdBeforeHandingTheEventOn) {
    connect();
    struct Case {
        std::string frame;
        Strings log;
        std::optional<std::int64_t> cursorAfter;
    };
    const Case cases[] = {
        // The frame's name and id stand in for a payload without "kind" and "cursor".
        {"id: 5\nevent: canvas.updated\ndata: {\"data\":{\"a\":\"\xc3\xa9\"}}\n\n",
         {"listener 5 canvas.updated {\"a\":\"\xc3\xa9\"} (saved 5)"},
         5},
        // The payload's kind and cursor win; "data" that is not an object reads as {}.
        {"id: 6\nevent: message\ndata: {\"kind\":\"node.created\",\"cursor\":99,\"data\":[1]}\n\n",
         {"listener 99 node.created {} (saved 6)"},
         6},
        // Without an id: handed on with cursor 0, the saved cursor stays.
        {"event: answer.delta\ndata: {}\n\n", {"listener 0 answer.delta {} (saved 6)"}, 6},
        // A payload that is no JSON object is dropped; its id is saved all the same.
        {"id: 7\nevent: canvas.updated\ndata: [1,2]\n\n", {}, 7},
        {"id: 8\nevent: canvas.updated\ndata: {\"kind\":\n\n", {}, 8},
        // So is one nested deeper than the reader takes (150,000 arrays, which copying or writing would follow
        // level by level down the stack); the stream goes on.
        {"id: 9\nevent: canvas.updated\ndata: {\"data\":{\"a\":" + std::string(150000, '[') + std::string(150000, ']') +
             "}}\n\n",
         {},
         9},
        // A kind outside the forwarded ones reaches no listener.
        {"id: 10\nevent: chat_overlay.changed\ndata: {}\n\n", {"library refresh"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.substr(0, 60));
        neighbours.log.clear();
        send(c.frame);
        EXPECT_EQ(neighbours.log, c.log);
        EXPECT_EQ(saved(key), c.cursorAfter);
    }
}

TEST_F(OrvanEventsTest, EventKindsReloadTheirStores) {
    connect();
    struct Case {
        std::string payload;
        bool recentlyDeletedShown;
        Strings log;
    };
    const Case cases[] = {
        {R"({"kind":"job.changed","data":{"job":{"kind":"local_run","device_id":"DEV-1"}}})",
         false,
         {"listener 0 job.changed {\"job\":{\"device_id\":\"DEV-1\",\"kind\":\"local_run\"}} (saved none)",
          "activity {\"job\":{\"device_id\":\"DEV-1\",\"kind\":\"local_run\"}}", "claim folder work"}},
        {R"({"kind":"job.changed","data":{"job":{"kind":"local_run","device_id":"dev-2"}}})",
         false,
         {"listener 0 job.changed {\"job\":{\"device_id\":\"dev-2\",\"kind\":\"local_run\"}} (saved none)",
          "activity {\"job\":{\"device_id\":\"dev-2\",\"kind\":\"local_run\"}}"}},
        {R"({"kind":"library.item_changed","data":{"kind":"canvas"}})",
         true,
         {"library changed", "library refresh", "reload deleted"}},
        {R"({"kind":"library.item_removed","data":{"kind":"chat"}})", false, {"library refresh"}},
        {R"({"kind":"settings.changed"})", false, {"settings"}},
        {R"({"kind":"actions.changed","data":{"places":["meetings"]}})",
         false,
         {"actions", "post orvan.meetingActionsChanged"}},
        {R"({"kind":"actions.changed","data":{"places":["meetings"],"platform":"macos"}})",
         false,
         {"actions", "action library", "post orvan.meetingActionsChanged"}},
        {R"({"kind":"actions.changed","data":{"places":["mac",1]}})", false, {"actions", "action library"}},
        {R"({"kind":"lifecycle.updated"})", false, {"listener 0 lifecycle.updated {} (saved none)", "library changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        neighbours.log.clear();
        neighbours.recentlyDeletedShown = c.recentlyDeletedShown;
        send("data: " + c.payload + "\n\n");
        EXPECT_EQ(neighbours.log, c.log);
    }
}

TEST_F(OrvanEventsTest, LocalRunWithoutDeviceOnEitherSideIsThisMachines) {
    account->signedIn = sessionOf("u1", std::nullopt);
    connect();
    send("data: {\"kind\":\"job.changed\",\"data\":{\"job\":{\"kind\":\"local_run\"}}}\n\n");
    EXPECT_EQ(neighbours.log.back(), "claim folder work");
}

TEST_F(OrvanEventsTest, RevokedSessionEventIsForwardedThenVerified) {
    connect();
    send("id: 3\nevent: session.revoked\ndata: {}\n\n");
    EXPECT_EQ(neighbours.log, Strings{"listener 3 session.revoked {} (saved 3)"});
    EXPECT_EQ(account->verified, std::vector{PlatformTokenBroker::EndReason::revoked});
    EXPECT_TRUE(events.connected());
}

TEST_F(OrvanEventsTest, ResyncSnapshotMovesTheCursorToItsHead) {
    connect();
    send("event: snapshot\ndata: {\"resync\":true}\n\n");
    send("event: snapshot\ndata: {\"resync\":false,\"head\":12}\n\n");
    send("event: snapshot\ndata: not json\n\n");
    EXPECT_TRUE(neighbours.log.empty());
    EXPECT_EQ(saved(key), std::nullopt);

    send("event: snapshot\ndata: {\"resync\":true,\"head\":12}\n\n");
    EXPECT_EQ(neighbours.log, (Strings{"listener 12 resync_required {} (saved 12)", "library changed"}));
}

TEST_F(OrvanEventsTest, ReconnectsAfterADroppedStreamFromTheLastId) {
    connect();
    send("id: 4\nevent: canvas.updated\ndata: {}\n\n");
    transport->last().close();
    loop.runUntilIdle();
    EXPECT_EQ(transport->requests.size(), 1u);

    loop.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[1].headers.value("Last-Event-ID"), "4");
    EXPECT_TRUE(events.connected());
}

TEST_F(OrvanEventsTest, TerminalEndsClearTheStreamAndOnlyARevokedSessionIsVerified) {
    struct Case {
        int status;
        std::string body;
        std::size_t verified;
    };
    const Case cases[] = {
        {401, R"({"error":{"code":"session_revoked"}})", 1},
        {403, R"({"error":{"code":"forbidden","retryable":false}})", 0},
        {404, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        account->verified.clear();
        transport->answer(c.status, c.body);
        connect();
        EXPECT_EQ(account->verified.size(), c.verified);
        EXPECT_FALSE(events.connected());
    }
    // A new connect starts a new stream.
    const std::size_t before = transport->requests.size();
    connect();
    EXPECT_EQ(transport->requests.size(), before + 1);
}

TEST_F(OrvanEventsTest, WithoutDeviceTokenTheStreamEndsUnopened) {
    account->token.reset();
    connect();
    EXPECT_TRUE(transport->requests.empty());
    EXPECT_FALSE(events.connected());
}

TEST_F(OrvanEventsTest, AnotherAccountsStreamNeverWritesTheNewAccountsCursor) {
    connect();
    const auto first = transport->connections.back();
    send("id: 10\nevent: canvas.updated\ndata: {}\n\n");

    // Sign-out: the stream ends; a late event of the old stream goes nowhere.
    events.disconnect();
    account->signedIn = sessionOf("u2");
    loop.runUntilIdle();
    EXPECT_TRUE(first->terminated());
    neighbours.log.clear();

    connect();
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_FALSE(transport->requests[1].headers.contains("Last-Event-ID"));
    send("id: 2\nevent: canvas.updated\ndata: {}\n\n");
    EXPECT_EQ(saved(key, "u1"), 10);
    EXPECT_EQ(saved(key, "u2"), 2);

    // The account changes under a running stream: it does not reconnect with the other account's token.
    account->signedIn = sessionOf("u3");
    transport->last().close();
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(transport->requests.size(), 2u);
    EXPECT_FALSE(events.connected());
    EXPECT_EQ(saved(key, "u3"), std::nullopt);
}

TEST_F(OrvanEventsTest, ListenersAreCalledInOrderAndCanBeRemoved) {
    const UUID second = UUID::random();
    events.addListener(second, [this](std::int64_t, const std::string& kind, const std::string&) {
        neighbours.log.push_back("second " + kind);
    });
    connect();
    send("event: canvas.created\ndata: {}\n\n");
    events.removeListener(second);
    send("event: node.updated\ndata: {}\n\n");
    EXPECT_EQ(neighbours.log, (Strings{"listener 0 canvas.created {} (saved none)", "second canvas.created",
                                       "library changed", "listener 0 node.updated {} (saved none)"}));
}

// ---- against a real server ----

TEST(OrvanEventsLiveTest, FollowsTheBackendsStreamOverHTTP) {
    testing::LoopbackServer server;
    server.routeStream("GET", "/api/v1/events", 200, {{"Content-Type", "text/event-stream"}});
    server.start();
    HTTPSession session;
    RunLoop loop;
    auto defaults = UserDefaults::inMemory();
    defaults->set("orvan.events.cursor.v1.https://id.test|u1", std::int64_t{7});

    struct Account final : StreamAccount {
        explicit Account(std::string base) : base(std::move(base)) {}
        std::optional<CachedSession> session() const override { return sessionOf("u1"); }
        URL backendAddress() const override { return *URL::parse(base); }
        Task<std::optional<std::string>> deviceToken() override { co_return "live-token"; }
        std::shared_ptr<PlatformTokenProvider> platformTokens() override { return nullptr; }
        std::shared_ptr<JobManager> jobs() override { return nullptr; }
        Task<void> verifySession(PlatformTokenBroker::EndReason) override { co_return; }
        Task<void> deviceRemoved(std::string) override { co_return; }
        std::string base;
    };
    testing::FakeEventNeighbours neighbours;
    OrvanEvents events(std::make_shared<Account>(server.baseURL()), neighbours.all(),
                       StreamSetup{std::make_shared<URLSessionStreamTransport>(session), loop.clock(),
                                   [] { return 1.0; }, *defaults, loop});
    Strings seen;
    events.addListener(UUID::random(), [&seen](std::int64_t cursor, const std::string& kind, const std::string& data) {
        seen.push_back(std::to_string(cursor) + " " + kind + " " + data);
    });
    events.connect();
    loop.runUntilIdle();  // the request goes out

    std::shared_ptr<testing::ChunkWriter> stream = server.waitForStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->request().header("Last-Event-ID"), "7");
    EXPECT_EQ(stream->request().header("Authorization"), "Bearer live-token");
    EXPECT_EQ(stream->request().header("X-Orvan-Device"), "Dev-1");
    stream->write("id: 8\nevent: canvas.updated\ndata: {\"data\":{\"n\":1}}\n\n");
    loop.driveWhile([&seen] { return seen.empty(); });
    EXPECT_EQ(seen, Strings{"8 canvas.updated {\"n\":1}"});
    EXPECT_EQ(defaults->integer("orvan.events.cursor.v1.https://id.test|u1"), 8);

    events.disconnect();
    EXPECT_TRUE(stream->waitUntilDisconnected());
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
