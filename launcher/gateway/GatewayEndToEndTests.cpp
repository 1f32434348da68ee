// Whole AI operation runs against a real HTTP server on 127.0.0.1, through the real transports.

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "launcher/gateway/OperationRuns.h"
#include "os/http/HTTP.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/launcher/OperationTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;

constexpr const char* kModels =
    R"({"items":[{"id":"m.1","display_name":"M","kind":"chat","callable":true,"hidden":false,)"
    R"("capabilities":[],"max_input_bytes":100000,"max_output_tokens":1000}]})";

// Fixture that serves the model list and an access reply valid for one hour from a loopback
// server, then attaches a provider whose base URL is that server. Tests add their operation routes
// while the server is already running.
class GatewayEndToEndTest : public testing::OperationTest {
protected:
    GatewayEndToEndTest() {
        server.route("GET", "/v1/models", 200, kModels, {{"Content-Type", "application/json"}});
        server.route("GET", "/v1/me/access", 200, testing::accessJSON(validFor(3600)),
                     {{"Content-Type", "application/json"}});
        server.start();
        provider = makeProvider();
        provider->attach(PlatformSession("https://issuer.test", "subject-1", *URL::parse(server.baseURL()), tokens));
    }
    ~GatewayEndToEndTest() override {
        server.stop();
        // Members are destroyed after this body, so whatever the loop still runs here finds http
        // and server alive. The server is stopped first, which leaves no new replies to wait for.
        loop.runUntilIdle();
    }

    // A provider over the real transports and file work off the loop, as after a start of the app.
    std::shared_ptr<PlatformProvider> makeProvider() {
        // Starts from the fixture's options and swaps only the transports and the file executor,
        // so a second provider made here finds the runs that the first one stored. The resume part
        // of the second test depends on that.
        PlatformProvider::Options options = providerOptions();
        options.transport = std::make_shared<URLSessionTransport>(http);
        options.streamTransport = std::make_shared<URLSessionStreamTransport>(http);
        options.fileExecutor = nullptr;
        return PlatformProvider::create(std::move(options));
    }

    // Runs the loop while real replies arrive; the retry pauses are skipped on the manual clock.
    bool drive(const std::function<bool()>& done) {
        // The limit is measured in real time because the loop's manual clock does not move by
        // itself. A condition that is not met gives false after 20 seconds, so the caller's
        // ASSERT_TRUE fails instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            // Ready work goes first, and the condition is checked again after it. Only an idle
            // loop moves the clock to the next due timer, and only with no timer due does the
            // thread sleep a millisecond for the network.
            if (loop.runUntilIdle() > 0) continue;
            if (auto due = clock.nextDue()) {
                loop.advance(*due);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    // Takes a fresh copy of the server's record at each call, so counts include requests from
    // earlier parts of a test. The query is not part of the match: a poll with "after=1" is still
    // found under its plain path.
    std::vector<LoopbackRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<LoopbackRequest> found;
        for (const LoopbackRequest& request : server.requests()) {
            if (request.method == method && request.path == path) found.push_back(request);
        }
        return found;
    }

    // The model id is the one entry in kModels.
    LLMRequest question() { return LLMRequest("", {LLMMessage(LLMRole::user, "Hello")}, "m.1"); }

    HTTPSession http;
    LoopbackServer server;
};

// Follows one operation through a create, a stream that breaks off after event 1, a reopen
// answered with 404 and a single poll that brings the rest.
TEST_F(GatewayEndToEndTest, CreatesFollowsAndFallsBackToPollingAfterADroppedStream) {
    server.route("POST", "/v1/ai/operations", 200, R"({"id":"op-1"})", {{"Content-Type", "application/json"}});
    // An atomic count stays right even if the server calls the handler on another thread.
    std::atomic<int> opens{0};
    server.route("GET", "/v1/ai/operations/op-1/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        if (opens++ == 0) {  // one event, then the connection closes without an outcome
            response.setHeader("Content-Type", "text/event-stream");
            response.body = "id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hel\"}}\n\n";
        } else {
            response.status = 404;
        }
    });
    // The poll reply carries both the missing event 2 and the final state, so one poll is enough
    // to end the run.
    server.route(
        "GET", "/v1/ai/operations/op-1", 200,
        R"({"events":[{"id":2,"kind":"delta","data":{"text":"lo"}}],"execution":"succeeded","funding":"settled"})",
        {{"Content-Type", "application/json"}});

    auto collected = consume(stream(provider, question(), std::string("a1")));
    ASSERT_TRUE(drive([&] { return collected->ended; }));
    EXPECT_FALSE(collected->error) << codeOf(*collected);
    // "Hel" came over the stream and "lo" from the poll; a cursor that was not carried over would
    // show up here as a repeated or missing piece.
    EXPECT_THAT(collected->pieces, ElementsAre("Hel", "lo"));

    const auto creates = requestsTo("POST", "/v1/ai/operations");
    ASSERT_EQ(creates.size(), 1u);
    // A missing header becomes an empty text and fails the prefix check below, rather than reading
    // an empty optional.
    const std::string key = creates[0].header("Idempotency-Key").value_or("");
    EXPECT_THAT(key, ::testing::StartsWith("orvan:chat:action:"));
    EXPECT_EQ(nlohmann::json::parse(creates[0].body)["source_id"], key);
    const auto opensSeen = requestsTo("GET", "/v1/ai/operations/op-1/events");
    ASSERT_EQ(opensSeen.size(), 2u);
    // The cursor moves with the events received: nothing seen yet sends "0", event 1 makes the
    // second open send "1", and the poll then asks for "after=1".
    EXPECT_EQ(opensSeen[0].header("Last-Event-ID"), "0");
    EXPECT_EQ(opensSeen[1].header("Last-Event-ID"), "1");
    const auto polls = requestsTo("GET", "/v1/ai/operations/op-1");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].query, "after=1");
    EXPECT_TRUE(storedRuns().empty());
}

