/*
 * Drives both event streams over a real account object, with a scripted backend and a scripted
 * stream transport in place of the network. A test signs in, starts a stream, runs the loop until
 * the request is out, then sends server-sent event text through the transport and runs the loop
 * again. Results are read from the recorded requests, the saved cursor, the listeners or the
 * account's phase. Nothing moves unless the loop is driven, so each step needs its own run.
 */
#include "account/streams/OrvanAccountLink.h"

#include <gtest/gtest.h>

#include "account/streams/EventStreams.h"
#include "account/streams/testdata/StreamFixture.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/account/AccountTestSupport.h"

namespace orvan {
namespace {

// The streams over a real account object, signed in against the scripted backend.
class OrvanAccountLinkTest : public testing::AccountFixture {
protected:
    void SetUp() override {
        blocking = &keychainWork;  // the account's keychain work runs as the loop is driven: nothing is in flight
        AccountFixture::SetUp();   // once the loop is idle
        link->attach(account);
    }
    void TearDown() override {
        // Both streams are stopped while the account they ask is still there; the base class takes
        // its part down afterwards.
        streams.disconnect();
        streams.stopPerson();
        AccountFixture::TearDown();
    }

    testing::BlockingWorkOnLoop keychainWork{loop};
    std::shared_ptr<testing::ScriptedStreamTransport> transport = std::make_shared<testing::ScriptedStreamTransport>();
    std::shared_ptr<OrvanAccountLink> link = std::make_shared<OrvanAccountLink>();
    testing::FakeEventNeighbours eventNeighbours;
    testing::FakePersonNeighbours personNeighbours;
    // Declared last because it is built from the link, the neighbours and the transport above, and
    // so it is also destroyed before them.
    EventStreams streams{link, eventNeighbours.all(), personNeighbours.all(),
                         StreamSetup{transport, clock, [] { return 1.0; }, *defaults, loop}};
};

TEST_F(OrvanAccountLinkTest, NobodySignedInNoStreams) {
    run(account->restore());
    streams.connect();
    streams.startPerson();
    loop.runUntilIdle();
    EXPECT_FALSE(streams.events().connected());
    EXPECT_FALSE(streams.person().running());
    // Without a session the streams must not even attempt a connection, so no request at all may
    // be recorded.
    EXPECT_TRUE(transport->requests.empty());
}

TEST_F(OrvanAccountLinkTest, TheAccountEventStreamOpensUnderTheHeldDeviceToken) {
    signedInAs("https://id.example", "u1", "token-1", "Dev-7");
    streams.connect();
    loop.runUntilIdle();

    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].url, "https://api.example.com/api/v1/events");
    EXPECT_EQ(transport->requests[0].headers.value("Authorization"), "Bearer token-1");
    EXPECT_EQ(transport->requests[0].headers.value("X-Orvan-Device"), "Dev-7");
    transport->last().send("id: 3\nevent: canvas.updated\ndata: {}\n\n");
    loop.runUntilIdle();
    // The key joins the issuer and the subject with a bar, so each account keeps its own place in
    // the stream. The value is the id of the event just sent.
    EXPECT_EQ(defaults->integer("orvan.events.cursor.v1.https://id.example|u1"), 3);
}

TEST_F(OrvanAccountLinkTest, AResyncSnapshotMovesTheAccountsCursorAndTellsTheListeners) {
    signedInAs("https://id.example", "u1", "token-1", "Dev-7");
    std::vector<std::string> heard;
    streams.events().addListener(UUID::random(),
                                 [&heard](std::int64_t, const std::string& kind, const std::string& data) {
                                     heard.push_back(kind + " " + data);
                                 });
    streams.connect();
    loop.runUntilIdle();
    ASSERT_EQ(transport->requests.size(), 1u);
    transport->last().send("id: 3\nevent: canvas.updated\ndata: {}\n\n");
    // The snapshot has no id of its own: the saved cursor goes from 3 to 42 through its "head"
    // member.
    transport->last().send("event: snapshot\ndata: {\"resync\":true,\"head\":42}\n\n");
    loop.runUntilIdle();
    EXPECT_EQ(defaults->integer("orvan.events.cursor.v1.https://id.example|u1"), 42);
    ASSERT_FALSE(heard.empty());
    // Only the last entry is checked, since the canvas event before it is forwarded to the
    // listener too.
    EXPECT_EQ(heard.back(), "resync_required {}");
}

TEST_F(OrvanAccountLinkTest, ThisMachineRemovedOnThePersonStreamEndsTheSession) {
    signedInAs("https://id.example", "u1", "token-1", "Dev-7");
    // Queued before the person stream starts, because that stream first needs a platform token.
    // The token in this reply is the one expected in the Authorization header below.
    backend.transport->reply(
        200, R"({"access_token":"platform-1","token_type":"Bearer",)"
             R"("expires_at":"2100-01-01T00:00:00Z","client_id":"c","issuer":"https://id.example","subject":"u1"})");
    streams.startPerson();
    loop.runUntilIdle();

    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].url, "https://platform.example/u1/v1/me/events");
    EXPECT_EQ(transport->requests[0].headers.value("Authorization"), "Bearer platform-1");

    // The id is in lower case while the session holds "Dev-7", so this also checks that device ids
    // match without regard to case.
    transport->last().send("event: device.removed\ndata: {\"device_id\":\"dev-7\"}\n\n");
    loop.advance(std::chrono::seconds(10));  // everything the end does runs on the loop, on its clock
    ASSERT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::thisMacRemoved);
}

}  // namespace
}  // namespace orvan
