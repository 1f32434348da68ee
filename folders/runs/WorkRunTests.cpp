/*
 * Drives whole runs, the outbox and the progress relay against fakes: a scripted worker supplies
 * message lines, a fake transport answers by URL ending, and one run loop with a test clock
 * executes the tasks, so a timed wait ends only when a test advances the clock. The base fixture
 * builds the context and starts a run; the outbox and relay fixtures reuse that world. A test
 * typically queues worker lines and service replies, starts the coroutine, moves the clock past
 * the wait in question and then compares requests, packets and store state.
 */
#include "folders/runs/WorkRun.h"

#include "folders/runs/Outbox.h"

#include <gtest/gtest.h>

#include <map>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "os/crypto/Crypto.h"
#include "tests/support/folders/FolderWorkFixture.h"
#include "tests/support/folders/ScriptedWorker.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedWorker;

// The fake client's transport, with requests to some paths held until the clock passes an hour.
class SlowTransport : public HTTPTransport {
public:
    SlowTransport(std::shared_ptr<testing::FakeHTTPTransport> fake, Clock& clock)
        : fake_(std::move(fake)), clock_(clock) {}
    // URL endings, compared at each send, so a test can fill the list after the fixture has built
    // the transport.
    std::vector<std::string> slow;
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        for (const auto& path : slow)
            if (request.url.ends_with(path)) co_await sleepFor(clock_, 1h);
        co_return co_await fake_->send(std::move(request));
    }

private:
    std::shared_ptr<testing::FakeHTTPTransport> fake_;
    Clock& clock_;
};

// The transport and clock come from FolderWorkFixture, whose part is constructed before these
// members; that is why the initializers below may use them.
struct RunFixture : ::testing::Test, testing::FolderWorkFixture {
    std::shared_ptr<SlowTransport> slow = std::make_shared<SlowTransport>(transport, clock);
    std::shared_ptr<StepPlaces> steps = std::make_shared<StepPlaces>(2);
    // Tests that need another script replace this pointer before the next start; the launch
    // callback reads it when it is called.
    std::shared_ptr<ScriptedWorker> worker = std::make_shared<ScriptedWorker>(clock);
    std::vector<std::vector<JSON>> recorded;
    int launches = 0;

    // The access has no access_token, so the token a test finds in the worker's packet must have
    // come from platformToken.
    RunFixture() { replies["/dispatch"] = {200, R"({"data":{"access":{"run_id":"r1","operation_id":null}}})"}; }

    // Protocol 2 lets progress messages through. Each call returns a fresh context over the same
    // store, places and transport, which is what lets two runs of one test collide.
    WorkContext context(int protocol = 2) {
        WorkContext c{.client = NativeClient("https://backend.example", slow, session),
                      .registry = std::make_shared<FolderRegistry>(secrets, std::make_shared<KeychainCache>(&loop),
                                                                   "https://backend.example", &blocking),
                      .progress = progress,
                      .command = WorkerCommand("/opt/orvan/orvan-worker"),
                      .protocolVersion = protocol,
                      .account = "acct",
                      .generation = 1,
                      .directory = folder.path() / "acct",
                      .platformURL = "https://platform.example",
                      .platformToken = []() -> Task<std::string> { co_return "platform-token"; },
                      .steps = steps,
                      .progressEnabled = true};
        c.ensureIndexed = [](std::vector<FolderGrant>) -> Task<void> { co_return; };
        c.recordReads = [this](std::vector<JSON> citations) -> Task<void> {
            recorded.push_back(std::move(citations));
            co_return;
        };
        c.journalPath = folder.path() / "acct" / "work.db";
        c.clock = clock;
        c.executor = &loop;
        c.blocking = &blocking;
        c.launch = [this](const WorkerCommand&, int) -> std::shared_ptr<WorkerProcess> {
            ++launches;
            return worker;
        };
        return c;
    }

    // The plan names no sources, so no folder grant is needed and the exchange goes straight to
    // the worker.
    JSON work(const char* text =
                  R"({"job_id":"job-1","attempt":2,"token":{"lease":"t"},"plan":{"kind":"turn","answer_id":"a1"}})") {
        return JSON::parse(std::string_view(text));
    }

    // Returns once the loop is idle without moving the clock: the run is then finished or waiting
    // for time, a worker line or a held request. run() copies the temporary WorkRun before it
    // goes.
    TaskHandle<void> start(JSON claimed, WorkContext c) {
        auto handle = spawn(loop, WorkRun{claimed, std::move(c)}.run());
        started.push_back(handle);
        settle();
        return handle;
    }
    std::vector<TaskHandle<void>> started;

