/*
 * Drives a ChatTurnHub through whole chat turns against a scripted platform and stream, on a
 * manual clock and two run loops, one for the hub's tasks and one for file work. The fixture
 * gathers events in a vector, and pump() turns both loops until neither has work. A typical test
 * begins an account, starts a checkpoint, pumps until the run has its stream, sends frames or a
 * stop, pumps again and checks events, jobs, platform calls and files. Running just one loop holds
 * a turn between two steps, which is how a stop or an account change is placed exactly.
 */
#include "chat/turns/ChatTurnHub.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/platform/PlatformToolsSupport.h"
#include "core/service/InjectedTime.h"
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
using Chat = ChatTurnHub::Chat;
using Event = ChatTurnHub::Event;

const UUID kOther = *UUID::parse("00000000-0000-4000-8000-0000000000B2");
const UUID kThird = *UUID::parse("00000000-0000-4000-8000-0000000000C3");

// Flattens an event to one short line for comparison. A UUID prints as 36 characters, so
// substr(34) keeps the last two: kOther shows as B2 and kThird as C3. A failure without a service
// code shows "-".
std::string describe(const Event& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Event::Changed>) {
                return "changed " + e.turn.id.uppercase().substr(34) + " " +
                       std::string(toString(e.turn.progress.state.phase));
            } else if constexpr (std::is_same_v<E, Event::Adopted>) {
                return "adopted " + e.session;
            } else if constexpr (std::is_same_v<E, Event::Ended>) {
                return "ended " + e.turn.id.uppercase().substr(34) + " " + std::string(toString(e.result.state.phase));
            } else {
                return "failed " + e.turn.id.uppercase().substr(34) + " " + e.code.value_or("-");
            }
        },
        event.value);
}

