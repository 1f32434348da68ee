/*
 * Drives a chat turn runner through whole turns and single steps on a run loop whose manual clock
 * the tests move, with HTTP answers, stream events and tokens supplied by scripted objects. A test
 * queues the answers, starts a task, lets the loop jump from timer to timer until the task ends or
 * gets stuck, then compares the requests, pauses, reports and the checkpoint file with what it
 * expects. The fixture's members are shared by the runner and the test, so their construction
 * order and the moment an answer is queued both matter. The last test needs no loop: it feeds
 * events straight into the function that turns them into progress.
 */
#include "chat/turns/ChatTurnRunner.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/platform/PlatformToolsSupport.h"
#include "core/service/InjectedTime.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/chat/TestDisk.h"
#include "tests/support/chat/TurnPlatform.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::FakeHTTPTransport;
using testing::FakeTokenProvider;
using testing::ScriptedStreamTransport;
using namespace testing::turns;

// A free coroutine rather than a coroutine lambda: both parameters are copied or moved into its
// own frame, so the task stays valid after the callable that made it is gone. The vector it points
// at must outlive the task.
Task<void> collect(std::vector<TurnProgress>* into, TurnProgress progress) {
    into->push_back(std::move(progress));
    co_return;
}

// Members are built from top to bottom and later ones use earlier ones: the loop takes the clock,
// the file work takes the loop, and the store takes the temporary folder. The runner comes last
// because make() hands over or captures nearly everything above it; moving it up would pass on
// members that do not exist yet.
struct RunnerTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    ::orvan::testing::BlockingWorkOnLoop files{loop};  // the runner's file work, run as the loop is driven
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    std::shared_ptr<ScriptedStreamTransport> stream = std::make_shared<ScriptedStreamTransport>();
    TemporaryDirectory temp;
    TurnStore store{temp.path() / "Turns"};
    ::orvan::testing::TestDisk disk{store};  // the test's own reads and writes
    Platform platform;
    std::vector<double> pauses;
    std::vector<TurnProgress> reports;
    // Read through a lambda at the time of use, so a test can change it after the runner is built.
    // At 1.0 the computed waits stay round numbers such as 1, 2 and 4.
    double jitter = 1.0;
    ChatTurnRunner runner = make();

    // Tests that loop over cases call this again after replacing the platform, because a new
    // Platform has lost the standing answers. The HTTP fallback looks the platform up through the
    // fixture, so it sees the replacement. The standing reads give revision 9 while turn() starts
    // at 4, which lets a test tell a refreshed revision from the checkpoint's own.
    void SetUp() override {
        PlatformToolsSupport::shared().forget();
        http->setFallback([this](const HTTPRequest& request) { return platform.answer(request); });
        platform.always("GET v1/chat/sessions/s1/messages", 200, messages(9));
        platform.always("GET v1/chat/sessions/s1", 200, session(9));
    }
    void TearDown() override { PlatformToolsSupport::shared().forget(); }

    ChatTurnRunner make() {
        ChatTurnRunner::Extras extras;
        extras.jitter = [this] { return jitter; };
        extras.boundNow = monotonicNowOn(clock);
        extras.files = &files;
        auto sleep = pauseOn(clock);
        return ChatTurnRunner(
            PlatformChat(PlatformClient(*URL::parse(kBase), tokens, http)), tokens, store, stream,
            [this, sleep](double seconds) {
                // The length is noted when the pause is asked for, before any time passes. A test
                // can therefore see that the runner is waiting while the wait is still open, and a
                // pause that is cancelled later is still in the list.
                pauses.push_back(seconds);
                return sleep(seconds);
            },
            wallNowOn(clock), extras);
    }
    ChatTurnRunner::Report report() {
        return [this](TurnProgress progress) { return collect(&reports, std::move(progress)); };
    }

    // With a session the checkpoint names s1 and carries no data for making one; without, it has
    // no session id and holds the model, prompt, title and the key for the creating post. Both
    // start at revision 4 and ask for the tool group "files", so a missing "tools" field in a post
    // means the runner dropped it.
    TurnCheckpoint turn(bool withSession = true) {
        TurnCheckpoint::Body body;
        body.text = "Question";
        body.tools = std::vector<std::string>{"files"};
        std::optional<TurnCheckpoint::NewSession> fresh;
        if (!withSession)
            fresh = TurnCheckpoint::NewSession{"model-a", "system", "Title", false, "orvan:chat:session:k"};
        return TurnCheckpoint::make(kID, "iss", "sub", "dev-1",
                                    withSession ? std::optional<std::string>("s1") : std::nullopt, fresh, body, 4,
                                    clock.wallNow());
    }
    std::shared_ptr<ChatTurnRunner::Turn> working(TurnCheckpoint checkpoint) {
        auto t = std::make_shared<ChatTurnRunner::Turn>();
        // Progress is taken from the checkpoint before the checkpoint is moved away; the other
        // order would read a moved-from value. This is the shape for tests that call one step
        // directly instead of run().
        t->progress = TurnProgress::from(JobState::starting(), checkpoint);
        t->checkpoint = std::move(checkpoint);
        t->report = report();
        return t;
    }

    // Runs the loop, moving the clock on to each timer, until the task ends.
    template <class T>
    void settle(const TaskHandle<T>& handle) {
        // Returns with the task unfinished when nothing is ready and no timer is set, as when the
        // runner listens on an open stream connection. Tests use that to stop at the connection,
        // send events and settle again. The bound ends the loop for a task that would set new
        // timers for ever.
        for (int i = 0; i < 100000 && !handle.isDone(); ++i) {
            loop.runUntilIdle();
            if (handle.isDone()) break;
            auto next = clock.nextDue();
            if (!next) break;
            loop.advance(*next);
        }
    }
    template <class T>
    T drive(Task<T> task) {
        auto handle = spawn(loop, std::move(task));
        settle(handle);
        // A stuck task becomes a test error here instead of a wait that nothing would end. A task
        // that failed rethrows its own error from wait(), which is what the tests for thrown
        // errors catch.
        if (!handle.isDone()) throw Error("the task did not end");
        return handle.wait();
    }
    std::optional<TurnCheckpoint> saved() const { return disk.read(kID); }
    std::vector<std::string> reportedSteps() const {
        std::vector<std::string> steps;
        for (const auto& r : reports) {
            // Gives "phase:step", or "phase:reason" when there is no step, or "phase:" with
            // neither. A network wait reads "waiting:network" and normal writing
            // "running:writing".
            steps.push_back(std::string(toString(r.state.phase)) + ":" +
                            r.state.step.value_or(r.state.reason.value_or("")));
        }
        return steps;
    }
};