// Three parts share operation op-2 and one server record, so the event stream is opened for the
// first, second and third time across them, and each part waits for its own count.
TEST_F(GatewayEndToEndTest, QuitKeepsTheRunAResumeFinishesItAndAStoppedReaderCancels) {
    server.route("POST", "/v1/ai/operations", 200, R"({"id":"op-2"})", {{"Content-Type", "application/json"}});
    // This route leaves the reply open; the test writes the events itself through the writer that
    // waitForStream() returns.
    server.routeStream("GET", "/v1/ai/operations/op-2/events", 200, {{"Content-Type", "text/event-stream"}});

    // The app quits while the answer streams: the run stays on disk with its cursor and text.
    TaskHandle<void> reader;
    auto first = consume(stream(provider, question(), std::nullopt), &reader);
    std::shared_ptr<testing::ChunkWriter> writer;
    // Waiting for the stream would block the loop that has to open it, so it happens on a second
    // thread. The writer is set there and may be read here only after join().
    std::thread waiter([&] { writer = server.waitForStream(); });
    // Four routes are set up by now: models, access, create and the event stream.
    ASSERT_TRUE(drive([&] { return server.requestCount() >= 4; }));
    waiter.join();
    ASSERT_TRUE(writer);
    writer->write("id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Par\"}}\n\n");
    // The quit must come after the first piece has arrived; otherwise there would be no cursor 1
    // and no "Par" to find after the restart.
    ASSERT_TRUE(drive([&] { return first->pieces.size() == 1; }));
    // The order matters: with the quit announced first, stopping the reader keeps the run. The
    // last part stops a reader without this call, and there the operation is cancelled at the
    // server.
    provider->prepareForQuit();
    reader.cancel();
    // The quitting run writes its file more than once on its way out; the next start comes after it is gone,
    // so that no late write of the old provider lands on a file the new one has already settled.
    std::weak_ptr<PlatformProvider> quitting = provider;
    provider.reset();
    ASSERT_TRUE(drive([&] { return quitting.expired(); }));
    writer->finish();
    EXPECT_TRUE(requestsTo("POST", "/v1/ai/operations/op-2/cancel").empty());

    // After a restart: the pending run is resumed from its file.
    provider = makeProvider();
    provider->attach(PlatformSession("https://issuer.test", "subject-1", *URL::parse(server.baseURL()), tokens));
    ASSERT_EQ(storedRuns().size(), 1u);
    EXPECT_EQ(storedRuns()[0].cursor, 1);
    std::vector<PlatformRun> pending = testing::runTask(loop, provider->pendingRuns());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].text, "Par");
    // The resumed run first hands out the stored text "Par" and then goes on with what the stream
    // brings, so its reader sees the whole answer.
    auto resumed = consume(resume(provider, pending[0]));
    std::thread waiter2([&] { writer = server.waitForStream(); });
    ASSERT_TRUE(drive([&] { return requestsTo("GET", "/v1/ai/operations/op-2/events").size() == 2; }));
    waiter2.join();
    EXPECT_EQ(requestsTo("GET", "/v1/ai/operations/op-2/events")[1].header("Last-Event-ID"), "1");
    // Event 2 completes the text, and the snapshot, which has no id, reports success. The reader
    // ends after caught_up although the connection is still open, since finish() is called later.
    writer->write(
        "id: 2\nevent: delta\ndata: {\"data\":{\"text\":\"t\"}}\n\n"
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\nevent: caught_up\ndata: {}\n\n");
    ASSERT_TRUE(drive([&] { return resumed->ended; }));
    EXPECT_FALSE(resumed->error) << codeOf(*resumed);
    EXPECT_THAT(resumed->pieces, ElementsAre("Par", "t"));
    EXPECT_TRUE(storedRuns().empty());
    writer->finish();

    // A reader that stops while signed in cancels the operation, and the accepted cancel removes the file.
    server.route("POST", "/v1/ai/operations/op-2/cancel", 200, "{}", {{"Content-Type", "application/json"}});
    auto third = consume(stream(provider, question(), std::nullopt), &reader);
    std::thread waiter3([&] { writer = server.waitForStream(); });
    ASSERT_TRUE(drive([&] { return requestsTo("GET", "/v1/ai/operations/op-2/events").size() == 3; }));
    waiter3.join();
    reader.cancel();
    // The cancel reaching the server and the file going away are separate steps, so each has its
    // own wait.
    ASSERT_TRUE(drive([&] { return !requestsTo("POST", "/v1/ai/operations/op-2/cancel").empty(); }));
    ASSERT_TRUE(drive([&] { return storedRuns().empty(); }));
    const auto cancel = requestsTo("POST", "/v1/ai/operations/op-2/cancel")[0];
    EXPECT_THAT(cancel.header("Idempotency-Key").value_or(""), ::testing::StartsWith("orvan:chat:cancel:"));
    writer->finish();
}

}  // namespace
}  // namespace orvan