// Members are destroyed in reverse order, so the clock and the loops, declared first, outlive the
// store, the jobs and the hub that work on them. The hub is optional because SetUp builds it after
// the job manager has its account.
struct HubTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    RunLoop files{clock};  // the hub's and the runner's file work, pumped by the test
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    std::shared_ptr<ScriptedStreamTransport> stream = std::make_shared<ScriptedStreamTransport>();
    TemporaryDirectory temp;
    TurnStore store{temp.path() / "Turns"};
    ::orvan::testing::TestDisk disk{store};  // the test's own reads and writes
    Platform platform;
    std::shared_ptr<JobManager> jobs = JobManager::create(
        BudgetLimits::mac(4), wallNowOn(clock), [this](Duration d) { return sleepFor(clock, d); }, loop);
    // The observer lives as long as this pointer; resetting it would silence the events vector.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::vector<Event> events;
    // Read on each call of the account's runner factory, so a test can take runners away between
    // two begin calls.
    bool runnersAvailable = true;
    std::optional<ChatTurnHub> hub;

    void SetUp() override {
        // The tools support is shared by the whole process, so it is cleared before and after a
        // test; otherwise what one test learned could change the next.
        PlatformToolsSupport::shared().forget();
        http->setFallback([this](const HTTPRequest& request) { return platform.answer(request); });
        platform.always("GET v1/chat/sessions/s1/messages", 200, messages(9));
        platform.always("GET v1/chat/sessions/s1", 200, session(9));
        platform.always("POST v1/chat/sessions/s1/turns", 200, answer());
        platform.always("POST v1/ai/operations/op-1/cancel", 200, "{}");
        // The job manager gets the same issuer and subject that account() uses by default, so
        // turns started by the hub can register their jobs.
        loop.runUntilDone(jobs->begin(AccountKey{"iss", "sub"}));
        hub.emplace(loop, clock, &files);
        hub->observe(owner, [this](const Event& event) { events.push_back(event); });
    }
    void TearDown() override {
        // The hub's tasks end once cancelled; file work they wait for runs on the test's own file loop.
        hub->end();
        pump();
        hub.reset();
        PlatformToolsSupport::shared().forget();
    }

    ChatTurnRunner makeRunner() {
        ChatTurnRunner::Extras extras;
        // A constant factor of 1 makes retry pauses exact: 1, 2, 4 and then 4 seconds.
        extras.jitter = [] { return 1.0; };
        extras.boundNow = monotonicNowOn(clock);
        extras.files = &files;
        return ChatTurnRunner::onClock(PlatformChat(PlatformClient(*URL::parse(kBase), tokens, http)), tokens, store,
                                       stream, clock, extras);
    }
    // Builds an account whose factory makes a fresh runner on the shared fakes, or nullopt while
    // runnersAvailable is false. The lambda keeps a pointer to the fixture, so the account must
    // not outlive it.
    ChatTurnHub::Account account(const std::string& subject = "sub") {
        return {"iss", subject, jobs, [this]() -> std::optional<ChatTurnRunner> {
                    if (!runnersAvailable) return std::nullopt;
                    return makeRunner();
                }};
    }
    // Passing nullopt as sessionID makes a draft turn, which carries what is needed to create its
    // session. The created argument is an offset in seconds from the manual clock's wall time, cut
    // to a whole number: 1.9 counts as 1.
    TurnCheckpoint checkpoint(UUID id, std::optional<std::string> sessionID = "s1", double created = 0) {
        TurnCheckpoint::Body body;
        body.text = "Question";
        std::optional<TurnCheckpoint::NewSession> fresh;
        if (!sessionID) fresh = TurnCheckpoint::NewSession{"m", "sys", std::nullopt, false, "orvan:chat:session:k"};
        return TurnCheckpoint::make(id, "iss", "sub", "dev", std::move(sessionID), fresh, body, 4,
                                    clock.wallNow() + std::chrono::seconds(static_cast<long>(created)));
    }

    // Runs the file loop: its work stands for the blocking executor's, which may block.
    std::size_t runFiles() {
        // The permission lasts for this scope, so the main loop's tasks run without it.
        AllowBlocking fileWork;
        return files.runUntilIdle();
    }
    // Runs both loops until neither has anything left to do.
    void pump() {
        // Either loop can hand work to the other, so one pass is not enough: the rounds go on
        // until a whole round ran nothing on both. The bound keeps two loops that feed each other
        // forever from hanging the test.
        for (int i = 0; i < 1000; ++i) {
            if (loop.runUntilIdle() + runFiles() == 0) return;
        }
    }
    std::vector<std::string> described() const {
        std::vector<std::string> out;
        for (const auto& event : events) out.push_back(describe(event));
        return out;
    }
    // Asking for the jobs is itself a task, so the main loop runs until it has answered.
    std::vector<Job> registered() { return loop.runUntilDone(jobs->jobs()); }
    // Matches the full route text, method included, so a read and a post to the same path are
    // counted apart.
    int count(const std::string& route) const {
        return static_cast<int>(std::count(platform.calls.begin(), platform.calls.end(), route));
    }
};

TEST_F(HubTest, ADraftTurnRunsAdoptsItsSessionAndEnds) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    hub->begin(account());
    pump();
    ASSERT_TRUE(hub->start(checkpoint(kID, std::nullopt), "chat_turn", "pending text"));
    // Checked before any pumping: the turn is listed under its draft as soon as start returns, and
    // moves to the session once the run has created one.
    EXPECT_EQ(hub->turns(Chat::ofDraft(kID)).size(), 1u);
    pump();
    ASSERT_EQ(stream->connections.size(), 1u);
    EXPECT_TRUE(hub->turns(Chat::ofDraft(kID)).empty());
    EXPECT_EQ(hub->turns(Chat::ofSession("s1")).size(), 1u);
    const auto job = registered();
    ASSERT_EQ(job.size(), 1u);
    // The job keeps the draft's item reference even though its chat is now the session s1.
    EXPECT_EQ(job[0].item, ItemRef::chat("draft:" + kID.uppercase()));
    EXPECT_EQ(job[0].remote.operationID, "op-1");

    stream->last().send(delta(1, "Hi") + kDone);
    pump();
    const auto seen = described();
    // The run reports starting before it creates the session and again once it has one, hence the
    // entries on both sides of the adoption. Later progress events are left open; the last event
    // alone is pinned down.
    EXPECT_EQ(
        std::vector<std::string>(seen.begin(), seen.begin() + 4),
        (std::vector<std::string>{"changed C8 starting", "changed C8 starting", "adopted s1", "changed C8 starting"}));
    EXPECT_EQ(seen.back(), "ended C8 finished");
    const auto& ended = std::get<Event::Ended>(events.back().value);
    EXPECT_EQ(ended.turn.chat, Chat::ofSession("s1"));
    // The text handed to start comes back with the end of the turn, unchanged by the move from
    // draft to session.
    EXPECT_EQ(ended.turn.pending, "pending text");
    EXPECT_EQ(ended.result.messages.size(), 2u);
    EXPECT_TRUE(hub->turns().empty());
    EXPECT_EQ(registered()[0].state, JobState::finished());
}

