/*
 * Drives the folder-work supervisor through its public methods, on a loop and a clock that the
 * tests move by hand. The fixture supplies canned replies of the service, and its make() builds a
 * supervisor whose launch function hands out scripted workers in place of processes. A test starts
 * the supervisor, pushes worker messages or advances the time, lets the loop run until idle, and
 * then looks at the requests sent, the workers launched or the states shown. Two supervisors over
 * the same directory compete for one lock, so a test that makes several stops one before it
 * expects the next to start. The last test needs no supervisor and checks the order of folder
 * labels and the estimate of the time left.
 */
#include "folders/supervisor/WorkerSupervisor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "base/Files.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/log/LogCapture.h"
#include "os/process/CommandOutput.h"
#include "tests/support/folders/FolderWorkFixture.h"
#include "tests/support/folders/ScriptedWorker.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// The settings script and workerLimit have to be in place before they are used: workerLimit is
// read by make(), script at each launch.
struct SupervisorFixture : ::testing::Test, testing::FolderWorkFixture {
    std::atomic<int> probes{0};
    // In the order of their launch, so workers.at(1) is the second one. They stay here after the
    // supervisor has dropped them, which lets a test ask whether one was killed.
    std::vector<std::shared_ptr<testing::ScriptedWorker>> workers;
    std::function<void(testing::ScriptedWorker&)> script;  // what each new worker will write
    int workerLimit = 4;

    // Whatever still waits on the clock (previews kept for a while, workers given time to end) runs out.
    void TearDown() override {
        // Longer than the 5 seconds that a finished read gives its worker to exit.
        loop.advance(10s);
        loop.runUntilIdle();
    }

    // `blocking`: where file work runs (none: on the loop, in turn).
    std::shared_ptr<WorkerSupervisor> make(Executor* blocking = nullptr) {
        SupervisorServices services;
        services.blocking = blocking;
        services.launch = [this](const WorkerCommand&, int) -> std::shared_ptr<WorkerProcess> {
            auto worker = std::make_shared<testing::ScriptedWorker>(clock);
            // Runs before the worker joins the list, so a script that finds workers empty is
            // writing for the first one.
            if (script) script(*worker);
            workers.push_back(worker);
            return worker;
        };
        services.probe = [this](WorkerCommand) -> Task<int> {
            ++probes;
            co_return 2;
        };
        // Nothing has to exist at this path, because launch and probe are both replaced above.
        return makeSupervisor(WorkerCommand("/nonexistent/orvan-worker"), std::move(services), workerLimit);
    }

    template <class T>
    T run(Task<T> task) {
        // The value is taken as soon as the task is done. The loop then runs on, so that work the
        // task set off, such as a claim or a launch, has also happened when the test looks.
        T value = loop.runUntilDone(std::move(task));
        loop.runUntilIdle();
        return value;
    }
    void run(Task<void> task) {
        loop.runUntilDone(std::move(task));
        loop.runUntilIdle();
    }

    // Whether another process can take the folder-work lock now.
    bool otherProcessGetsTheLock() {
        // Permits this thread to wait for a real child process, which it has to do here.
        AllowBlocking child;
        // With -n, flock gives up at once when the lock is held and does not wait for it. A
        // separate process is needed to see the lock as others would.
        return commandOutput({"flock", "-n", (workDirectory() / "executor.lock").string(), "true"}).has_value();
    }
};

