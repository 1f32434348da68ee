// The real orvan-worker against a platform on loopback: a direct answer from dispatch to delivery.

#include <atomic>

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "tests/support/LoopbackServer.h"
#include "worker/errors.h"
#include "worker/journal.h"
#include "worker/peer_harness.h"
#include "worker/platform_client.h"
#include "worker/temp_folder.h"

namespace orvan::worker {
namespace {

using orvan::testing::LoopbackRequest;
using orvan::testing::LoopbackResponse;
using orvan::testing::LoopbackServer;

const Bytes kKey(32, 7);

std::string frame(int id, const char* kind, const Value& data) {
    Value body = Value::object();
    body["id"] = std::to_string(id);
    body["kind"] = kind;
    body["data"] = data;
    return "id: " + std::to_string(id) + "\nevent: " + kind + "\ndata: " + body.dump() + "\n\n";
}

// The session is revoked once on the event stream: the worker asks the app for a fresh access with a second
// dispatch packet for the same step, then streams the answer, delivers it once and journals the delivery.
TEST(WorkerWithPlatform, ADirectAnswerIsStreamedDeliveredOnceAndJournaled) {
    LoopbackServer server;
    server.start();
    server.route("GET", "/v1/models", 200, R"([{"id":"m","kind":"chat","callable":true,"max_output_tokens":100}])");
    server.route("POST", "/v1/ai/operations", 201, R"({"id":"op-1"})");
    std::atomic<int> revoked{1};
    server.route("GET", "/v1/ai/operations/op-1/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        if (revoked-- > 0) {
            response.status = 401;
            response.body = R"({"error":{"code":"session_revoked"}})";
            return;
        }
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.body = "event: snapshot\ndata: " +
                        Value::parse(R"({"operation":{"execution":"succeeded","usage":{"input_tokens":4}}})").dump() +
                        "\n\n" + frame(1, "delta", Value::parse(R"({"text":"Hello, "})")) +
                        frame(2, "delta", Value::parse(R"({"text":"folder"})")) + "event: caught_up\ndata: {}\n\n";
    });

    TempFolder temp;
    const std::string journal = temp / "journal.db";
    Value start = Value::object();
    start["journal_path"] = journal;
    start["journal_key"] = base64Encode(kKey);
    start["account_id"] = "acct";
    start["platform_url"] = server.baseURL();
    start["work"] = Value::parse(R"({"job_id":"job","attempt":1,"plan":{"protocol":1,"kind":"turn","provider":"p",
        "model":"m","request":{"messages":[{"role":"user","content":"Hi"}],"max_tokens":50}}})");

    WorkerPeer peer;
    peer.send(start);
    std::vector<Value> results;
    int dispatches = 0;
    while (auto packet = peer.read()) {
        const std::string type = (*packet)["type"];
        if (type == "dispatch") {
            Value reply = Value::parse(R"({"type":"tallwick_access","access":{"run_id":"run-1"}})");
            reply["access"]["access_token"] = "token-" + std::to_string(++dispatches);
            peer.send(reply);
        } else if (type == "result") {
            results.push_back(*packet);
            peer.send(Value::parse(R"({"type":"ack"})"));
        } else {
            EXPECT_NE(type, "error") << packet->dump();
        }
    }
    EXPECT_EQ(peer.wait(), 0);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["result"]["text"], "Hello, folder");
    EXPECT_EQ(dispatches, 2);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer token-2");
    EXPECT_EQ(Value::parse(requests[1].body)["max_output_tokens"], 50);

    Journal j(journal, kKey, "acct");
    const auto entry = j.get("job:1");
    EXPECT_EQ(entry.state, "completed");
    EXPECT_EQ(entry.payload["result"]["text"], "Hello, folder");
    EXPECT_EQ(j.delivery_status().pending, 0);
}

TEST(WorkerWithPlatform, RequestMembersTheClientDoesNotTakeFailBeforeAnyRequest) {
    LoopbackServer server;
    server.start();
    const auto platform = http_platform(server.baseURL());
    const char* refused[] = {
        R"({"system":"s"})",                       // no messages
        R"({"messages":[],"temperature":1})",      // not a member the client takes
        R"({"messages":[],"max_tokens":"many"})",  // wrong type
        R"({"messages":"Hi"})",
        R"({"messages":[],"search":1})",
    };
    for (const char* request : refused) {
        Access access;
        access.value = Value::parse(R"({"access_token":"t","run_id":"r"})");
        EXPECT_THROW(platform->events("p", access, "m", Value::parse(request), [](const StreamEvent&) { return true; }),
                     WorkerError)
            << request;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(WorkerWithPlatform, OutlinesAreCheckedAgainstTheirSectionCount) {
    Value outline = Value::parse(R"({"knowledge":"k","teacher":"t","sections":[]})");
    for (int i = 0; i < 4; ++i) outline["sections"].push_back(Value::parse(R"({"title":"T","objective":"O"})"));
    const std::string text = outline.dump();
    EXPECT_TRUE(outline_ok(text, "auto"));
    EXPECT_TRUE(outline_ok("```json\n" + text + "\n```", 4));
    EXPECT_FALSE(outline_ok(text, 5));
    EXPECT_FALSE(outline_ok(text, "four"));
    EXPECT_FALSE(outline_ok("no outline", "auto"));
}

}  // namespace
}  // namespace orvan::worker