    // Runs still going are stopped, and the previews they keep for a while are let go.
    void TearDown() override {
        for (auto& handle : started) handle.cancel();
        loop.advance(10s);
    }
    void settle() { loop.runUntilIdle(); }
    std::string failureOf(TaskHandle<void>& handle) {
        if (!handle.isDone()) return "still running";
        try {
            handle.wait();
            return "ok";
        } catch (const std::exception& error) {
            return failureCode(error);
        }
    }
    // Matching by ending keeps /checkpoint and /checkpoint-state apart, since the longer path does
    // not end with the shorter.
    std::vector<HTTPRequest> requestsTo(std::string_view suffix) const {
        std::vector<HTTPRequest> found;
        for (const auto& request : transport->requests())
            if (request.url.ends_with(suffix)) found.push_back(request);
        return found;
    }
    JSON bodyOf(const HTTPRequest& request) const { return JSON::parse(request.body); }
};

TEST_F(RunFixture, DeliversTheResultThroughTheServiceBeforeTheWorkerHearsOfIt) {
    worker->pushText(
        R"({"type":"progress","version":2,"job_id":"job-1","attempt":2,"seq":1,"event":{"kind":"stage","name":"generating"}})");
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    worker->pushText(R"({"type":"operation","operation_id":"op-1","step":0})");
    worker->pushText(
        R"({"type":"progress","version":2,"job_id":"job-1","attempt":2,"seq":2,"event":{"kind":"append","delta":"Hello"}})");
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    worker->pushText(
        R"({"type":"result","result":{"text":"Hello","citations":[{"source_id":"s","path":"a.txt"}],"stop_reason":"end","diagnostics":{"total_ms":4},"usage":{}}})");
    // The whole script is queued before the start and the scripted worker exits on the ack, so the
    // run ends without an advance of the clock.
    auto run = start(work(), context());
    ASSERT_EQ(failureOf(run), "ok");

    // In order: the work, access for step 0, the operation's ack, access for the repeated step 0,
    // and the delivery's ack. The progress messages get no answer.
    EXPECT_EQ(worker->sentTypes(),
              (std::vector<std::string>{"packet", "tallwick_access", "ack", "tallwick_access", "ack"}));
    const JSON packet = worker->sent()[0];
    EXPECT_EQ(packet["worker_protocol"], JSON(2));
    EXPECT_EQ(packet["operation_receipts"], JSON(true));
    EXPECT_EQ(packet["sources"], JSON::array());
    EXPECT_EQ(packet["platform_url"], JSON("https://platform.example"));
    EXPECT_EQ(packet["work"], work());
    EXPECT_EQ(packet["journal_key"].stringRef()->size(), 44u);
    EXPECT_EQ(worker->sent()[1]["access"],
              JSON::object({{"run_id", "r1"}, {"operation_id", nullptr}, {"access_token", "platform-token"}}));

    // The lease goes out at once; the step requests carry it with the worker's members unchanged.
    const auto heartbeats = requestsTo("/api/v1/native/work/job-1/heartbeat");
    ASSERT_GE(heartbeats.size(), 1u);
    EXPECT_EQ(bodyOf(heartbeats[0]).text(), R"({"token":{"lease":"t"},"attempt":2})");
    EXPECT_EQ(bodyOf(requestsTo("/dispatch").at(0)).text(),
              R"({"token":{"lease":"t"},"attempt":2,"step":0,"request_hash":"h0"})");
    EXPECT_EQ(bodyOf(requestsTo("/operation").at(0)).text(),
              R"({"token":{"lease":"t"},"attempt":2,"operation_id":"op-1","step":0})");
    // The worker's usage member is left out of the completion.
    EXPECT_EQ(bodyOf(requestsTo("/complete").at(0)).text(),
              R"({"token":{"lease":"t"},"attempt":2,"text":"Hello","citations":[{"source_id":"s","path":"a.txt"}],)"
              R"("stop_reason":"end","diagnostics":{"total_ms":4}})");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].size(), 1u);

    // One place was taken for step 0, kept for its second dispatch, and given back with the result.
    EXPECT_EQ(steps->most(), 1);
    EXPECT_EQ(steps->inUse(), 0);
    EXPECT_TRUE(worker->killed());

    // The finished preview stays for 5 s, then goes.
    EXPECT_EQ(progress->state(1)["previews"][0]["text"], JSON("Hello"));
    EXPECT_EQ(progress->withState([](ProgressStore::State& s) { return s.deliveries.size(); }), 0u);
    loop.advance(5s);
    EXPECT_EQ(progress->state(1)["previews"].size(), 0u);
}