TEST_F(HubTest, TurnsOfOneChatRunOneAfterAnother) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    // Moving the clock gives the second checkpoint a later creation time than the first.
    clock.advance(std::chrono::seconds(1));
    hub->start(checkpoint(kOther), "chat_turn", std::nullopt);
    pump();
    // One post although two turns were started: the second job is queued for the chat's slot and
    // sends its question after the first turn has ended.
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 1);
    auto jobsNow = registered();
    ASSERT_EQ(jobsNow.size(), 2u);
    EXPECT_EQ(jobsNow[1].state, JobState::queued("slot"));
    const auto inChat = hub->turns(Chat::ofSession("s1"));
    ASSERT_EQ(inChat.size(), 2u);
    EXPECT_EQ(inChat[0].id, kID);

    stream->last().send(kDone);
    pump();
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 2);
    stream->last().send(kDone);
    pump();
    EXPECT_TRUE(hub->turns().empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return std::holds_alternative<Event::Ended>(e.value); }),
              2);
}

// The run throws before any request: without a session it goes to createSession, which rejects a
// checkpoint with no newSession as invalid_request. The hub turns the exception into a Failed
// event and the job needs attention.
TEST_F(HubTest, RunsThatThrowEndAsFailed) {
    hub->begin(account());
    TurnCheckpoint broken = checkpoint(kID, std::nullopt);
    broken.newSession.reset();  // neither a session nor one to create
    hub->start(broken, "chat_turn", std::nullopt);
    pump();
    ASSERT_FALSE(events.empty());
    const auto* failed = std::get_if<Event::Failed>(&events.back().value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "invalid_request");
    EXPECT_EQ(registered()[0].state, JobState::needsAttention("outcome_unknown"));

    ::orvan::testing::TestDisk::write(temp.path() / "blocker", std::string_view("x"));
    TurnStore blocked(temp.path() / "blocker" / "Turns");
    events.clear();
    // Beginning the same account again is ignored while it is bound, so the hub must end first for
    // the new factory to take effect.
    hub->end();
    hub->begin({"iss", "sub", jobs, [&]() -> std::optional<ChatTurnRunner> {
                    return ChatTurnRunner::onClock(PlatformChat(PlatformClient(*URL::parse(kBase), tokens, http)),
                                                   tokens, blocked, stream, clock, {.files = &files});
                }});
    pump();
    hub->start(checkpoint(kOther), "chat_turn", std::nullopt);
    pump();
    failed = std::get_if<Event::Failed>(&events.back().value);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->code);  // a file error carries no service code
    EXPECT_FALSE(failed->message.empty());
}

