/*
 * Runs both chat calls against a fake transport and checks the requests sent, the records decoded
 * and the errors raised. Each test queues a reply, drives the call to its end with runTask, then
 * looks at the result or at what the transport recorded.
 */
#include "core/service/RecordingChat.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;
using RecordingChat = OrvanBackend::RecordingChat;

// GoogleTest builds a new fixture for each test, so request counts start afresh. The transport
// must stay declared before the backend, whose initializer uses it.
struct RecordingChatTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend{"https://api.example.com", transport};

    nlohmann::json sentBody() const { return parseJson(transport->lastRequest().body); }
};

TEST_F(RecordingChatTest, NewChatRequest) {
    // One reply for each of the two calls below.
    transport->reply(200, R"({"session_id":"s1"})");
    transport->reply(200, R"({"session_id":"s1"})");
    const std::string key = "orvan:recording-chat:3f2a6c1e-0b7d-4d8e-9f10-2a3b4c5d6e7f";

    // Neither model nor title: both keys are sent as null, never left out.
    runTask(backend.chatAboutRecording("rec 1", std::nullopt, std::nullopt, key, "dev-token"));
    auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "POST");
    // The space in "rec 1" has to arrive as %20, which shows that the id passes through
    // pathSegment.
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/recordings/rec%201/chat");
    // Comparing the raw text also pins the compact form, which a comparison of parsed JSON would
    // let change.
    EXPECT_EQ(toString(request.body), R"({"model":null,"title":null})");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer dev-token");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), key);
    EXPECT_EQ(request.timeoutSeconds, 15);
    EXPECT_TRUE(request.url.find('?') == std::string::npos);

    // With both values, and the same key again: the client never makes a key of its own.
    runTask(backend.chatAboutRecording("rec 1", "m-large", "Weekly sync", key, "dev-token"));
    request = transport->lastRequest();
    EXPECT_EQ(toString(request.body), R"({"model":"m-large","title":"Weekly sync"})");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), key);
    // Two calls, two requests: nothing was sent twice.
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(RecordingChatTest, ReattachRequest) {
    transport->reply(200, R"({"session_id":"sess-9","unchanged":true})");
    const auto chat = runTask(backend.reattachRecordingChat("rec-1", "sess-9", "k-2", "dev-token"));
    const auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/recordings/rec-1/chat/sess-9/attach");
    EXPECT_EQ(toString(request.body), "{}");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "k-2");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer dev-token");
    EXPECT_EQ(chat.sessionID, "sess-9");
    // An optional compared with true is equal only when it is set and true, so a dropped field
    // fails here as well.
    EXPECT_EQ(chat.unchanged, true);
}

TEST_F(RecordingChatTest, DecodesReplies) {
    transport->reply(200, R"({"session_id":"s1"})");
    // With session_id alone, the other four fields must stay unset rather than take defaults such
    // as false.
    EXPECT_EQ(runTask(backend.chatAboutRecording("r", std::nullopt, std::nullopt, "k", "t")),
              (RecordingChat{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "s1"}));

    // One reply covers several rules: false stays distinct from absent, null reads as unset, the
    // unknown key "extra" is ignored, and the integer 300 is accepted for a double.
    transport->reply(200, R"({"session_id":"s2","model":"m","automatic":false,"unchanged":null,"extra":1,
        "attached":{"passages":12,"through_seconds":300,"complete":false,"context_revision":4,"chars":9000}})");
    const auto full = runTask(backend.chatAboutRecording("r", std::nullopt, std::nullopt, "k", "t"));
    EXPECT_EQ(full,
              (RecordingChat{"m", false, RecordingChat::Attached{12, 300.0, false, 4, 9000}, std::nullopt, "s2"}));

    transport->reply(200, R"({"session_id":"s3","attached":{"passages":1,"through_seconds":12.5,"complete":true}})");
    const auto partial = runTask(backend.chatAboutRecording("r", std::nullopt, std::nullopt, "k", "t"));
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(partial.attached);
    EXPECT_EQ(partial.attached->throughSeconds, 12.5);
    EXPECT_FALSE(partial.attached->contextRevision);
    EXPECT_FALSE(partial.attached->chars);

    // Writing and reading back keeps every field.
    nlohmann::json written = full;
    // The unset "unchanged" field takes part too, so the round trip covers an absent value as well
    // as the nested object.
    EXPECT_EQ(jsonDecode<RecordingChat>(written), full);
}

TEST_F(RecordingChatTest, BadRepliesAndRefusals) {
    // Each body breaks one rule: a required key is missing, a value has the wrong type, or the
    // text is not JSON. The number 7 is not turned into a string, and 1.5 passages is refused
    // rather than cut to 1.
    const char* bad[] = {
        R"({"model":"m"})",
        R"({"session_id":7})",
        R"({"session_id":"s","attached":{"through_seconds":1,"complete":true}})",
        R"({"session_id":"s","attached":{"passages":1,"complete":true}})",
        R"({"session_id":"s","attached":{"passages":1,"through_seconds":1}})",
        R"({"session_id":"s","attached":{"passages":1.5,"through_seconds":1,"complete":true}})",
        R"({"session_id":"s","automatic":"yes"})",
        "<html></html>",
    };
    for (const char* body : bad) {
        // The status is a success, so the failure can come only from decoding; the error still
        // carries 201.
        transport->reply(201, body);
        EXPECT_EQ(apiErrorOf([&] { runTask(backend.reattachRecordingChat("r", "s", "k", "t")); }),
                  OrvanAPIError(201, "invalid_response", false))
            << body;
    }

    // For a refusal, the code, the retryable flag and the request id come from the reply's error
    // object, the status from the response.
    transport->reply(413, R"({"error":{"code":"transcript_too_long","retryable":false,"request_id":"rq1"}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.chatAboutRecording("r", std::nullopt, std::nullopt, "k", "t")); }),
              OrvanAPIError(413, "transcript_too_long", false, "rq1"));
    // Eight bad bodies and one refusal make nine requests, so no failure led to a second attempt.
    EXPECT_EQ(transport->requestCount(), std::size(bad) + 1);
}

}  // namespace
}  // namespace orvan