// --- a whole turn ---

TEST_F(RunnerTest, NewChatTurnRunsFromSessionToFinish) {
    // Answers queued with on() are used up one at a time and in order, ahead of a standing answer
    // from always(). Here the new session brings revision 2, so the post must expect 2 and not the
    // checkpoint's 4.
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.on("POST v1/chat/sessions/s1/turns", 200, answer());
    stream->answer(200, delta(1, "Hel") + delta(2, "lo") + kDone, "text/event-stream");

    const TurnResult result = drive(runner.run(turn(false), report()));

    EXPECT_EQ(platform.calls,
              (std::vector<std::string>{"POST v1/chat/sessions", "POST v1/chat/sessions/s1/turns",
                                        "GET v1/chat/sessions/s1/messages", "GET v1/chat/sessions/s1"}));
    EXPECT_EQ(platform.keys[0], "orvan:chat:session:k");
    EXPECT_EQ(platform.keys[1], kKey + "0");
    EXPECT_EQ(platform.bodies[1]["expected_revision"], 2);
    EXPECT_EQ(platform.bodies[1]["tools"], json({"files"}));
    ASSERT_EQ(stream->requests.size(), 1u);
    EXPECT_EQ(stream->requests[0].url, kBase + "v1/ai/operations/op-1/events");
    EXPECT_EQ(stream->requests[0].headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(std::count(tokens->asked.begin(), tokens->asked.end(), 240.0), 1);

    // The first three reports mark fixed points: before the session exists, once its id is known,
    // and once the post is accepted and names the operation. How many text reports follow depends
    // on the rate limit, hence the lower bound, but the last one must hold the whole text "Hello".
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0].state, JobState::starting());
    EXPECT_FALSE(reports[0].sessionID);
    EXPECT_EQ(reports[1].state, JobState::starting());
    EXPECT_EQ(reports[1].sessionID, "s1");
    EXPECT_EQ(reports[2].state, JobState::running("writing"));
    EXPECT_EQ(reports[2].operationID, "op-1");
    EXPECT_EQ(reports[2].tools, std::vector<std::string>{"web_search"});
    EXPECT_EQ(reports.back().text, "Hello");

    EXPECT_EQ(result.state, JobState::finished());
    EXPECT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.revision, 9);
    EXPECT_TRUE(result.session);
    EXPECT_FALSE(saved());  // the checkpoint is gone
}

// The created session says it has no tools, so the "files" group of the checkpoint must be gone
// from the very first post. The refused post ends the turn as failed, and the closing read of the
// messages fails too without changing that state.
TEST_F(RunnerTest, ASessionThatAnswersNoToolsDropsTheToolGroups) {
    platform.on("POST v1/chat/sessions", 200, session(2, false));
    platform.on("POST v1/chat/sessions/s1/turns", 402, refusal("insufficient_credit"));
    platform.always("GET v1/chat/sessions/s1/messages", 500, refusal("unavailable", true));
    auto handle = spawn(loop, runner.run(turn(false), report()));
    settle(handle);
    EXPECT_EQ(handle.wait().state.phase, JobPhase::failed);
    EXPECT_FALSE(platform.bodies[1].contains("tools"));
    EXPECT_EQ(handle.wait().revision, 2);  // the messages read failed: the checkpoint's revision
}

// A plain file sits where the store needs its folder, so the first save cannot work. The
// checkpoint has to be on disk before anything is sent, otherwise a restart could not tell that a
// turn was under way; the error therefore comes out before the first request and the first report.
TEST_F(RunnerTest, AFailingFirstSaveSendsAndReportsNothing) {
    ::orvan::testing::TestDisk::write(temp.path() / "Turns", std::string_view("a file"));
    EXPECT_THROW(drive(runner.run(turn(false), report())), FileError);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(reports.empty());
}

// --- cancel path and stop ---