// However a turn ends, even needing attention or failed, the chat's turn place is free for the next question.
TEST_F(HubTest, TheNextQuestionPostsAfterEveryKindOfEnd) {
    struct Case {
        const char* name;
        std::function<void()> prepare;  // before the first turn starts
        std::function<void()> end;      // ends the first turn once it runs
        JobState state;                 // the first job's state afterwards
    };
    auto nothing = [] {};
    // The ends differ in who brings them about. A finish and a caught-up stream come from frames,
    // the stop from the hub, and the two cases with an empty end close by themselves while the
    // first pump runs. The 403 on cancel matters: a 404 would end the turn as failed, while
    // another refusal is thrown out of the run and leaves the job needing attention.
    const std::vector<Case> cases = {
        {"finished", nothing, [&] { stream->last().send(kDone); }, JobState::finished()},
        {"changed on another device",
         [&] {
             // The run allows three retries after a revision conflict: the first three refusals
             // raise its counter to 1, 2 and 3, and the fourth finds it above 2 and gives up.
             // Fewer refusals here would let the turn go through.
             for (int i = 0; i < 4; ++i)
                 platform.on("POST v1/chat/sessions/s1/turns", 409, refusal("session_revision_conflict"));
         },
         nothing, JobState::needsAttention("changed_elsewhere")},
        {"outcome unknown", [&] { platform.on("GET v1/ai/operations/op-1", 404, refusal("not_found")); },
         [&] { stream->last().send(kCaughtUp); }, JobState::needsAttention("outcome_unknown")},
        {"failed stop", [&] { platform.on("POST v1/ai/operations/op-1/cancel", 403, refusal("forbidden")); },
         [&] { hub->stop(kID); }, JobState::needsAttention("outcome_unknown")},
        {"run failed", [&] { stream->answer(401, refusal("session_revoked"), "application/json"); }, nothing,
         JobState::needsAttention("outcome_unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hub, the stored file and the job manager are all reset between cases, so that
        // registered()[0] is this case's first job and nothing is recovered from the one before.
        hub->end();
        pump();
        {
            AllowBlocking fileWork;
            store.remove(kID);  // what the last case left on disk is not recovered here
        }
        loop.runUntilDone(jobs->end());
        loop.runUntilDone(jobs->begin(AccountKey{"iss", "sub"}));
        hub->begin(account());
        pump();
        // Runs after begin and its pump, so a scripted refusal is used up by the first turn and
        // not by the loading of stored turns.
        c.prepare();
        hub->start(checkpoint(kID), "chat_turn", std::nullopt);
        pump();
        c.end();
        pump();
        ASSERT_FALSE(hub->turn(kID));
        EXPECT_EQ(registered()[0].state, c.state);

        // Counted relative to what the first turn sent, because the conflict case alone posts four
        // times.
        const int before = count("POST v1/chat/sessions/s1/turns");
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(hub->start(checkpoint(kOther), "chat_turn", std::nullopt));
        pump();
        EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), before + 1);
        stream->last().send(kDone);
        pump();
        EXPECT_TRUE(hub->turns().empty());
        // Checks the budget itself besides the events: a place still held here would block the
        // chat although its turns look ended.
        EXPECT_EQ(loop.runUntilDone(jobs->inUse(BudgetKey::turn("s1"))), 0);
        AllowBlocking fileWork;
        store.remove(kOther);
    }
}

TEST_F(HubTest, StoppingARunningTurnCancelsItsOperation) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    pump();
    ASSERT_EQ(stream->connections.size(), 1u);
    events.clear();
    hub->stop(kID);
    hub->stop(kID);  // a second stop does nothing
    // Compared before pumping: stop reports within the call itself, and the second call adds no
    // event.
    EXPECT_EQ(described(), std::vector<std::string>{"changed C8 stopping"});
    EXPECT_TRUE(hub->turn(kID)->stopping);
    pump();
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 1);
    const auto* ended = std::get_if<Event::Ended>(&events.back().value);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->result.state, JobState::stopped());
    EXPECT_EQ(ended->result.messages.size(), 2u);
    EXPECT_EQ(registered()[0].state, JobState::stopped());
    // The checkpoint goes with the end of the turn, so a later start has nothing to recover.
    EXPECT_FALSE(disk.read(kID));
}