TEST_F(SupervisorFixture, HoldsTheLockWhileStartedAndProbesOncePerStart) {
    auto supervisor = make();
    EXPECT_TRUE(run(supervisor->start()));
    // Starting again while already started succeeds and does not probe a second time.
    EXPECT_TRUE(run(supervisor->start()));
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(otherProcessGetsTheLock());
    EXPECT_EQ(permissions(workDirectory()), 0700u);

    // A second supervisor over the same directory is refused, as another process would be.
    auto second = make();
    EXPECT_FALSE(run(second->start()));

    run(supervisor->stop());
    EXPECT_TRUE(otherProcessGetsTheLock());
    EXPECT_TRUE(run(second->start()));
    run(second->stop());
    EXPECT_TRUE(run(supervisor->start()));
    // One probe for the first start, one for the second supervisor after the lock was free, and
    // one for the restart. The refused start in between added none.
    EXPECT_EQ(probes, 3);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, StartsAtOnceShareOneAttemptAtTheLock) {
    // A second attempt of this process would find the lock held by the first one's open file, and could end
    // before the first: the start that saw it would then report the lock as another process's.
    ScopedLogCapture log;
    auto supervisor = make(&blockingExecutor());  // both attempts would run at once
    auto first = spawn(loop, supervisor->start());
    auto second = spawn(loop, supervisor->start());
    // The file work runs on real threads here, so the loop may be idle for a moment while a start
    // is still going on. It is driven until both are done.
    loop.driveWhile([&] { return !first.isDone() || !second.isDone(); });
    loop.runUntilIdle();
    EXPECT_TRUE(first.wait());
    EXPECT_TRUE(second.wait());
    // Both starts returning true is not enough: the log shows that neither of them met the lock as
    // one held by someone else.
    EXPECT_FALSE(log->containsText("another process holds the folder work"));
    EXPECT_FALSE(otherProcessGetsTheLock());
    run(supervisor->stop());
    EXPECT_TRUE(otherProcessGetsTheLock());
}

TEST_F(SupervisorFixture, ASymbolicLinkAtTheLockPathIsRefused) {
    AllowBlocking files;
    std::filesystem::create_directories(workDirectory());
    // The link's target is not created by the test. An open that followed the link would act on a
    // file outside the work directory, so start has to return false.
    std::filesystem::create_symlink(folder.path() / "elsewhere", workDirectory() / "executor.lock");
    EXPECT_FALSE(run(make()->start()));
}