TEST_F(RunFixture, ClaimsThatCannotBeWorkedAreRefusedBeforeAnythingIsSent) {
    // In turn: an attempt with a fraction, as a string and absent; an empty job id; an id that
    // cannot be a path segment; a claim that is no object.
    for (const char* bad : {R"({"job_id":"j","attempt":3.5})", R"({"job_id":"j","attempt":"3"})", R"({"job_id":"j"})",
                            R"({"job_id":"","attempt":1})", R"({"job_id":"..","attempt":1})", R"([1])"}) {
        auto run = start(JSON::parse(std::string_view(bad)), context());
        EXPECT_EQ(failureOf(run), "INVALID_WORK") << bad;
    }
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_EQ(launches, 0);
}

TEST_F(RunFixture, OneAttemptIsWorkedByOneHandAtATime) {
    auto first = start(work(), context());
    auto second = start(work(), context());
    // The second run of the same claim finds the delivery key taken and is refused before its
    // heartbeat, so only one beat is counted.
    EXPECT_EQ(failureOf(second), "WORK_DELIVERY_IN_PROGRESS");
    EXPECT_EQ(failureOf(first), "still running");
    EXPECT_EQ(requestsTo("/heartbeat").size(), 1u);
    // A worker error is a normal ending, and it frees the key for the next run.
    worker->pushText(R"({"type":"error","code":"model_hidden"})");
    settle();
    EXPECT_EQ(failureOf(first), "ok");
    // Written as 2.0 the attempt still reads as the integer 2, so this run asks for the key that
    // was just freed.
    auto third = start(JSON::parse(std::string_view(R"({"job_id":"job-1","attempt":2.0})")), context());
    EXPECT_NE(failureOf(third), "WORK_DELIVERY_IN_PROGRESS");
}

TEST_F(RunFixture, AWorkerErrorIsReportedAndEndsTheRunWell) {
    // Takes a step place, so that the check of inUse below proves the error path gave it back.
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    // The code goes to the service unchanged, and the absent detail and retryable become {} and
    // false.
    worker->pushText(R"({"type":"error","code":"has-hyphen"})");
    auto run = start(work(), context());
    EXPECT_EQ(failureOf(run), "ok");
    EXPECT_EQ(bodyOf(requestsTo("/attention").at(0)).text(),
              R"({"token":{"lease":"t"},"attempt":2,"code":"has-hyphen","detail":{},"retryable":false})");
    EXPECT_EQ(steps->inUse(), 0);
    EXPECT_TRUE(worker->killed());
    EXPECT_EQ(progress->state(1)["previews"].size(), 1u);  // kept for a while like any good end
}

TEST_F(RunFixture, ExchangeFailuresKillTheWorkerWithoutAnAnswer) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int protocol;
        std::string code;
    };
    // Progress is not allowed under protocol 1 although the message is well formed; a first
    // message with seq 2 breaks the order; an empty result text fails validation; and a script
    // without lines ends with the closed output.
    const Case cases[] = {
        {"progress under protocol 1",
         {R"({"type":"progress","version":2,"job_id":"job-1","attempt":2,"seq":1,"event":{"kind":"stage","name":"generating"}})"},
         1,
         "LOCAL_WORK_NEEDS_ATTENTION"},
        {"out of order progress",
         {R"({"type":"progress","version":2,"job_id":"job-1","attempt":2,"seq":2,"event":{"kind":"stage","name":"generating"}})"},
         2,
         "INVALID_PROGRESS"},
        {"no type", {R"({"kind":"result"})"}, 2, "LOCAL_WORK_NEEDS_ATTENTION"},
        {"index message", {R"({"type":"indexed"})"}, 2, "LOCAL_WORK_NEEDS_ATTENTION"},
        {"result refused", {R"({"type":"result","result":{"text":""}})"}, 2, "INVALID_RESULT"},
        {"output ended", {}, 2, "WORKER_CLOSED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        worker = std::make_shared<ScriptedWorker>(clock);
        for (const auto& line : c.lines) worker->pushText(line);
        worker->closeOutput();
        auto run = start(work(), context(c.protocol));
        EXPECT_EQ(failureOf(run), c.code);
        EXPECT_TRUE(worker->killed());
        EXPECT_EQ(worker->sentTypes(), std::vector<std::string>{"packet"});
        EXPECT_EQ(progress->state(1)["previews"].size(), 0u);
    }
    EXPECT_EQ(requestsTo("/complete").size(), 0u);
}