// A report the run makes after the stop is not shown: the turn stays stopping and no progress event follows
// the stop's own.
TEST_F(HubTest, ProgressArrivingAfterAStopIsNotShown) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    pump();
    ASSERT_EQ(stream->connections.size(), 1u);
    // A tool starts: the run saves the checkpoint on the file loop and reports once the save is done. The stop
    // comes during the save, so the run's report reaches the hub after it.
    stream->last().send(frame(1, "tool_started", {{"call_id", "k"}, {"name", "make"}, {"label", "x"}}));
    // Runs the main loop alone, so the save stays pending on the file loop while the stop comes
    // in.
    loop.runUntilIdle();
    hub->stop(kID);
    events.clear();
    pump();
    for (const auto& event : events) {
        if (const auto* changed = std::get_if<Event::Changed>(&event.value)) {
            EXPECT_TRUE(changed->turn.stopping) << describe(event);
            EXPECT_EQ(changed->turn.progress.state.phase, JobPhase::stopping) << describe(event);
        }
    }
    // The loop above would pass on an empty list, so the end of the turn is required separately.
    ASSERT_FALSE(events.empty());
    const auto* ended = std::get_if<Event::Ended>(&events.back().value);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->result.state, JobState::stopped());
}

TEST_F(HubTest, StoppingAQueuedTurnWithoutACheckpointReadsTheSession) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    clock.advance(std::chrono::seconds(1));
    hub->start(checkpoint(kOther), "chat_turn", std::nullopt);
    // The first turn takes the chat's slot; the second waits for it and has not written a
    // checkpoint.
    pump();
    events.clear();
    hub->stop(kOther);
    pump();
    const auto* ended = std::get_if<Event::Ended>(&events.back().value);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->turn.id, kOther);
    EXPECT_EQ(ended->result.state, JobState::stopped());
    EXPECT_EQ(ended->result.messages.size(), 2u);  // the chat keeps its messages
    EXPECT_EQ(ended->result.revision, 9);
    // The stopped turn had no operation of its own, and the one that exists belongs to the first
    // turn, so a cancel here would have stopped the wrong answer.
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 0);
    EXPECT_EQ(hub->turns().size(), 1u);  // the first turn runs on

    // A turn started now in the same chat waits only for the first.
    hub->start(checkpoint(kThird), "chat_turn", std::nullopt);
    stream->last().send(kDone);
    pump();
    // These are the posts of the first and the third turn; the stopped one between them sent
    // nothing.
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 2);
}

TEST_F(HubTest, AStopThatComesAsTheRunFinishesKeepsTheRunsResult) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    pump();
    stream->last().send(delta(1, "Answer") + kDone);
    // Step the two loops until the run has removed its checkpoint; its result has not reached the hub yet.
    for (int i = 0; i < 100 && disk.read(kID); ++i) {
        // The file is read again after each small step, because a full pump would also deliver the
        // result and leave no gap for the stop. The limit of 100 rounds ends the search if the
        // file stays.
        loop.runUntilIdle();
        runFiles();
    }
    ASSERT_FALSE(disk.read(kID));
    // Confirms the gap was hit: the file is gone while the hub still lists the turn.
    ASSERT_TRUE(hub->turn(kID));
    hub->stop(kID);
    pump();
    const auto* ended = std::get_if<Event::Ended>(&events.back().value);
    ASSERT_TRUE(ended);
    // The answer was complete before the stop, so finished wins and no cancel is sent.
    EXPECT_EQ(ended->result.state, JobState::finished());
    EXPECT_EQ(ended->result.messages.size(), 2u);
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 0);
}