TEST_F(RunnerTest, StoppedTurnsCancelTheirOperationOrLearnItFirst) {
    struct Case {
        const char* name;
        bool viaStop;
        std::optional<std::string> operation;
        bool sent;
        int postStatus;
        std::vector<std::string> calls;
    };
    // Whatever comes first, a stopped turn ends with these two reads. They are added to each
    // case's own requests, and a turn that was never sent makes nothing but these.
    const std::vector<std::string> reads{"GET v1/chat/sessions/s1/messages", "GET v1/chat/sessions/s1"};
    auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), reads.begin(), reads.end());
        return first;
    };
    // A turn that was sent without learning its operation is posted again to get the id, op-1
    // here, and then that operation is cancelled. If the repeated post is refused there is no id
    // to cancel, and the turn still ends as stopped. A known operation is cancelled directly, with
    // no post.
    const Case cases[] = {
        {"operation known", false, "op-7", true, 200, with({"POST v1/ai/operations/op-7/cancel"})},
        {"sent, operation unknown", false, std::nullopt, true, 200,
         with({"POST v1/chat/sessions/s1/turns", "POST v1/ai/operations/op-1/cancel"})},
        {"re-post fails", false, std::nullopt, true, 409, with({"POST v1/chat/sessions/s1/turns"})},
        {"never sent", false, std::nullopt, false, 200, reads},
        {"stop, operation known", true, "op-7", true, 200, with({"POST v1/ai/operations/op-7/cancel"})},
        {"stop, sent", true, std::nullopt, true, 200,
         with({"POST v1/chat/sessions/s1/turns", "POST v1/ai/operations/op-1/cancel"})},
        {"stop, never sent", true, std::nullopt, false, 200, reads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = Platform();
        SetUp();
        reports.clear();
        platform.on("POST v1/chat/sessions/s1/turns", c.postStatus,
                    c.postStatus == 200 ? answer() : refusal("session_busy"));
        platform.always("POST v1/ai/operations/op-7/cancel", 200, "{}");
        platform.always("POST v1/ai/operations/op-1/cancel", 200, "{}");
        TurnCheckpoint checkpoint = turn();
        checkpoint.tools.reset();
        checkpoint.body.tools.reset();
        checkpoint.operationID = c.operation;
        checkpoint.turnSent = c.sent;
        // A file in the making is planted so that the check below can show stop() clearing it in
        // its report. The cancel flag is set beforehand just for run(), which then acts as a
        // resumed turn whose stop was already on disk; stop() has to set the flag itself.
        checkpoint.making = TurnMaking{"c", "n", "l"};
        checkpoint.cancelRequested = !c.viaStop;
        const TurnResult result =
            drive(c.viaStop ? runner.stop(checkpoint, report()) : runner.run(checkpoint, report()));
        EXPECT_EQ(result.state, JobState::stopped());
        EXPECT_EQ(platform.calls, c.calls);
        // The repeated post keeps key 0, so it counts as the same request as the first one and not
        // as a second question. The cancel has a key made from the turn's id, which stays the same
        // however often the cancel is tried.
        for (std::size_t i = 0; i < platform.calls.size(); ++i) {
            if (platform.calls[i].ends_with("/cancel"))
                EXPECT_EQ(platform.keys[i], "orvan:chat:cancel:" + kID.lowercase());
            if (platform.calls[i].ends_with("/turns")) EXPECT_EQ(platform.keys[i], kKey + "0");
        }
        if (c.viaStop) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].state, JobState::stopping("cancelling"));
            EXPECT_FALSE(reports[0].making);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        EXPECT_FALSE(saved());
    }
}

// A cancel refused with 403 throws and leaves the checkpoint with the stop recorded, so a later
// run picks the cancel up again. Removing the file at this point would lose the stop while the
// operation may still be running.
TEST_F(RunnerTest, AFailedCancelKeepsTheStopOnDisk) {
    platform.on("POST v1/ai/operations/op-7/cancel", 403, refusal("forbidden"));
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-7";
    const OrvanAPIError error = testing::apiErrorOf([&] { drive(runner.stop(checkpoint, report())); });
    EXPECT_EQ(error.code(), "forbidden");
    ASSERT_TRUE(saved());
    EXPECT_TRUE(saved()->cancelRequested);

    // An operation the platform no longer knows can never be cancelled: the turn ends failed and its file goes,
    // whether the stop runs now or at the next start.
    for (bool viaStop : {true, false}) {
        SCOPED_TRACE(viaStop ? "stop" : "run");
        platform.on("POST v1/ai/operations/op-7/cancel", 404, refusal("not_found"));
        checkpoint.cancelRequested = !viaStop;
        const TurnResult result = drive(viaStop ? runner.stop(checkpoint, report()) : runner.run(checkpoint, report()));
        EXPECT_EQ(result.state, JobState::failed("not_found"));
        EXPECT_FALSE(saved());
    }
}

// --- refusals of the post ---

TEST_F(RunnerTest, UnknownToolGroupsAreDroppedOnceUnderTheNextKey) {
    // The first refusal drops the tool groups and moves the key from 0 to 1, because the body is
    // now different. The second finds nothing left to drop, so the turn fails with that code. No
    // wait lies between the two posts.
    platform.on("POST v1/chat/sessions/s1/turns", 422, refusal("tool_group_unknown"));
    platform.on("POST v1/chat/sessions/s1/turns", 422, refusal("tool_group_unknown"));
    const TurnResult result = drive(runner.run(turn(), report()));
    std::vector<json> posts;
    std::vector<std::string> keys;
    // The platform's calls, keys and bodies grow together, one entry for each request, so the
    // index of a call also finds its key and body. The same holds for the queries used by the
    // polling test.
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] != "POST v1/chat/sessions/s1/turns") continue;
        posts.push_back(platform.bodies[i]);
        keys.push_back(platform.keys[i]);
    }
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].contains("tools"));
    EXPECT_FALSE(posts[1].contains("tools"));
    EXPECT_EQ(keys, (std::vector<std::string>{kKey + "0", kKey + "1"}));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(result.state, JobState::failed("tool_group_unknown"));
}