TEST_F(RunFixture, ASlowCompletionLeavesTheResultToTheOutbox) {
    // Held for an hour on the test clock, the request runs into the 5 s limit of deliverResult.
    slow->slow = {"/complete"};
    worker->pushText(R"({"type":"result","result":{"text":"done"}})");
    auto run = start(work(), context());
    loop.advance(5s);
    settle();
    EXPECT_EQ(failureOf(run), "SYNC_PENDING");
    EXPECT_EQ(worker->sentTypes(), std::vector<std::string>{"packet"});
    EXPECT_TRUE(worker->killed());
}

TEST_F(RunFixture, AWorkerSlowToEndAfterDeliveryIsEndedWithoutAFailure) {
    // The ack no longer makes the worker exit, so the run stays in waitForExit until its 5 s are
    // over.
    worker->exitsAfterAck = false;
    worker->pushText(R"({"type":"result","result":{"text":"done"}})");
    auto run = start(work(), context());
    EXPECT_EQ(failureOf(run), "still running");
    loop.advance(5s);
    settle();
    EXPECT_EQ(failureOf(run), "ok");
    EXPECT_TRUE(worker->killed());
    EXPECT_EQ(requestsTo("/attention").size(), 0u);
}

TEST_F(RunFixture, ARefusedLeaseRevokesTheRun) {
    // A 409 is a lasting refusal: the heartbeat loop sets the flag, and the run ends at the
    // watcher's next look, within the 100 ms advanced below.
    replies["/heartbeat"] = {409, R"({"error":{"code":"lease_lost"}})"};
    auto run = start(work(), context());
    loop.advance(100ms);
    settle();
    EXPECT_EQ(failureOf(run), "WORK_REVOKED");
    EXPECT_TRUE(worker->killed());
}

TEST_F(RunFixture, AnExpiredLeaseRefusesTheNextStep) {
    // This code revokes the lease without setting the flag, so the run stays alive until it asks
    // for a step.
    replies["/heartbeat"] = {409, R"({"error":{"code":"LOCAL_LEASE_EXPIRED"}})"};
    auto run = start(work(), context());
    loop.advance(1s);
    EXPECT_EQ(failureOf(run), "still running");
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    settle();
    EXPECT_EQ(failureOf(run), "LEASE_EXPIRED");
    // The lease is tested before the request, and the heartbeat loop stopped at its first refusal.
    EXPECT_EQ(requestsTo("/dispatch").size(), 0u);
    EXPECT_EQ(requestsTo("/heartbeat").size(), 1u);
}

TEST_F(RunFixture, TransientHeartbeatFailuresAreRetriedUntilTheLeaseLapses) {
    // A 503 counts as transient, so the beats go on, but none of them renews the lease.
    replies["/heartbeat"] = {503, ""};
    auto run = start(work(), context());
    loop.advance(15s);
    EXPECT_EQ(requestsTo("/heartbeat").size(), 2u);
    // By 55 s the unrenewed first term has run out, so the dispatch is refused although no
    // heartbeat was refused for good.
    loop.advance(40s);  // 55 s since the run began
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    settle();
    EXPECT_EQ(failureOf(run), "LEASE_EXPIRED");
}

TEST_F(RunFixture, AcceptedHeartbeatsKeepTheLeaseBeyondItsFirstTerm) {
    auto run = start(work(), context());
    // Past the 55 s at which an unrenewed lease had lapsed in the test above.
    loop.advance(70s);
    EXPECT_GE(requestsTo("/heartbeat").size(), 5u);
    worker->pushText(R"({"type":"dispatch","step":0,"request_hash":"h0"})");
    settle();
    EXPECT_EQ(failureOf(run), "still running");
    EXPECT_EQ(requestsTo("/dispatch").size(), 1u);
}

