/*
 * Feeds scripted HTTP answers through ServiceClient::assistantStream and checks which runs come
 * out and how the stream ends. run() writes a run's JSON, read() plays one status and body and
 * folds the outcome into an Ending, and the tests compare that with what they expect. The table
 * covers framing, event names and failures; the two later tests cover the line limit and a long
 * sequence.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/assistant/AssistantChatRecords.h"
#include "recordings/service/ServiceClient.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using testing::errorOf;

const std::string kRunID = "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9";

// The status is pasted in unescaped, so it must not hold quotes or backslashes.
std::string run(const std::string& status) {
    return R"({"id":")" + kRunID + R"(","status":")" + status + R"(","kind":"chat"})";
}

// How a stream of runs ended.
struct Ending {
    enum class Kind { normal, unavailable, unauthorized, failure, decoding };
    Kind kind = Kind::normal;
    // refused() fills this in; normal() and of() leave it empty, so comparing it also checks that
    // the other endings carry no code.
    std::optional<AssistantFailure> failure;

    static Ending normal() { return {}; }
    static Ending of(Kind kind) { return Ending{kind, std::nullopt}; }
    static Ending refused(std::string code, int status) {
        return Ending{Kind::failure, AssistantFailure(std::move(code), status)};
    }
};

struct Read {
    std::vector<AssistantRun> runs;
    Ending ending;
};

Read read(int status, const std::string& body) {
    auto streams = std::make_shared<testing::ScriptedStreamTransport>();
    streams->answer(status, body, "text/event-stream");
    const ServiceClient client("https://h.example", std::make_shared<testing::FakeHTTPTransport>(), std::nullopt,
                               streams);
    Read out;
    try {
        // The lambda captures nothing: the stream and the target vector are parameters, which the
        // coroutine frame keeps, whereas captures would belong to the lambda object. Runs are
        // appended through a reference, so those received before an exception are still in the
        // result.
        testing::runTask([](AsyncStream<AssistantRun> s, std::vector<AssistantRun>& runs) -> Task<void> {
            while (auto r = co_await s.next()) runs.push_back(*r);
        }(client.assistantStream<AssistantRun>("assistant-runs/" + kRunID + "/events", "tok"), out.runs));
    } catch (const ServiceError& e) {
        // Other kinds of ServiceError count as unavailable; an exception of a type not caught here
        // escapes read() and fails the test.
        out.ending = Ending::of(e.kind() == ServiceError::Kind::unauthorized ? Ending::Kind::unauthorized
                                                                             : Ending::Kind::unavailable);
    } catch (const AssistantFailure& e) {
        out.ending = Ending::refused(e.code, e.status);
    } catch (const JsonError&) {
        out.ending = Ending::of(Ending::Kind::decoding);
    }
    return out;
}

TEST(AssistantRunStream, ReadsRunsByTheEventStreamRules) {
    const std::string snap = "event: snapshot\ndata: " + run("running") + "\n\n";
    const std::string half = run("queued");
    // Twenty characters end inside the id, right after its "4E5F" group, so neither half is valid
    // JSON by itself.
    const std::string split = half.substr(0, 20);
    const std::string rest = half.substr(20);
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::size_t runs;
        Ending ending;
    };
    // A `snap` placed after complete or reconnect shows that reading has stopped, since it adds no
    // run. An error event without usable fields falls back to stream_unavailable and 503, so the
    // text status "422" reads as 503, and a 401 wins over the code beside it. A last event with no
    // blank line after it is dropped without a failure.
    const std::vector<Case> cases = {
        {"CR LF lines", 200, "event: snapshot\r\ndata: " + run("running") + "\r\n\r\n", 1, Ending::normal()},
        {"no space after data:", 200, "event:snapshot\ndata:" + run("running") + "\n\n", 1, Ending::normal()},
        {"two halves joined", 200, "event: snapshot\ndata: " + split + "\ndata: " + rest + "\n\n", 1, Ending::normal()},
        {"a CR inside a line", 200,
         "event: snapshot\ndata: {\"id\":\"" + kRunID + "\",\r\"status\":\"running\",\"kind\":\"chat\"}\n\n", 1,
         Ending::normal()},
        {"empty snapshot", 200, "event: snapshot\ndata:\n\n", 0, Ending::of(Ending::Kind::decoding)},
        {"nameless and unknown frames", 200, "data: x\n\nevent: ping\ndata: y\n\n" + snap, 1, Ending::normal()},
        {"snapshot then complete", 200, snap + "event: complete\ndata: x\n\n" + snap, 1, Ending::normal()},
        {"reconnect", 200, "event: reconnect\n\n" + snap, 0, Ending::normal()},
        {"error with 401 and a code", 200, snap + "event: error\ndata: {\"code\":\"x\",\"status\":401}\n\n", 1,
         Ending::of(Ending::Kind::unauthorized)},
        {"error {}", 200, "event: error\ndata: {}\n\n", 0, Ending::refused("stream_unavailable", 503)},
        {"error []", 200, "event: error\ndata: []\n\n", 0, Ending::refused("stream_unavailable", 503)},
        {"error not JSON", 200, "event: error\ndata: oops\n\n", 0, Ending::of(Ending::Kind::decoding)},
        {"error status as text", 200, "event: error\ndata: {\"code\":\"run_failed\",\"status\":\"422\"}\n\n", 0,
         Ending::refused("run_failed", 503)},
        {"error with code and status", 200, "event: error\ndata: {\"code\":\"action_busy\",\"status\":409}\n\n", 0,
         Ending::refused("action_busy", 409)},
        {"HTTP 204", 204, snap, 0, Ending::refused("stream_unavailable", 204)},
        {"HTTP 503", 503, "", 0, Ending::refused("stream_unavailable", 503)},
        {"HTTP 401", 401, "", 0, Ending::of(Ending::Kind::unauthorized)},
        {"unterminated event", 200, snap + "event: snapshot\ndata: " + run("complete") + "\n", 1, Ending::normal()},
        {"line not UTF-8", 200, "event: snapshot\ndata: \xFF\n\n", 0, Ending::of(Ending::Kind::unavailable)},
        {"a snapshot that is no run", 200, "event: snapshot\ndata: {\"id\":\"r1\"}\n\n", 0,
         Ending::of(Ending::Kind::decoding)},
    };
    for (const Case& c : cases) {
        const Read r = read(c.status, c.body);
        EXPECT_EQ(r.runs.size(), c.runs) << c.name;
        EXPECT_EQ(r.ending.kind, c.ending.kind) << c.name;
        EXPECT_EQ(r.ending.failure, c.ending.failure) << c.name;
    }
}

TEST(AssistantRunStream, LinesUpToTheLimitAreReadAndLongerOnesEndTheStream) {
    // A comment line of exactly the limit (its CR counted), then one a byte longer.
    const std::string atLimit = ":" + std::string(1024 * 1024 - 2, 'x') + "\r\n";
    // One colon, 1048574 x and the CR make 1048576 bytes, which still fits; the LF is not counted.
    const Read fits = read(200, atLimit + "event: snapshot\ndata: " + run("running") + "\n\n");
    EXPECT_EQ(fits.runs.size(), 1u);
    EXPECT_EQ(fits.ending.kind, Ending::Kind::normal);
    // One x more gives 1048577 bytes, and the stream ends as unavailable.
    const Read over = read(200, ":" + std::string(1024 * 1024 - 1, 'x') + "\r\n");
    EXPECT_EQ(over.ending.kind, Ending::Kind::unavailable);
}

TEST(AssistantRunStream, DeliversEveryRunInOrder) {
    std::string body;
    // The number in the status makes a lost, repeated or reordered run visible.
    for (int i = 0; i < 500; ++i) body += "event: snapshot\ndata: " + run("running-" + std::to_string(i)) + "\n\n";
    const Read r = read(200, body);
    // ASSERT leaves the test on a wrong count, so the loop below does not index past the end.
    ASSERT_EQ(r.runs.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(r.runs[static_cast<std::size_t>(i)].status, "running-" + std::to_string(i));
}

}  // namespace
}  // namespace orvan