// A stored turn whose operation or session the platform no longer knows ends at the first start, with the
// platform's refusal, and its file goes: the next start asks nothing again.
TEST_F(HubTest, AStoredTurnThePlatformNoLongerKnowsEndsOnce) {
    struct Case {
        const char* name;
        std::function<void(TurnCheckpoint&)> stored;
    };
    // The three checkpoints lead the runner down different paths. With an operation id it follows
    // the stream, with cancelRequested it goes straight to the cancel, and with turnSent alone it
    // posts the question again. A 404 must end the turn on each of them.
    const Case cases[] = {
        {"its operation is gone",
         [&](TurnCheckpoint& c) {
             c.operationID = "op-1";
             stream->answer(404, refusal("not_found"), "application/json");
         }},
        {"its stop cannot reach the operation",
         [&](TurnCheckpoint& c) {
             c.operationID = "op-1";
             c.cancelRequested = true;
             platform.on("POST v1/ai/operations/op-1/cancel", 404, refusal("not_found"));
         }},
        {"its session is gone",
         [&](TurnCheckpoint& c) {
             c.turnSent = true;
             platform.on("POST v1/chat/sessions/s1/turns", 404, refusal("not_found"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->end();
        // Lets the previous case's tasks run out before the events are cleared, so that none of
        // them lands in this case's list.
        pump();
        events.clear();
        TurnCheckpoint stored = checkpoint(kID);
        c.stored(stored);
        disk.save(stored);
        hub->begin(account());
        pump();
        ASSERT_FALSE(events.empty());
        const auto* ended = std::get_if<Event::Ended>(&events.back().value);
        ASSERT_TRUE(ended) << describe(events.back());
        EXPECT_EQ(ended->result.state, JobState::failed("not_found"));
        EXPECT_FALSE(disk.read(kID));
        EXPECT_TRUE(hub->turns().empty());
    }
}

TEST_F(HubTest, BindingRecoversTheAccountsStoredTurnsInOrder) {
    // The older turn already has an operation and some text, so recovery follows its stream
    // without posting.
    TurnCheckpoint older = checkpoint(kID, "s1", 1);
    older.operationID = "op-1";
    older.text = "so far";
    TurnCheckpoint younger = checkpoint(kOther, "s1", 2);
    younger.body.research = "deep";
    younger.subject = "sub";
    TurnCheckpoint foreign = checkpoint(kThird, "s1", 0);
    foreign.subject = "someone";
    // Saved younger first, so the order checked below cannot come from the order of writing.
    disk.save(younger);
    disk.save(older);
    disk.save(foreign);
    ::orvan::testing::TestDisk::write(store.directory() / "broken.json", std::string_view("{"));

    hub->begin(account());
    loop.runUntilIdle();
    EXPECT_TRUE(hub->turns().empty());  // the files are read off the main loop
    pump();
    ASSERT_EQ(hub->turns().size(), 2u);
    const auto first = *hub->turn(kID);
    EXPECT_TRUE(first.recovered);
    EXPECT_EQ(first.started, older.created);
    const auto second = *hub->turn(kOther);
    EXPECT_EQ(second.kind, "research");
    // The research start is taken from the checkpoint's creation time, not from the moment of
    // recovery.
    EXPECT_EQ(second.research, (ChatTurnHub::Research{"deep", younger.created}));
    auto recoveredJobs = registered();
    ASSERT_EQ(recoveredJobs.size(), 2u);
    for (const auto& job : recoveredJobs) EXPECT_EQ(job.state, JobState::recovering().with("recovered"));
    EXPECT_EQ(stream->connections.size(), 1u);  // the older one follows its operation; the younger waits
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 0);

    // The same account again changes nothing; another account lets these turns go without events.
    events.clear();
    hub->begin(account());
    pump();
    EXPECT_TRUE(events.empty());
    // Begins the other account without an end in between. Its load finds just the checkpoint whose
    // subject is "someone", and the first account's turns vanish without a Failed or Ended event.
    hub->begin(account("someone"));
    pump();
    ASSERT_EQ(hub->turns().size(), 1u);
    EXPECT_TRUE(hub->turn(kThird));
    EXPECT_EQ(described(), std::vector<std::string>{"changed C3 recovering"});
    EXPECT_TRUE(disk.read(kID));  // the first account's checkpoints stay on disk
}

TEST_F(HubTest, AStoredTurnTheLoadReturnsAfterItsStartRunsOnce) {
    TurnCheckpoint stored = checkpoint(kID);
    disk.save(stored);
    hub->begin(account());
    loop.runUntilIdle();  // the load waits on the file loop
    // The load that is still waiting will return this very turn, so the hub meets the same id
    // twice and must keep the one already running.
    ASSERT_TRUE(hub->start(stored, "chat_turn", std::nullopt));
    pump();
    EXPECT_EQ(registered().size(), 1u);
    ASSERT_EQ(stream->connections.size(), 1u);
    stream->last().send(kDone);
    pump();
    EXPECT_TRUE(hub->turns().empty());
    // One job, one post and one connection together show that the loaded copy was dropped and not
    // queued behind the first.
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 1);
    EXPECT_EQ(stream->connections.size(), 1u);
}

TEST_F(HubTest, ALoadForAnAccountLeftMeanwhileLaunchesNothing) {
    disk.save(checkpoint(kID));
    hub->begin(account());
    loop.runUntilIdle();  // the first account's load waits on the file loop
    // The account changes while the load is pending. Its result belongs to "sub" and must not be
    // launched under "someone", whose own load skips the stored turn because of its subject.
    hub->begin(account("someone"));
    pump();
    EXPECT_TRUE(hub->turns().empty());
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), 0);
}