TEST_F(RunFixture, SigningOutEndsTheRunAndRemovesItsPreview) {
    auto run = start(work(), context());
    loop.advance(50ms);
    EXPECT_EQ(progress->state(1)["previews"].size(), 1u);
    // The run belongs to generation 1. The watcher sees the change at its next look, and the
    // failure path removes the preview at once instead of keeping it.
    session->setGeneration(2);
    loop.advance(100ms);
    settle();
    EXPECT_EQ(failureOf(run), "SESSION_CHANGED");
    EXPECT_EQ(progress->state(1)["previews"].size(), 0u);
    EXPECT_TRUE(worker->killed());
}

TEST_F(RunFixture, AQuestionOverAFolderNotAttachedHereStartsNoWorker) {
    // The plan needs source s, for which the registry has no grant, so the exchange fails before
    // the launch.
    auto run = start(work(R"({"job_id":"j","attempt":1,"plan":{"kind":"turn","node_id":"n","sources":[{"id":"s"}]}})"),
                     context());
    EXPECT_EQ(failureOf(run), "SOURCE_RELINK_REQUIRED");
    EXPECT_EQ(launches, 0);
}

TEST_F(RunFixture, TheTimeLimitEndsALongRun) {
    auto c = context();
    c.timing.limit = 60s;
    // With an hour between beats only the first one falls into the run, which leaves the limit as
    // the sole cause of the end.
    c.timing.heartbeat = 1h;
    auto run = start(work(), c);
    loop.advance(60s);
    settle();
    EXPECT_EQ(failureOf(run), "WORK_TIME_LIMIT");
}

// The outbox shares the run's world: a stored result is offered by the worker in outbox mode.
struct OutboxFixture : RunFixture {
    TaskHandle<void> deliver(std::vector<std::string> exclude = {}) {
        WorkContext c = context();
        c.platformURL.reset();
        auto handle = spawn(loop, Outbox{std::move(c), std::move(exclude)}.run());
        started.push_back(handle);
        settle();
        return handle;
    }
    // result is pasted in as raw JSON, so a test can store an invalid one; job must need no
    // escaping. The attempt is always 1 and the token t.
    static std::string stored(const char* job, const char* result) {
        return std::string(R"({"type":"result","work":{"job_id":")") + job + R"(","attempt":1,"token":"t"},"result":)" +
               result + "}";
    }
};

TEST_F(OutboxFixture, CompletesStoredResultsAndRecordsTheCounts) {
    // job-1 meets the default success and is acked; the refusal for good makes job-2 a conflict;
    // the 503 leaves job-3 retained.
    replies["/job-2/complete"] = {409, R"({"error":{"code":"STALE_ANSWER"}})"};
    replies["/job-3/complete"] = {503, ""};
    worker->pushText(stored("job-1", R"({"text":"a","citations":[{"source_id":"s","path":"p"}]})"));
    worker->pushText(stored("job-2", R"({"text":"b"})"));
    worker->pushText(stored("job-3", R"({"text":"c"})"));
    // 2.0 counts as the integer 2, while 1.5 is no integer and is recorded as 0.
    worker->pushText(R"({"type":"done","delivery":{"pending":2.0,"conflicts":1.5}})");
    int notified = 0;
    progress->observe([&] { ++notified; });
    auto delivery = deliver({"job-9:1"});
    ASSERT_TRUE(delivery.isDone());
    const JSON packet = worker->sent().at(0);
    EXPECT_EQ(packet["mode"], JSON("outbox"));
    EXPECT_EQ(packet["exclude"], JSON::array({"job-9:1"}));
    EXPECT_EQ(worker->sentTypes(), (std::vector<std::string>{"packet", "ack", "conflict", "retain"}));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].size(), 1u);
    EXPECT_EQ(progress->state(1)["delivery"], JSON::object({{"pending", 2}, {"conflicts", 0}}));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(progress->withState([](ProgressStore::State& s) { return s.deliveries.size(); }), 0u);
    EXPECT_TRUE(worker->killed());
}