TEST_F(RunnerTest, RevisionConflictsAreRetriedThreeTimes) {
    // Four refusals cover the first post and three retries, after which the turn needs attention.
    // Each retry reads the revision again: 4 comes from the checkpoint, 11 from the single queued
    // answer, and then 9 twice from the standing one. The key goes up with each refresh, even when
    // the revision read is the same as before.
    for (int i = 0; i < 4; ++i)
        platform.on("POST v1/chat/sessions/s1/turns", 409, refusal("session_revision_conflict"));
    platform.on("GET v1/chat/sessions/s1/messages", 200, messages(11));
    const TurnResult result = drive(runner.run(turn(), report()));
    std::vector<std::string> keys;
    std::vector<json> revisions;
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] != "POST v1/chat/sessions/s1/turns") continue;
        keys.push_back(platform.keys[i]);
        revisions.push_back(platform.bodies[i]["expected_revision"]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{kKey + "0", kKey + "1", kKey + "2", kKey + "3"}));
    EXPECT_EQ(revisions, (std::vector<json>{4, 11, 9, 9}));
    EXPECT_EQ(result.state, JobState::needsAttention("changed_elsewhere"));
    EXPECT_TRUE(pauses.empty());
}

// The first refusal names no operation, so the runner waits 2 s and refreshes. The second names
// op-0, and the runner follows that operation's stream to its end instead of pausing, which is why
// there is one pause for two refusals. The stream answers are taken in order: the first belongs to
// op-0, the second to the turn's own operation.
TEST_F(RunnerTest, ABusySessionWaitsRefreshesAndPostsUnderTheNextKey) {
    platform.on("POST v1/chat/sessions/s1/turns", 409, refusal("session_busy"));
    platform.on("POST v1/chat/sessions/s1/turns", 409, refusal("session_busy", false, {{"operation_id", "op-0"}}));
    platform.on("POST v1/chat/sessions/s1/turns", 200, answer());
    stream->answer(200, kCaughtUp, "text/event-stream");  // the bound operation ends
    stream->answer(200, kDone, "text/event-stream");
    const TurnResult result = drive(runner.run(turn(), report()));
    EXPECT_EQ(result.state, JobState::finished());
    EXPECT_EQ(pauses, std::vector<double>{2.0});
    ASSERT_EQ(stream->requests.size(), 2u);
    EXPECT_EQ(stream->requests[0].url, kBase + "v1/ai/operations/op-0/events");
    JobState first = JobState::waiting("other_device");
    JobState second = first;
    second.operationID = "op-0";
    EXPECT_EQ(reports[1].state, first);
    EXPECT_EQ(reports[2].state, second);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] == "POST v1/chat/sessions/s1/turns") keys.push_back(platform.keys[i]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{kKey + "0", kKey + "1", kKey + "2"}));
}

// Nothing in the request changes between these attempts, so the key stays at 0 and the waits grow
// from 1 s to 2 s. This differs from a conflict or a busy session, where the revision is refreshed
// and the key moves on.
TEST_F(RunnerTest, RetryableRefusalsWaitAndResendTheSameKey) {
    platform.on("POST v1/chat/sessions/s1/turns", 503, refusal("unavailable", true));
    platform.on("POST v1/chat/sessions/s1/turns", 503, refusal("unavailable", true));
    platform.on("POST v1/chat/sessions/s1/turns", 200, answer());
    stream->answer(200, kDone, "text/event-stream");
    const TurnResult result = drive(runner.run(turn(), report()));
    EXPECT_EQ(result.state, JobState::finished());
    EXPECT_EQ(pauses, (std::vector<double>{1.0, 2.0}));
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] == "POST v1/chat/sessions/s1/turns") EXPECT_EQ(platform.keys[i], kKey + "0");
    }
}

TEST_F(RunnerTest, AcceptedPostsSayWhatTheAnswerIsDoing) {
    struct Case {
        std::string execution;
        bool compacting;
        bool research;
        JobState state;
    };
    // Compacting wins over the queue, and a queued answer wins over research. Research shows as
    // its own step once the execution is running, and plain running means writing.
    const Case cases[] = {
        {"queued", true, false, JobState::running("compacting")},
        {"queued", false, true, JobState::waiting("server_queue")},
        {"running", false, true, JobState::running("research_queued")},
        {"running", false, false, JobState::running("writing")},
    };
    for (const Case& c : cases) {
        platform.on("POST v1/chat/sessions/s1/turns", 200, answer(c.execution, c.compacting, 12));
        TurnCheckpoint checkpoint = turn();
        if (c.research) checkpoint.body.research = "deep";
        auto t = working(checkpoint);
        // An empty result means the post was accepted and the turn goes on to be followed; a value
        // would be the turn's final result. By then the operation id must be on disk, so that a
        // restart follows the operation instead of posting again. The answer's revision 12
        // replaces the 4 in the checkpoint.
        EXPECT_FALSE(drive(runner.submit(t)));
        EXPECT_EQ(t->progress.state, c.state) << c.execution;
        EXPECT_EQ(t->checkpoint.expectedRevision, 12);
        EXPECT_EQ(saved()->operationID, "op-1");
        EXPECT_TRUE(saved()->turnSent);
    }
}

TEST_F(RunnerTest, CancellingWhileWaitingKeepsWhatTheRunLearned) {
    platform.on("POST v1/chat/sessions/s1/turns", 409, refusal("session_revision_conflict"));
    platform.always("POST v1/chat/sessions/s1/turns", 503, refusal("unavailable", true));
    auto handle = spawn(loop, runner.run(turn(), report()));
    // The clock does not move here, so the run stops inside its first pause. Before that, the post
    // under key 0 met a conflict, the refresh brought revision 9 and key 1, and the second post
    // was told to wait. The cancelled run must leave all of this in the file.
    loop.runUntilIdle();
    ASSERT_EQ(pauses.size(), 1u);  // waiting before the next attempt
    handle.cancel();
    settle(handle);
    EXPECT_THROW(handle.wait(), CancellationError);
    ASSERT_TRUE(saved());
    EXPECT_TRUE(saved()->turnSent);
    EXPECT_EQ(saved()->conflictRetries, 1);
    EXPECT_EQ(saved()->key, kKey + "1");
    EXPECT_EQ(saved()->expectedRevision, 9);
}