// local_execution must be the JSON value true; the text "true" gives no account. Progress needs
// the number 1, where 1.0 counts as the same, while 2, true and "1" leave it off without taking
// away the account.
TEST_F(SupervisorFixture, TheAccountMayRunLocalWorkOnlyWhenTheServiceSaysSo) {
    struct Case {
        std::string capabilities;
        bool account;
        bool progress;
    };
    const Case cases[] = {
        {R"({"local_execution":true,"native_progress":1})", true, true},
        {R"({"local_execution":true,"native_progress":1.0})", true, true},
        {R"({"local_execution":true,"native_progress":2})", true, false},
        {R"({"local_execution":true,"native_progress":true})", true, false},
        {R"({"local_execution":true,"native_progress":"1"})", true, false},
        {R"({"local_execution":true})", true, false},
        {R"({"native_progress":1})", false, false},
        {R"({"local_execution":false})", false, false},
        {R"({"local_execution":"true"})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        replies["/api/v1/capabilities"].second = c.capabilities;
        // Each case gets a new supervisor, because one that has already checked its account would
        // go on using the earlier answer for a while.
        auto supervisor = make();
        ASSERT_TRUE(run(supervisor->start()));
        auto account = run(supervisor->account());
        EXPECT_EQ(account.has_value(), c.account);
        if (account) {
            EXPECT_EQ(account->id, kAccountID);
            EXPECT_EQ(account->progress, c.progress);
            EXPECT_EQ(account->generation, 1u);
        }
        // Releases the lock, without which the start of the next case would be refused.
        run(supervisor->stop());
    }
    // The capabilities are made valid again, so the id that is not a UUID is the one reason left
    // for having no account.
    replies["/api/v1/capabilities"].second = R"({"local_execution":true})";
    replies["/api/v1/me"].second = R"({"id":"not-a-uuid"})";
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(run(supervisor->account()), std::nullopt);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, SleepsLongWhenIdleAndWakesAtOnce) {
    // With the service failing, each round sends one capabilities request, which makes the number
    // of requests a count of the rounds.
    replies["/api/v1/capabilities"].first = 503;
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(29s);
    // The round is due 30 s after the first: none at 29 s, one at 30 s.
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(1s);
    EXPECT_EQ(requestsTo("/capabilities"), 2u);
    run(supervisor->wake());
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    // The timer of the sleep that the wake-up ended does not end the next one early.
    loop.advance(29s);
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    run(supervisor->stop());
    // Two idle rounds would fall into this minute if the loop had gone on after the stop.
    loop.advance(60s);
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
}

TEST_F(SupervisorFixture, AnIdleRoundSharesTheWakeUpOfAnotherStepDueWithinTwoSeconds) {
    replies["/api/v1/capabilities"].first = 503;
    auto supervisor = make();
    run(supervisor->start());
    ASSERT_EQ(requestsTo("/capabilities"), 1u);
    // Another of the app's steps falls due 1.5 s after the idle round (the launcher's access check, say): the
    // round waits for its wake-up instead of waking the app on its own.
    const ContinuousTime start = clock.continuousNow();
    std::optional<Duration> stepAt;
    clock.schedule(
        seconds(31.5), [&] { stepAt = clock.continuousNow() - start; }, ClockKind::continuous);
    // The round was due at 30 s and has been held back for 1 s by now, waiting for the step at
    // 31.5 s.
    loop.advance(31s);
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(seconds(0.5));
    EXPECT_EQ(requestsTo("/capabilities"), 2u);
    // The round moved to the step's time and the step did not move: both ran at 31.5 s.
    EXPECT_EQ(stepAt, seconds(31.5));
    // With nothing else due, the next round keeps its 30 s.
    loop.advance(seconds(29.9));
    EXPECT_EQ(requestsTo("/capabilities"), 2u);
    loop.advance(seconds(0.1));
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    run(supervisor->stop());
}

// The first check is at 0 s. The round at 30 s still uses its answer, and the one at 60 s asks
// again. A new session generation asks at once, however young the answer is.
TEST_F(SupervisorFixture, TheAccountIsCheckedAgainAfterAMinuteOrANewSession) {
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(30s);  // trusted still
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(30s);
    EXPECT_EQ(requestsTo("/capabilities"), 2u);

    session->setGeneration(2);
    run(supervisor->sessionChanged());
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    EXPECT_EQ(run(supervisor->account())->generation, 2u);

    // Signed out: every round fails without a token and the loop goes on.
    session->setToken(std::nullopt);
    // The generation changes along with the token, so the account found before no longer counts.
    session->setGeneration(3);
    run(supervisor->sessionChanged());
    EXPECT_EQ(run(supervisor->account()), std::nullopt);
    // Compared over the next minute to show that rounds without a token send no request at all,
    // not just none to the capabilities.
    const auto sent = transport->requestCount();
    loop.advance(60s);
    EXPECT_EQ(transport->requestCount(), sent);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, LoadReportsTheStepPlacesAndCounters) {
    auto supervisor = make();
    // Before its start a supervisor has no questions, reads or outbox, and its load equals a
    // default one.
    EXPECT_EQ(run(supervisor->load()), WorkerSupervisor::Load{});
}

TEST_F(SupervisorFixture, ClaimsUntilTheServiceHasNoWorkAndReportsRunsThatFailed) {
    // The second job has its attempt as 2.0 and a plan without a kind, both of which have to be
    // accepted.
    claims = {R"({"job_id":"job-a","attempt":1,"token":"ta","plan":{"kind":"turn"}})",
              R"({"job_id":"job-b","attempt":2.0,"token":"tb","plan":{}})"};
    // The first worker reports its own problem; the second ends without a word.
    int started = 0;
    script = [&](testing::ScriptedWorker& worker) {
        // Tells the workers apart by the order of their launch, which follows the order of the
        // claims.
        if (started++ == 0) {
            worker.pushText(R"({"type":"error","code":"model_hidden"})");
        } else {
            worker.closeOutput();
        }
    };
    auto supervisor = make();
    run(supervisor->start());
    const auto attention = bodiesTo("/attention");
    ASSERT_EQ(attention.size(), 2u);
    // This body has detail and retryable, which reportAttention does not write. The next one has
    // the short form of reportAttention, for a worker that closed without a message, and its
    // attempt of 2.0 is written as 2.
    EXPECT_EQ(attention[0].text(), R"({"token":"ta","attempt":1,"code":"model_hidden","detail":{},"retryable":false})");
    EXPECT_EQ(attention[1].text(), R"({"token":"tb","attempt":2,"code":"WORKER_CLOSED"})");
    const auto load = run(supervisor->load());
    EXPECT_EQ(load.questions, 0);
    // Both questions ran at the same time, and the peak stays at 2 after they have ended.
    EXPECT_EQ(load.mostQuestions, 2);
    // Two claims brought work, the third none; each end asked for a claim at once.
    EXPECT_GE(requestsTo("/claim"), 4u);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, AWakeDuringAClaimRunsTheNextPassAtOnce) {
    auto supervisor = make();
    std::optional<TaskHandle<void>> wake;
    onRequest = [&](const HTTPRequest& request) {
        // Only the first claim sets off a wake. Without the test of wake, each claim would cause
        // the next one and the loop would not come to rest.
        if (request.url.ends_with("/claim") && !wake) wake = spawn(loop, supervisor->wake());
    };
    run(supervisor->start());
    ASSERT_TRUE(wake);
    EXPECT_EQ(requestsTo("/claim"), 2u);  // no wait for the idle scan
    // The callback refers to locals of this test but belongs to the fixture, so it is removed
    // before they go.
    onRequest = nullptr;
    run(supervisor->stop());
}

// A wake that arrives while the claim is in flight, when the loop is not yet waiting, is kept for the sleep
// that follows: the next claim goes out at once.
TEST_F(SupervisorFixture, AWakeWhileTheClaimIsInFlightIsNotLost) {
    auto supervisor = make();
    // Limits the wake to the first claim, as otherwise each answer would bring on another.
    bool woken = false;
    transport->setBeforeAnswer([&](const HTTPRequest& request) -> Task<void> {
        if (!request.url.ends_with("/claim") || woken) co_return;
        woken = true;
        // The wake is awaited before the answer is given, so it has fully happened while the claim
        // is still open.
        co_await supervisor->wake();
    });
    run(supervisor->start());
    ASSERT_TRUE(woken);
    EXPECT_EQ(requestsTo("/claim"), 2u);
    // Removed because it refers to the local supervisor and flag.
    transport->setBeforeAnswer(nullptr);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, NoClaimWhileEveryWorkerIsBusy) {
    // The claimed question takes the only place, so neither the wake nor the 3 seconds that follow
    // may bring a claim.
    workerLimit = 1;
    claims = {R"({"job_id":"job-a","attempt":1,"plan":{"kind":"turn"}})"};
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(requestsTo("/claim"), 1u);
    run(supervisor->wake());
    loop.advance(3s);
    EXPECT_EQ(requestsTo("/claim"), 1u);
    EXPECT_EQ(run(supervisor->load()).questions, 1);
    // The result ends the question: it is sent to the service, the place is free, and the end of
    // the question asks for the next claim at once.
    workers.at(0)->pushText(R"({"type":"result","result":{"text":"done"}})");
    loop.runUntilIdle();
    EXPECT_EQ(requestsTo("/complete"), 1u);
    EXPECT_EQ(requestsTo("/claim"), 2u);
    run(supervisor->stop());
    loop.advance(10s);
}

// A grant on a node, so the canvas id stays empty. The path is made from the label, as in
// "/home/me/Notes".
FolderGrant grant(std::string id, std::string label) {
    return FolderGrant{id, std::string("node-1"), std::nullopt, "/home/me/" + label, label};
}

TEST_F(SupervisorFixture, ReadsAnAttachedFolderAndShowsItsProgress) {
    auto supervisor = make();
    run(supervisor->start());
    std::vector<std::vector<FolderState>> published;
    run(supervisor->observeFolders([&](std::vector<FolderState> list) { published.push_back(std::move(list)); }));
    run(supervisor->addFolder(grant("src-1", "Notes"), kAccountID));
    // The supervisor was idle, so adding the folder has to wake it for the worker to be there
    // already.
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0]->sent().at(0)["mode"], JSON("index"));
    EXPECT_EQ(workers[0]->sent().at(0)["source"], JSON::object({{"id", "src-1"}, {"path", "/home/me/Notes"}}));
    EXPECT_EQ(std::get_if<FolderState::Counting>(&run(supervisor->folders()).at(0).phase) != nullptr, true);

    workers[0]->pushText(R"({"type":"index","stage":"counting"})");
    loop.runUntilIdle();
    // Gives the estimate its elapsed time: 10 s for 100 of 1100 files leaves 1000 files at 10
    // files a second, or 100 s.
    loop.advance(10s);
    workers[0]->pushText(R"({"type":"index","stage":"reading","total":1100,"files":100})");
    loop.runUntilIdle();
    FolderState reading = run(supervisor->folders()).at(0);
    EXPECT_EQ(reading.phase, FolderState::Phase(FolderState::Reading{100, 1100}));
    EXPECT_EQ(reading.secondsLeft, 100);

    workers[0]->pushText(
        R"({"type":"indexed","snapshot":{"source_id":"src-1","digest":"d","file_count":1100,"bytes":5,"captured_at":1700000000.5}})");
    loop.runUntilIdle();
    FolderState indexed = run(supervisor->folders()).at(0);
    EXPECT_EQ(indexed.phase, FolderState::Phase(FolderState::Indexed{}));
    // The estimate is cleared when the read ends.
    EXPECT_EQ(indexed.secondsLeft, std::nullopt);
    ASSERT_TRUE(indexed.info);
    EXPECT_EQ(indexed.info->fileCount, 1100);
    EXPECT_EQ(indexed.info->capturedAt, TimePoint(std::chrono::milliseconds(1'700'000'000'500)));

    // A cited file is recorded once, however often it is cited.
    run(supervisor->recordReads({JSON::object({{"source_id", "src-1"}, {"path", "a.txt"}}),
                                 JSON::object({{"source_id", "src-1"}, {"path", "a.txt"}}),
                                 JSON::object({{"source_id", "other"}, {"path", "b.txt"}})}));
    // The two citations of a.txt give one digest, and the one for "other" is dropped because that
    // source has no snapshot.
    EXPECT_EQ(run(supervisor->folders()).at(0).info->read, std::set<std::string>{shortDigest("a.txt")});
    // A store of the test's own, opened on the account's file, shows that the read was written to
    // disk and not only kept in the state.
    FolderIndexStore stored(workDirectory() / "5a4e2c1b-0000-4000-8000-000000000001" / "folders.json");
    AllowBlocking files;
    EXPECT_EQ(stored.load()->at("src-1").read, std::set<std::string>{shortDigest("a.txt")});
    // Observing, queueing, starting, the two progress messages, the end of the read and
    // recordReads each publish the list, which makes at least seven. The test asks for five and so
    // does not fix the exact number.
    EXPECT_GE(published.size(), 5u);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, AFailedOrStoppedReadShowsItsCode) {
    auto supervisor = make();
    run(supervisor->start());
    run(supervisor->addFolder(grant("src-1", "Big"), kAccountID));
    // The count of files comes as text here and is shown. The next worker sends it as a number,
    // which is not taken, and a code that is not accepted, which becomes the general one.
    workers.at(0)->pushText(R"({"type":"error","code":"SOURCE_LIMIT","detail":{"files":"25000"}})");
    loop.runUntilIdle();
    EXPECT_EQ(run(supervisor->folders()).at(0).phase, FolderState::Phase(FolderState::Failed{"SOURCE_LIMIT", 25000}));

    run(supervisor->addFolder(grant("src-2", "Odd"), kAccountID));
    workers.at(1)->pushText(R"({"type":"error","code":"bad-code","detail":{"files":25000}})");
    loop.runUntilIdle();
    // The list is sorted by label, and Big, Odd, Stopped happen to be in the order of their
    // adding, so the positions match the workers.
    EXPECT_EQ(run(supervisor->folders()).at(1).phase,
              FolderState::Phase(FolderState::Failed{"LOCAL_WORK_NEEDS_ATTENTION", std::nullopt}));

    run(supervisor->addFolder(grant("src-3", "Stopped"), kAccountID));
    // The folder was never read before, so the stop leaves it failed with CANCELLED and not
    // indexed.
    run(supervisor->stopIndex("src-3"));
    loop.runUntilIdle();
    EXPECT_EQ(run(supervisor->folders()).at(2).phase,
              FolderState::Phase(FolderState::Failed{"CANCELLED", std::nullopt}));
    EXPECT_TRUE(workers.at(2)->killed());
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, QuestionsWaitForTheirFoldersToBeRead) {
    auto supervisor = make();
    run(supervisor->start());
    auto first = spawn(loop, supervisor->ensureIndexed({grant("src-1", "A")}, kAccountID, 1));
    // This call finds the read of the first already running and only joins those who wait for it.
    auto second = spawn(loop, supervisor->ensureIndexed({grant("src-1", "A")}, kAccountID, 1));
    loop.runUntilIdle();
    ASSERT_EQ(workers.size(), 1u);  // one read serves both
    EXPECT_FALSE(first.isDone() || second.isDone());
    workers[0]->pushText(R"({"type":"indexed","snapshot":{"digest":"d","file_count":1,"bytes":1}})");
    loop.runUntilIdle();
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_NO_THROW(first.wait());
    // A snapshot without its time counts as taken when it came, by the supervisor's clock.
    EXPECT_EQ(run(supervisor->folders()).at(0).info->capturedAt, clock.wallNow());
    // Indexed now: no new read.
    run(supervisor->ensureIndexed({grant("src-1", "A")}, kAccountID, 1));
    // The folder is in the recorded snapshots now, so the call returns without a launch.
    EXPECT_EQ(workers.size(), 1u);

    auto failing = spawn(loop, supervisor->ensureIndexed({grant("src-2", "B"), grant("src-3", "C")}, kAccountID, 1));
    loop.runUntilIdle();
    workers.at(1)->pushText(R"({"type":"error","code":"FOLDER_NOT_FOUND"})");
    loop.runUntilIdle();
    ASSERT_TRUE(failing.isDone());
    try {
        // Waiting on the handle throws the task's failure again, here the WorkError made from the
        // worker's code.
        failing.wait();
        ADD_FAILURE() << "no failure";
    } catch (const WorkError& error) {
        EXPECT_EQ(error.code, "FOLDER_NOT_FOUND");
    }
    EXPECT_EQ(workers.size(), 2u);  // the folder after the failed one is not read
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, DeliversTheOutboxOnlyWhenAJournalExistsAndAtMostEveryThirtySeconds) {
    script = [](testing::ScriptedWorker& worker) {
        worker.pushText(R"({"type":"done","delivery":{"pending":1,"conflicts":0}})");
    };
    auto supervisor = make();
    run(supervisor->start());
    // There is no journal yet, so the scan at the start launches nothing.
    EXPECT_TRUE(workers.empty());
    {
        AllowBlocking files;
        const auto folder = workDirectory() / "5a4e2c1b-0000-4000-8000-000000000001";
        std::filesystem::create_directories(folder);
        // The content does not matter, since the scripted worker never opens the file.
        writeFileAtomic(folder / "work.db", std::string("journal"));
    }
    // The wake brings a round, but less than 30 s have passed since the last scan, so the new
    // journal is not noticed yet.
    run(supervisor->wake());
    EXPECT_TRUE(workers.empty());
    loop.advance(30s);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0]->sent().at(0)["mode"], JSON("outbox"));
    // The counts the worker reported for its delivery have reached the progress state.
    EXPECT_EQ(progress->state(1)["delivery"], JSON::object({{"pending", 1}, {"conflicts", 0}}));
    run(supervisor->stop());
}