TEST_F(OutboxFixture, AResultInAnotherHandIsRetainedAndABrokenOneHeldForGood) {
    // The key is account, job and attempt, so job-1 looks as if a run were still working it and is
    // retained without a request.
    progress->withState([](ProgressStore::State& s) { s.deliveries.insert("acct:job-1:1"); });
    worker->pushText(stored("job-1", R"({"text":"a"})"));
    // An empty text fails validation; the service is told INVALID_RESULT and the worker gets a
    // conflict.
    worker->pushText(stored("job-2", R"({"text":""})"));
    worker->pushText(R"({"type":"done","delivery":{"pending":0,"conflicts":1}})");
    deliver();
    EXPECT_EQ(worker->sentTypes(), (std::vector<std::string>{"packet", "retain", "conflict"}));
    EXPECT_EQ(requestsTo("/complete").size(), 0u);
    EXPECT_EQ(bodyOf(requestsTo("/job-2/attention").at(0)).text(),
              R"({"token":"t","attempt":1,"code":"INVALID_RESULT"})");
    // The broken result's key is free again: a later run of that job is not blocked.
    EXPECT_EQ(progress->withState([](ProgressStore::State& s) { return s.deliveries.size(); }), 1u);
}

TEST_F(OutboxFixture, ASilentOrStrayWorkerEndsTheDelivery) {
    auto silent = deliver();
    EXPECT_FALSE(silent.isDone());
    loop.advance(10s);
    EXPECT_TRUE(silent.isDone());
    EXPECT_TRUE(worker->killed());

    worker = std::make_shared<ScriptedWorker>(clock);
    // A dispatch has no place in outbox mode and ends the delivery without an answer.
    worker->pushText(R"({"type":"dispatch","step":0})");
    EXPECT_TRUE(deliver().isDone());
    EXPECT_TRUE(worker->killed());
    EXPECT_EQ(worker->sentTypes(), std::vector<std::string>{"packet"});

    // After a session change nothing is started, and counts of a done are not recorded.
    session->setGeneration(2);
    worker = std::make_shared<ScriptedWorker>(clock);
    const int before = launches;
    deliver();
    EXPECT_EQ(launches, before);
}

TEST_F(OutboxFixture, AnOlderGenerationsDeliveryNeverOverwritesANewersCounts) {
    // The session moved on while the delivery ran, or its check raced a newer delivery's record.
    struct Case {
        std::uint64_t sessionAtDone;
        ProgressStore::Delivery before;
    };
    // The delivery starts under generation 1 in each case. First the session moves on with nothing
    // recorded; then it moves on with newer counts in place; last the session still matches but
    // newer counts are already stored. None may be overwritten.
    for (const Case& c : {Case{2, {}}, Case{2, {2, 7, 3}}, Case{1, {2, 7, 3}}}) {
        SCOPED_TRACE(c.sessionAtDone);
        session->setGeneration(1);
        progress->withState([&](ProgressStore::State& s) { s.delivery = c.before; });
        worker = std::make_shared<ScriptedWorker>(clock);
        auto delivery = deliver();
        // The delivery must still be waiting for the done, so that the generation changes in its
        // middle.
        ASSERT_FALSE(delivery.isDone());
        session->setGeneration(c.sessionAtDone);
        worker->pushText(R"({"type":"done","delivery":{"pending":1,"conflicts":1}})");
        settle();
        EXPECT_TRUE(delivery.isDone());
        EXPECT_EQ(progress->withState([](ProgressStore::State& s) { return s.delivery; }), c.before);
    }
}

TEST(OutboxTest, OnlyTheServicesRefusalsForGoodAreConflicts) {
    for (const char* code : {"STALE_ATTEMPT", "STALE_ANSWER", "SOURCE_REVOKED", "NOT_FOUND", "VALIDATION_FAILED",
                             "INVALID_INPUT", "INVALID_WALKTHROUGH_OUTLINE", "EMPTY_ANSWER", "SOURCE_SCOPE_DENIED"}) {
        EXPECT_TRUE(Outbox::isConflict(code)) << code;
    }
    // Codes are matched exactly: a lower-case stale_attempt and an empty code are no conflicts,
    // and neither are passing troubles such as RATE_LIMITED.
    for (const char* code : {"SESSION_CHANGED", "RATE_LIMITED", "INTERNAL", "stale_attempt", ""}) {
        EXPECT_FALSE(Outbox::isConflict(code)) << code;
    }
}

// The relay alone, over a box the test fills.
struct RelayFixture : RunFixture {
    std::shared_ptr<PreviewBox> box = std::make_shared<PreviewBox>(LocalPreview::first(work(), 2, 1));
    TaskHandle<void> relay(bool enabled = true) {
        WorkContext c = context();
        c.progressEnabled = enabled;
        // Not settled here: the relay begins with a sleep, so it acts only when the test advances
        // the clock.
        auto handle = spawn(loop, WorkRun::relayProgress(std::make_shared<const WorkRun>(WorkRun{work(), c}), box));
        started.push_back(handle);
        return handle;
    }
    void append(const std::string& text) {
        // text and textLength change together in one update, because the relay compares the length
        // with its offset and then cuts the text at that offset.
        box->update([&](LocalPreview& p) {
            p.text += text;
            p.textLength += scalarCount(text);
        });
    }
    std::vector<JSON> checkpoints() const {
        std::vector<JSON> bodies;
        for (const auto& request : requestsTo("/checkpoint")) bodies.push_back(bodyOf(request));
        return bodies;
    }
};