TEST_F(RunnerTest, AResumedTurnGoesOnFromItsSavedFields) {
    // Sent before, no operation known: posted again under the saved key.
    TurnCheckpoint sent = turn();
    sent.turnSent = true;
    sent.key = kKey + "3";
    platform.on("POST v1/chat/sessions/s1/turns", 200, answer());
    stream->answer(200, kDone, "text/event-stream");
    drive(runner.run(sent, report()));
    // Nothing was queued for a session or a refresh, so the first post found is the resumed one.
    // It must go out under the saved key 3; starting again from key 0 would make it look like
    // another request.
    const auto post = std::find(platform.calls.begin(), platform.calls.end(), "POST v1/chat/sessions/s1/turns");
    ASSERT_NE(post, platform.calls.end());
    EXPECT_EQ(platform.keys[post - platform.calls.begin()], kKey + "3");

    // With an operation: followed at once, nothing reported before.
    reports.clear();
    TurnCheckpoint following = turn();
    following.operationID = "op-1";
    following.cursor = 40;
    stream->answer(200, kDone, "text/event-stream");
    drive(runner.run(following, report()));
    EXPECT_EQ(stream->requests.back().headers.value("Last-Event-ID"), "40");
}

// --- following ---

TEST_F(RunnerTest, EventsMoveTheCursorAndAreSavedAndReportedAtBoundedRates) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    // No stream answer is queued, so the connection stays open and the test sends events by hand.
    // Time moves only where advance() is called, which lets the limits of 0.033 s for text reports
    // and 2 s for saves be tried from both sides.
    auto handle = spawn(loop, runner.run(checkpoint, report()));
    loop.runUntilIdle();
    ASSERT_EQ(stream->connections.size(), 1u);
    auto send = [&](const std::string& text) {
        stream->last().send(text);
        loop.runUntilIdle();
    };
    send(delta(5, "a"));
    EXPECT_EQ(reports.size(), 1u);  // the first change is reported at once
    EXPECT_FALSE(saved()->cursor);  // but not saved within 2 s
    send(delta(6, "b"));
    EXPECT_EQ(reports.size(), 1u);  // text only, within 0.033 s
    loop.advance(std::chrono::milliseconds(40));
    send(delta(7, "c"));
    EXPECT_EQ(reports.size(), 2u);
    // A label of nothing but white space is replaced by a default text. A file in the making
    // changes more than the text, so it passes both limits: it is reported and saved at once, and
    // the save also takes along the cursor and text held back so far.
    send(frame(8, "tool_started", {{"call_id", "k"}, {"name", "make"}, {"label", "  \n"}}));
    EXPECT_EQ(reports.size(), 3u);  // not only text: at once
    EXPECT_EQ(saved()->cursor, 8);  // the file being made: saved at once
    EXPECT_EQ(saved()->making->label, "Making a file\u2026");
    // An event of an unknown kind still moves the cursor to 9, but in memory alone, as the last
    // save is too recent. The next save, more than 2 s later, writes 9, and the delta without an
    // id adds its "d" without touching the cursor.
    send(frame(9, "nonsense", json::object()));
    EXPECT_EQ(saved()->cursor, 8);
    loop.advance(std::chrono::milliseconds(2100));
    send("event: delta\ndata: {\"data\":{\"text\":\"d\"}}\n\n");  // no id: the cursor stays
    EXPECT_EQ(saved()->cursor, 9);
    EXPECT_EQ(saved()->text, "abcd");
    send(frame(10, "file_ready",
               {{"call_id", "k"}, {"file_id", "f"}, {"name", "a.md"}, {"mime", "text/markdown"}, {"size", 3}}));
    EXPECT_EQ(saved()->cursor, 10);
    EXPECT_FALSE(saved()->making);
    send(kDone);
    settle(handle);
    EXPECT_EQ(handle.wait().state, JobState::finished());
    EXPECT_EQ(reports.back().files.size(), 1u);
}

TEST_F(RunnerTest, AFailingSaveWhileFollowingEndsTheRunWithItsError) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    auto handle = spawn(loop, runner.run(checkpoint, report()));
    loop.runUntilIdle();
    ASSERT_EQ(stream->connections.size(), 1u);
    // The store's folder is swapped for a plain file in the middle of the run, so the next save
    // fails. Both events arrive in one piece, which shows that the second is not applied once the
    // save for the first has failed: no report carries the text "late".
    std::filesystem::remove_all(temp.path() / "Turns");
    ::orvan::testing::TestDisk::write(temp.path() / "Turns", std::string_view("a file"));
    // A file being made is saved at once; the events behind it are not taken, and the stream is not followed again.
    stream->last().send(frame(4, "tool_started", {{"call_id", "k"}, {"name", "make"}, {"label", "x"}}) +
                        delta(5, "late"));
    settle(handle);
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), FileError);
    EXPECT_EQ(stream->requests.size(), 1u);
    EXPECT_TRUE(stream->last().terminated());
    for (const auto& r : reports) EXPECT_EQ(r.text, "");
}

