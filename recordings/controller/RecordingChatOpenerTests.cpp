/*
 * Checks RecordingChatOpener from the request it sends to the notice it leaves: a success returns
 * the chat's id and says nothing, a failure returns none and adds one notice. Notices are
 * collected in a list by the callback, and its last entry is compared with the opener's own
 * constants.
 */
#include "recordings/controller/RecordingChatOpener.h"

#include <gtest/gtest.h>

#include "os/http/HTTP.h"
#include "recordings/controller/testdata/ServiceAccessTesting.h"

namespace orvan {
namespace {

using nlohmann::json;

class RecordingChatOpenerTests : public testing::ServiceAccessTest {
protected:
    // The returned object is constructed directly in the caller's variable, so the opener need not
    // be movable. The callback captures the fixture and not the local `a`, which is gone by the
    // time a notice arrives.
    RecordingChatOpener opener(std::string base = "https://backend.test/") {
        ServiceAccess a = access();
        a.backendBase = std::move(base);
        return RecordingChatOpener(
            a, [this](std::string text) { notices.push_back(std::move(text)); }, loop);
    }
    // Starts with one entry, so a success can be shown to neither add a notice nor clear the old
    // one.
    std::vector<std::string> notices{"earlier notice"};
    const UUID recording = *UUID::parse("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
};

TEST_F(RecordingChatOpenerTests, TheChatIsAskedForOnceForEachRecordingAndItsIdReturned) {
    RecordingChatOpener chats = opener();
    replyJSON(200, {{"session_id", "chat-42"}, {"model", "m"}});
    EXPECT_EQ(run(chats.chatAbout(recording)), "chat-42");
    const HTTPRequest sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://backend.test/api/v1/recordings/6f1c0b2a-3d4e-4f50-8a6b-7c8d9e0f1a2b/chat");
    // The key depends on the recording's id alone, so asking again for the same recording repeats
    // it. The id is in lower case here and in the path.
    EXPECT_EQ(sent.headers.value("Idempotency-Key"), "orvan:recording-chat:6f1c0b2a-3d4e-4f50-8a6b-7c8d9e0f1a2b");
    // Model and title are sent as explicit nulls, not left out.
    EXPECT_EQ(bodyOf(sent), json({{"model", nullptr}, {"title", nullptr}}));
    EXPECT_EQ(notices, std::vector<std::string>{"earlier notice"});  // a success leaves the notice alone
}

TEST_F(RecordingChatOpenerTests, EveryFailureBecomesANotice) {
    struct Case {
        std::function<void(testing::FakeHTTPTransport&)> answer;
        const char* notice;
    };
    // Two refusal codes have notices of their own. The rest share kNotOpened, including the 200
    // whose body lacks the session_id.
    const Case cases[] = {
        {[](auto& t) { t.reply(409, R"({"error":{"code":"chat_attach_unavailable"}})"); },
         RecordingChatOpener::kNothingTranscribed},
        {[](auto& t) { t.reply(422, R"({"error":{"code":"transcript_too_long"}})"); }, RecordingChatOpener::kTooLong},
        {[](auto& t) { t.reply(500, ""); }, RecordingChatOpener::kNotOpened},
        {[](auto& t) { t.reply(200, R"({"model":"m"})"); }, RecordingChatOpener::kNotOpened},
        {[](auto& t) { t.fail(HTTPError(HTTPError::Kind::network, "gone")); }, RecordingChatOpener::kNotOpened},
    };
    // One opener serves all the cases, so a failed call must not keep the next one from being
    // sent.
    RecordingChatOpener chats = opener();
    for (const Case& c : cases) {
        c.answer(*transport);
        EXPECT_EQ(run(chats.chatAbout(recording)), std::nullopt);
        EXPECT_EQ(notices.back(), c.notice);
    }
    // The backend refuses an address that is not secure before anything is sent; without a token nothing is
    // asked either.
    const std::size_t before = transport->requestCount();
    // Plain http to a host that is not loopback. The token is still there, so the notice is about
    // the connection and not about the account.
    RecordingChatOpener insecure = opener("http://backend.test/");
    EXPECT_EQ(run(insecure.chatAbout(recording)), std::nullopt);
    EXPECT_EQ(notices.back(), RecordingChatOpener::kNotOpened);
    // The opener already exists, so this also shows that the token is asked for at each call and
    // not kept from construction.
    token.reset();
    EXPECT_EQ(run(chats.chatAbout(recording)), std::nullopt);
    EXPECT_EQ(notices.back(), RecordingChatOpener::kConnect);
    EXPECT_EQ(transport->requestCount(), before);
}

}  // namespace
}  // namespace orvan