TEST_F(HubTest, QuitAndEndStopTheTasksButKeepTheCheckpoints) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    pump();
    ASSERT_EQ(stream->connections.size(), 1u);
    events.clear();
    // Quitting cancels the tasks but keeps the turns listed and raises no event; end, further
    // down, also clears the list.
    hub->prepareForQuit();
    pump();
    EXPECT_TRUE(stream->last().terminated());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(hub->turn(kID));
    ASSERT_TRUE(disk.read(kID));
    // The operation id is on disk, so a later start can follow the same answer without posting
    // again.
    EXPECT_EQ(disk.read(kID)->operationID, "op-1");

    hub->end();
    EXPECT_TRUE(hub->turns().empty());
    EXPECT_FALSE(hub->isBound());
    EXPECT_FALSE(hub->start(checkpoint(kOther), "chat_turn", std::nullopt));
    // The checkpoint of the first turn is still stored, which is what gives the last check its
    // meaning: a file exists, yet without a runner it is not picked up.
    runnersAvailable = false;
    hub->begin(account());
    EXPECT_FALSE(hub->start(checkpoint(kOther), "chat_turn", std::nullopt));
    pump();
    EXPECT_TRUE(hub->turns().empty());  // nothing recovered without a runner
}

TEST_F(HubTest, TheActivityListCancelsBySessionOrOperation) {
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    clock.advance(std::chrono::seconds(1));
    hub->start(checkpoint(kOther), "chat_turn", std::nullopt);
    pump();
    // Both turns are in session s1, but just the first has operation op-1, so the operation
    // decides which one stops.
    loop.runUntilDone(hub->cancel(std::string("s1"), std::string("op-1")));
    EXPECT_TRUE(hub->turn(kID)->stopping);
    EXPECT_FALSE(hub->turn(kOther)->stopping);

    // No turn in the hub has op-9, so the cancel goes to the platform directly. The refusal must
    // not escape, or waiting for the task would throw here.
    platform.always("POST v1/ai/operations/op-9/cancel", 500, refusal("unavailable", true));
    loop.runUntilDone(hub->cancel(std::string("s-none"), std::string("op-9")));
    const auto at = std::find(platform.calls.begin(), platform.calls.end(), "POST v1/ai/operations/op-9/cancel");
    ASSERT_NE(at, platform.calls.end());
    // Keys are recorded in step with calls, so the same index gives the key that went with this
    // request.
    EXPECT_EQ(platform.keys[at - platform.calls.begin()], "orvan:chat:cancel:op-9");
    const auto before = platform.calls.size();
    // With neither a session nor an operation there is nothing to address, and no request is sent.
    loop.runUntilDone(hub->cancel(std::nullopt, std::nullopt));
    EXPECT_EQ(platform.calls.size(), before);
}

// Observers are called in the order they were added, and the events come within start and stop, so
// no pumping is needed before the checks.
TEST_F(HubTest, ObserversAreHeldThroughTheirOwners) {
    std::vector<std::string> order;
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    hub->observe(a, [&](const Event&) { order.push_back("a"); });
    hub->observe(b, [&](const Event&) { order.push_back("b"); });
    hub->begin(account());
    hub->start(checkpoint(kID), "chat_turn", std::nullopt);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // Dropping the last reference to the owner ends the observation; there is no call to
    // unsubscribe.
    a.reset();
    order.clear();
    hub->stop(kID);
    EXPECT_EQ(order, std::vector<std::string>{"b"});
    pump();
}

}  // namespace
}  // namespace orvan