TEST_F(RunnerTest, ReconnectionsShowAsWaitingAndFollowOnFromTheCursor) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    stream->answer(200, delta(3, "a"), "text/event-stream");  // ends without caught_up
    // The first stream ends after event 3 without saying it has caught up, four attempts are
    // refused, and the sixth request stays open because no answer is left for it. It must ask to
    // go on from 3. The state returns to writing when the connection is back, before any new event
    // arrives.
    for (int i = 0; i < 4; ++i) stream->answer(503, refusal("unavailable", true));
    auto handle = spawn(loop, runner.run(checkpoint, report()));
    settle(handle);  // stops at the open connection after the failures
    ASSERT_EQ(stream->connections.size(), 1u);
    EXPECT_EQ(stream->requests.back().headers.value("Last-Event-ID"), "3");
    const auto steps = reportedSteps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "waiting:network"), steps.end());
    EXPECT_EQ(steps.back(), "running:writing");
    stream->last().send(kDone);
    settle(handle);
    EXPECT_EQ(handle.wait().state, JobState::finished());
}

TEST_F(RunnerTest, AnOperationThatHasNotEndedIsFollowedAgain) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    // Having caught up means the stream has no more to give, not that the operation has ended. The
    // snapshot still says running, so the runner waits 0.5 s and follows again instead of
    // finishing with no text.
    stream->answer(200, snapshot("running", "") + kCaughtUp, "text/event-stream");
    stream->answer(200, delta(1, "done") + kDone, "text/event-stream");
    platform.on("GET v1/ai/operations/op-1", 200, json{{"id", "op-1"}, {"execution", "running"}}.dump());
    const TurnResult result = drive(runner.run(checkpoint, report()));
    EXPECT_EQ(result.state, JobState::finished());
    EXPECT_EQ(stream->requests.size(), 2u);
    EXPECT_EQ(reports.back().text, "done");
    EXPECT_EQ(pauses, std::vector<double>{0.5});
}

TEST_F(RunnerTest, HowTheStreamEnds) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<int> operationRead;  // status of the operation read, when made
        std::optional<JobState> state;     // nothing: the run throws
    };
    // A revoked session is thrown and keeps the checkpoint, so the turn can go on after a new
    // sign-in, while another refusal ends the turn. The operation is read separately when the
    // stream leaves the end open: with no snapshot, or with one that succeeded but whose funding
    // is still "held". If that read fails as well, the outcome is unknown.
    const Case cases[] = {
        {"revoked", 401, refusal("session_revoked"), std::nullopt, std::nullopt},
        {"refused", 403, refusal("forbidden"), std::nullopt, JobState::failed("forbidden")},
        {"no snapshot, read fails", 200, kCaughtUp, 404, JobState::needsAttention("outcome_unknown")},
        {"no snapshot, read says failed", 200, kCaughtUp, 200, JobState::failed("bug")},
        {"unfunded end is read", 200, snapshot("succeeded", "held") + kCaughtUp, 200, JobState::failed("bug")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = Platform();
        SetUp();
        TurnCheckpoint checkpoint = turn();
        checkpoint.operationID = "op-1";
        stream->answer(c.status, c.body, c.status == 200 ? "text/event-stream" : "application/json");
        if (c.operationRead) {
            platform.on(
                "GET v1/ai/operations/op-1", *c.operationRead,
                *c.operationRead == 200 ? json{{"id", "op-1"}, {"execution", "failed"}}.dump() : refusal("not_found"));
        }
        if (!c.state) {
            const OrvanAPIError error = testing::apiErrorOf([&] { drive(runner.run(checkpoint, report())); });
            EXPECT_EQ(error.status(), 401);
            EXPECT_EQ(error.code(), "session_revoked");
            EXPECT_TRUE(saved());
            continue;
        }
        EXPECT_EQ(drive(runner.run(checkpoint, report())).state, *c.state);
        const bool read = std::find(platform.calls.begin(), platform.calls.end(), "GET v1/ai/operations/op-1") !=
                          platform.calls.end();
        EXPECT_EQ(read, c.operationRead.has_value());
    }
}

// --- polling ---

TEST_F(RunnerTest, WithoutAStreamTheOperationIsPolledToItsEnd) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    stream->answer(404, refusal("not_found"));
    const std::string route = "GET v1/ai/operations/op-1";
    // Of these four events just the first counts: one has no id, one repeats id 1, and one is
    // empty. The next read asks for what comes after 1, the highest event id taken. The
    // "next_cursor" values are not used for that, as the following answer shows: it offers 2
    // without events, and the query stays at 1.
    platform.on(route, 200,
                json{{"events",
                      {{{"id", 1}, {"kind", "delta"}, {"data", {{"text", "Hi"}}}},
                       {{"kind", "delta"}, {"data", {{"text", "no id"}}}},
                       {{"id", 1}, {"kind", "delta"}, {"data", {{"text", "again"}}}},
                       json::object()}},
                     {"next_cursor", "c2"}}
                    .dump());
    platform.on(route, 200, json{{"events", json::array()}, {"next_cursor", 2}}.dump());  // nothing new
    platform.on(
        route, 200,
        json{{"events", {{{"id", 2}, {"kind", "delta"}, {"data", {{"text", "!"}}}}}}, {"execution", "running"}}.dump());
    // A body that cannot be parsed does not end the polling; the same position, after=2, is asked
    // for again. Five reads with three pauses mean that one of the four follow-on reads is made
    // without waiting.
    platform.on(route, 200, "not json");
    platform.on(route, 200, json{{"execution", "succeeded"}, {"funding", "released"}}.dump());
    const TurnResult result = drive(runner.run(checkpoint, report()));
    EXPECT_EQ(result.state, JobState::finished());
    std::vector<std::string> queries;
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] == route) queries.push_back(platform.queries[i]);
    }
    EXPECT_EQ(queries, (std::vector<std::string>{"", "after=1", "after=1", "after=2", "after=2"}));
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(reports.back().text, "Hi!");
}