TEST_F(RelayFixture, SendsTextInPiecesThenTheStageThenTheMeasurements) {
    // Three pieces: 4096 + 4096 + 1808. Every event needs a tick of its own, so the second
    // advanced below covers at least five ticks.
    append(std::string(10'000, 'x'));
    box->update([](LocalPreview& p) { p.metrics = {{"total_ms", 5}}; });
    relay();
    loop.advance(1s);
    const auto sent = checkpoints();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0]["sequence"], JSON(1));
    EXPECT_EQ(sent[0]["event"]["offset"], JSON(0));
    EXPECT_EQ(sent[1]["event"]["offset"], JSON(4096));
    EXPECT_EQ(sent[2]["event"]["offset"], JSON(8192));
    EXPECT_EQ(sent[2]["event"]["delta"].stringRef()->size(), 1808u);
    // The stage the preview started with is news to the service too and follows the text.
    EXPECT_EQ(sent[3]["event"], JSON::object({{"kind", "stage"}, {"name", "waiting_permission"}}));
    EXPECT_EQ(sent[4]["event"], JSON::object({{"kind", "diagnostics"}, {"metrics", JSON::object({{"total_ms", 5}})}}));
    EXPECT_EQ(sent[4]["sequence"], JSON(5));
    EXPECT_EQ(sent[4]["token"], JSON::object({{"lease", "t"}}));
    loop.advance(1s);
    EXPECT_EQ(checkpoints().size(), 5u);  // nothing new, nothing sent
}

TEST_F(RelayFixture, SendsNothingWhenTheServiceTakesNoProgress) {
    append("hello");
    relay(false);
    loop.advance(2s);
    EXPECT_TRUE(checkpoints().empty());
}

TEST_F(RelayFixture, TakesUpTheServicesCheckpointAfterAMismatch) {
    append(std::string(6'000, 'y'));
    replies["/checkpoint"] = {409, R"({"error":{"code":"CHECKPOINT_MISMATCH"}})"};
    relay();
    loop.advance(200ms);
    ASSERT_EQ(checkpoints().size(), 1u);
    replies.erase("/checkpoint");
    const std::string held(5'000, 'y');
    // The service holds 5000 of the 6000 scalars under the matching hash, so the relay goes on
    // with event 8 at offset 5000 and the remaining 1000.
    replies["/checkpoint-state"] = {
        200, R"({"length":5000,"sequence":7,"text_hash":")" + hexEncode(crypto::sha256(held)) + "\"}"};
    // First the second of waiting after the failure, then time for a tick with the read and the
    // append.
    loop.advance(1s);
    loop.advance(200ms);
    const auto sent = checkpoints();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1]["sequence"], JSON(8));
    EXPECT_EQ(sent[1]["event"]["offset"], JSON(5000));
    EXPECT_EQ(sent[1]["event"]["delta"].stringRef()->size(), 1000u);
}

TEST_F(RelayFixture, StopsForGoodWhenTheServicesTextIsNotAPrefix) {
    append("abc");
    replies["/checkpoint"] = {503, ""};
    // The length fits, but 00 is not the 64-digit hash of abc, so the checkpoint is rejected.
    replies["/checkpoint-state"] = {200, R"({"length":3,"sequence":1,"text_hash":"00"})"};
    relay();
    loop.advance(200ms);
    loop.advance(1s);
    loop.advance(200ms);
    EXPECT_EQ(requestsTo("/checkpoint-state").size(), 1u);
    loop.advance(5s);
    EXPECT_EQ(checkpoints().size(), 1u);

    // Refused outright (404): nothing more either.
    replies["/checkpoint"] = {404, ""};
    // A second relay starts with fresh state and sends its one event; with the earlier one that
    // makes two, and the 404 turns this relay off as well.
    auto second = relay();
    loop.advance(1s);
    EXPECT_EQ(checkpoints().size(), 2u);
}

}  // namespace
}  // namespace orvan