// Counts the pieces of file work handed over; they run as the fixture's do.
class CountedFileWork final : public Executor {
public:
    explicit CountedFileWork(Executor& inner) : inner_(inner) {}
    void post(std::function<void()> fn) override {
        // Counted when handed over, not when finished.
        ++posts;
        inner_.post(std::move(fn));
    }
    // Answering false keeps a caller that checks this from running the work in place, where it
    // would not be counted.
    bool isCurrent() const override { return false; }
    int posts = 0;

private:
    // Not owned; it has to outlive this object.
    Executor& inner_;
};

TEST_F(SupervisorFixture, AtRestTheOutboxLooksForTheJournalAgainOnlyAfterItsFolderChanged) {
    script = [](testing::ScriptedWorker& worker) {
        worker.pushText(R"({"type":"done","delivery":{"pending":0,"conflicts":0}})");
    };
    CountedFileWork files(blocking);
    auto supervisor = make(&files);
    run(supervisor->start());
    loop.advance(30s);
    // Taken after the first idle round, so the file work of the start and of the first look is not
    // part of the comparison.
    const int atRest = files.posts;
    loop.advance(90s);  // three idle rounds, each with its outbox scan: none looks at the disk
    EXPECT_EQ(files.posts, atRest);
    // The account's folder appears: the next scan looks (and then watches that folder); the journal appears in it:
    // the scan after finds it and delivers.
    const auto account = workDirectory() / "5a4e2c1b-0000-4000-8000-000000000001";
    {
        AllowBlocking disk;
        std::filesystem::create_directories(account);
    }
    loop.advance(30s);
    // One look, because the folder above the journal changed. It finds the folder but no work.db
    // in it.
    EXPECT_EQ(files.posts, atRest + 1);
    loop.advance(30s);
    // Nothing has changed since, so this scan goes by the watch alone.
    EXPECT_EQ(files.posts, atRest + 1);
    {
        AllowBlocking disk;
        writeFileAtomic(account / "work.db", std::string("journal"));
    }
    // The journal's appearance launches nothing by itself; the scan 30 s later acts on it.
    EXPECT_TRUE(workers.empty());
    loop.advance(30s);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0]->sent().at(0)["mode"], JSON("outbox"));
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, TheOutboxLeavesOutTheQuestionsRunningAsItStarts) {
    claims = {R"({"job_id":"job-a","attempt":1,"token":"ta","plan":{"kind":"turn"}})"};
    script = [this](testing::ScriptedWorker& worker) {
        // The first worker, the question's, gets no message and so keeps its question running. The
        // second is the outbox's and ends at once.
        if (!workers.empty()) worker.pushText(R"({"type":"done","delivery":{"pending":1,"conflicts":0}})");
    };
    auto supervisor = make();
    run(supervisor->start());
    // The rest of the test depends on this question still running when the outbox starts.
    ASSERT_EQ(run(supervisor->load()).questions, 1);
    {
        AllowBlocking files;
        const auto folder = workDirectory() / "5a4e2c1b-0000-4000-8000-000000000001";
        std::filesystem::create_directories(folder);
        writeFileAtomic(folder / "work.db", std::string("journal"));
    }
    loop.advance(30s);
    ASSERT_EQ(workers.size(), 2u);
    EXPECT_EQ(workers[1]->sent().at(0)["mode"], JSON("outbox"));
    // The running question is named by its key, the job id and the attempt.
    EXPECT_EQ(workers[1]->sent().at(0)["exclude"], JSON::array({"job-a:1"}));
    run(supervisor->stop());
}

// Case does not count and digits compare as numbers, so "Folder 2" comes before "folder 10", which
// a plain comparison of characters would not give in general.
TEST(FolderStateOrder, LabelsSortLikeAFileManager) {
    std::vector<FolderState> states;
    for (const char* label : {"folder 10", "Folder 2", "alpha"})
        states.push_back(FolderState::of(FolderGrant{label, std::nullopt, std::string("c"), "/x", label}));
    std::vector<std::string> labels;
    for (const auto& state : sortedByLabel(states, "en_US")) labels.push_back(state.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"alpha", "Folder 2", "folder 10"}));
    // The elapsed time counts in whole seconds: 12 × 90 / 30 = 36, where 12.7 would give 38.1. In
    // the same way half a second counts as 0 and gives 0.
    EXPECT_EQ(secondsLeft(12.7, 30, 120), 36);
    EXPECT_EQ(secondsLeft(0.5, 30, 120), 0);
    // With no file read there is no speed to go by, and with all files read nothing is left to
    // estimate, so neither gives a number.
    EXPECT_EQ(secondsLeft(10, 0, 120), std::nullopt);
    EXPECT_EQ(secondsLeft(10, 120, 120), std::nullopt);
}

}  // namespace
}  // namespace orvan