TEST_F(RunnerTest, PollingRetriesForAMinuteAfterTheLastAnswer) {
    TurnCheckpoint checkpoint = turn();
    checkpoint.operationID = "op-1";
    platform.on("GET v1/ai/operations/op-1", 503, refusal("unavailable", true));
    platform.on("GET v1/ai/operations/op-1", 200, json{{"execution", "running"}}.dump());
    platform.always("GET v1/ai/operations/op-1", 503, refusal("unavailable", true));
    const OrvanAPIError error = testing::apiErrorOf([&] { drive(runner.poll(working(checkpoint))); });
    EXPECT_EQ(error.code(), "gateway_busy");
    EXPECT_TRUE(error.retryable());
    // 1 s before the answer, the 0.5 s poll wait, then a fresh series: 1, 2, 4, 4, ... until a minute has gone.
    ASSERT_GE(pauses.size(), 4u);
    EXPECT_EQ(std::vector<double>(pauses.begin(), pauses.begin() + 5), (std::vector<double>{1, 0.5, 1, 2, 4}));
    // Sums the waits since the one good answer: 1 + 2 + 15 × 4 = 63 s. Without the last 4 s it is
    // 59, still inside the minute, so one more attempt was due. The error at the end is a general
    // retryable one, not the last refusal's own code.
    double waited = 0;
    for (std::size_t i = 2; i < pauses.size(); ++i) waited += pauses[i];
    EXPECT_GE(waited, 60);
    EXPECT_LT(waited - pauses.back(), 60);
}

// --- retry pauses, refresh and finish ---

TEST_F(RunnerTest, PausesBeforeRetriesFollowTheirSchedule) {
    // The same retry object is passed on each round, so its counters carry over and the series
    // grows; a new object starts again from the first wait. The list is cleared first so that it
    // shows this series alone.
    auto run = [&](JobState state, std::shared_ptr<ChatTurnRunner::Retry> retry, std::optional<double> after, int n) {
        pauses.clear();
        for (int i = 0; i < n; ++i) drive(runner.pauseBeforeRetry(state, retry, after));
        return pauses;
    };
    auto series = [] { return std::make_shared<ChatTurnRunner::Retry>(); };

    JobState capacity = JobState::waiting("capacity");
    auto retry = series();
    EXPECT_EQ(run(capacity, retry, std::nullopt, 5), (std::vector<double>{1, 2, 4, 5, 5}));
    EXPECT_EQ(retry->capacityAttempt, 5);
    EXPECT_EQ(retry->attempt, 0);
    // The state's own numbers replace the default capacity series: first the listed 10, then 15,
    // the lower of the two that follow. A wait named by the server is used in place of the step,
    // so 12 replaces 10. Capacity waits have a counter of their own and leave the ordinary one at
    // 0.
    capacity.backoff = CapacityBackoff{{10}, 20, 15};
    EXPECT_EQ(run(capacity, series(), std::nullopt, 2), (std::vector<double>{10, 15}));
    EXPECT_EQ(run(capacity, series(), 12.0, 1), (std::vector<double>{12}));

    retry = series();
    // A network wait with a server time lasts at least 30 s: 10 becomes 30, while 45 stays 45. It
    // counts in neither counter, so a later ordinary retry still starts from its first wait.
    EXPECT_EQ(run(JobState::waiting("network"), retry, 10.0, 1), (std::vector<double>{30}));
    EXPECT_EQ(run(JobState::waiting("network"), retry, 45.0, 1), (std::vector<double>{45}));
    EXPECT_EQ(*retry, ChatTurnRunner::Retry{});

    // Jitter is applied after the cap of 4 s, so 1.1 gives 4.4 and not 4. A time named by the
    // server is kept exactly: 7 stays 7 here, where jitter would have made it 7.7.
    jitter = 0.9;
    EXPECT_EQ(run(JobState::starting(), series(), std::nullopt, 4), (std::vector<double>{0.9, 1.8, 3.6, 3.6}));
    jitter = 1.1;
    retry = series();
    const auto high = run(JobState::starting(), retry, std::nullopt, 3);
    EXPECT_DOUBLE_EQ(high[2], 4.4);
    EXPECT_EQ(run(JobState::starting(), series(), 7.0, 3), (std::vector<double>{7, 7, 7}));

    // A cancelled pause counts nothing.
    retry = series();
    auto handle = spawn(loop, runner.pauseBeforeRetry(JobState::starting(), retry, std::nullopt));
    loop.runUntilIdle();
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(retry->attempt, 0);
}

TEST_F(RunnerTest, RefreshingTheRevision) {
    // A turn without a session has no revision to read, so the refresh returns at once with no
    // request and no save.
    TurnCheckpoint draft = turn(false);
    EXPECT_FALSE(drive(runner.refreshRevision(working(draft))));
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_FALSE(saved());

    auto t = working(turn());
    // Starts at 2 to show that a refresh leaves the count of conflicts alone. A busy session
    // refreshes too, and counting there would use up the retries meant for conflicts.
    t->checkpoint.conflictRetries = 2;
    EXPECT_FALSE(drive(runner.refreshRevision(t)));
    EXPECT_EQ(t->checkpoint.expectedRevision, 9);
    EXPECT_EQ(t->checkpoint.key, kKey + "1");
    EXPECT_EQ(saved()->key, kKey + "1");
    EXPECT_EQ(t->checkpoint.conflictRetries, 2);

    // A refusal that fails the turn ends the refresh without a report; one that waits reports and reads again.
    platform.on("GET v1/chat/sessions/s1/messages", 402, refusal("insufficient_credit"));
    reports.clear();
    EXPECT_EQ(drive(runner.refreshRevision(t))->phase, JobPhase::failed);
    EXPECT_TRUE(reports.empty());
    platform.on("GET v1/chat/sessions/s1/messages", 429, refusal("rate_limited", true));
    EXPECT_FALSE(drive(runner.refreshRevision(t)));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(pauses, std::vector<double>{1});
}

TEST_F(RunnerTest, FinishIgnoresFailedReads) {
    platform.always("GET v1/chat/sessions/s1/messages", 500, refusal("unavailable", true));
    // The file is put there first so that its removal can be seen. The two closing reads stand
    // apart: the messages fail, giving an empty list and the checkpoint's revision 4, and the
    // session is still returned.
    disk.save(turn());
    const TurnResult result = drive(runner.finish(turn(), JobState::finished()));
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.revision, 4);
    EXPECT_TRUE(result.session);
    EXPECT_FALSE(saved());

    platform.calls.clear();
    const TurnResult draft = drive(runner.finish(turn(false), JobState::stopped()));
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_FALSE(draft.session);
}

// --- event mapping ---

TEST(ChatTurnRunnerEvents, EventsShapeTheProgress) {
    auto apply = [](TurnProgress& p, OperationEvent::Value value, bool research = false) {
        ChatTurnRunner::applyEvent(OperationEvent{std::move(value)}, p, research);
    };
    TurnProgress p;
    apply(p, OperationEvent::Delta{"a"});
    EXPECT_EQ(p.state, JobState::running("writing"));
    // A flag is planted to tell an untouched state from an equal new one. A delta that finds the
    // turn already writing must keep it; when the step changes, to research here, the state is
    // replaced and the flag goes.
    p.state.flags = {"marked"};
    apply(p, OperationEvent::Delta{"b"});
    EXPECT_EQ(p.state.flags, std::vector<std::string>{"marked"});  // already writing: unchanged
    apply(p, OperationEvent::Delta{"c"}, true);
    EXPECT_EQ(p.state, JobState::running("research_running"));
    EXPECT_EQ(p.text, "abc");

    // A step equal to the one just before it is dropped, but the same search after other steps is
    // listed again, so six calls give five steps. A page is shown by its host in the original
    // letter case; text that is no address is shown as it is, and a missing one as an empty
    // string.
    apply(p, OperationEvent::ToolCall{"web_search", "rain"});
    apply(p, OperationEvent::ToolCall{"web_search", "rain"});
    apply(p, OperationEvent::ToolCall{"web_fetch", "https://Docs.Example.com/a?b"});
    apply(p, OperationEvent::ToolCall{"web_fetch", "not an address"});
    apply(p, OperationEvent::ToolCall{"web_fetch", std::nullopt});
    apply(p, OperationEvent::ToolCall{"web_search", "rain"});
    EXPECT_EQ(p.steps, (std::vector<TurnStep>{TurnStep::searching("rain"), TurnStep::reading("Docs.Example.com"),
                                              TurnStep::reading("not an address"), TurnStep::reading(""),
                                              TurnStep::searching("rain")}));
    EXPECT_EQ(p.state, JobState::running("searching"));

    apply(p, OperationEvent::ToolStarted{"c1", "make", std::string(250, 'x')});
    EXPECT_EQ(p.making->label.size(), 200u);
    // The file in the making is cleared by a ready file with the same call id or by new text, not
    // by a file from another call. A file id that comes again replaces its entry in place, so f1
    // keeps the first position with its new name and size.
    apply(p, OperationEvent::FileReady{"other", "f1", "a", "m", 1});
    EXPECT_TRUE(p.making);
    apply(p, OperationEvent::FileReady{"c1", "f2", "b", "m", 2});
    apply(p, OperationEvent::FileReady{"c2", "f1", "a2", "m", 3});
    EXPECT_FALSE(p.making);
    EXPECT_EQ(p.files, (std::vector<ChatFile>{ChatFile("f1", "a2", "m", 3), ChatFile("f2", "b", "m", 2)}));
    apply(p, OperationEvent::ToolStarted{"c3", "make", "Report"});
    apply(p, OperationEvent::Delta{"d"});
    EXPECT_FALSE(p.making);

    apply(p, OperationEvent::Sources{{{1, "u", "t", "2024"}}});
    EXPECT_EQ(p.sources, (std::vector<ChatSource>{{1, "u", "t", "2024"}}));
    // Each sources event replaces the whole list, so an empty one clears it.
    apply(p, OperationEvent::Sources{});
    EXPECT_TRUE(p.sources.empty());

    apply(p, OperationEvent::Progress{"queued", 3});
    EXPECT_EQ(p.state, JobState::running("research_queued"));
    apply(p, OperationEvent::Progress{"running", std::nullopt});
    EXPECT_EQ(p.state, JobState::running("research_running"));

    // Once set, the mark for shortened research input stays: a later accepted event without input
    // details does not clear it.
    apply(p, OperationEvent::Accepted{OperationEvent::ResearchInput{10, 5, false}});
    EXPECT_FALSE(p.researchTruncated);
    apply(p, OperationEvent::Accepted{OperationEvent::ResearchInput{10, 5, true}});
    apply(p, OperationEvent::Accepted{std::nullopt});
    EXPECT_TRUE(p.researchTruncated);

    // These kinds, and an event with no content at all, must leave the progress as it was. Even
    // "succeeded" does not finish the turn here, since the end is decided after the stream, where
    // funding and the separate read are weighed too.
    const TurnProgress before = p;
    apply(p, OperationEvent::ToolResult{"x", {}, std::nullopt});
    apply(p, OperationEvent::State{"succeeded", "settled", std::nullopt});
    apply(p, OperationEvent::Terminal{"stop"});
    apply(p, OperationEvent::Funding{"3"});
    apply(p, OperationEvent::Other{"x"});
    ChatTurnRunner::applyEvent(std::nullopt, p, false);
    EXPECT_EQ(p, before);
}

}  // namespace
}  // namespace orvan
