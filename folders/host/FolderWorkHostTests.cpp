/*
 * Drives a FolderWorkHost on a test run loop and clock, with an in-memory defaults store and
 * scripted workers, so nothing depends on real time or a real process. A typical test builds a
 * host with make(), calls start(), lets queued work run with settle(), and hands the supervisor to
 * keep() so that TearDown can stop it. The probe counter shows how often folder work was started,
 * and the session's generation shows sign-ins and sign-outs. The last test needs no host and
 * checks the JSON the page gets for a folder's state.
 */
#include "folders/host/FolderWorkHost.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/folders/FolderWorkFixture.h"
#include "tests/support/folders/ScriptedWorker.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// The host holds a raw pointer to `defaults` and callbacks that capture this fixture, so a host
// must not outlive it. Hosts are locals of the test body and are gone before TearDown runs.
struct HostFixture : ::testing::Test, testing::FolderWorkFixture {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    bool signedIn = true;
    int probes = 0;

    // The prepared replies are dropped and the fallback becomes HTTP status 503 with an empty
    // body, so no test here leans on a successful server answer.
    HostFixture() {
        replies.clear();
        otherwise = {503, ""};
    }

    // Owning pointers, so a supervisor that its host has dropped or replaced still exists when
    // TearDown stops it. The same one may be listed several times.
    std::vector<std::shared_ptr<WorkerSupervisor>> made;

    // With `withWorker` false the worker path stays unset, which is how a test gets a host that
    // cannot do folder work.
    std::unique_ptr<FolderWorkHost> make(bool withWorker = true) {
        FolderWorkHost::Environment environment;
        environment.main = &loop;
        if (withWorker) environment.developmentWorker = ORVAN_WORKER_PATH;
        environment.applicationSupport = folder.path();
        environment.origin = kOrigin;
        environment.transport = transport;
        environment.secrets = [this] { return secrets; };
        environment.defaults = defaults.get();
        // The first element is the token and the second the device: the sign-in test finds them
        // again as `token` and `device` in the session's state.
        environment.account = []() -> Task<std::pair<std::optional<std::string>, std::optional<std::string>>> {
            co_return std::make_pair(std::optional<std::string>("device-token"), std::optional<std::string>("dev-1"));
        };
        environment.signedIn = [this] { return signedIn; };
        environment.services.clock = clock;
        environment.services.executor = &loop;
        environment.services.blocking = &blocking;
        // Counting calls here lets a test tell a fresh start of folder work from one that was
        // skipped.
        environment.services.probe = [this](WorkerCommand) -> Task<int> {
            ++probes;
            co_return 2;
        };
        environment.services.launch = [this](const WorkerCommand&, int) {
            return std::make_shared<testing::ScriptedWorker>(clock);
        };
        environment.services.locale = "en_US";
        return std::make_unique<FolderWorkHost>(std::move(environment));
    }

    void settle() {
        // The supervisor's lock is taken on the blocking executor (here the loop itself).
        loop.runUntilIdle();
    }
    // Call it after settle(), since a start may create the supervisor only once the loop has run.
    // A host with folder work off has none, and then nothing is added.
    void keep(const FolderWorkHost& host) {
        if (host.supervisor()) made.push_back(host.supervisor());
    }

    // Supervisors end with the process in the app; here their loops are stopped.
    void TearDown() override {
        // The stops are only queued here. Moving the clock on afterwards lets those that wait on a
        // timer finish, and the last run drains what they leave behind. A supervisor kept twice is
        // stopped twice.
        for (auto& supervisor : made) spawn(loop, supervisor->stop());
        loop.advance(10s);
        loop.runUntilIdle();
    }
};

// The number of questions is held within 1 to 4 and is 2 by default: 0 gives 1, 9 gives 4, and the
// text "3" is not converted but gives 2. The switch likewise ignores the integer 0 and stays on;
// only a real false turns it off. One host serves all the checks, so settings are read afresh on
// each call.
TEST_F(HostFixture, SettingsOfAnotherTypeReadAsTheirDefaults) {
    auto host = make();
    EXPECT_TRUE(host->readFoldersEnabled());
    EXPECT_EQ(host->folderQuestionsAllowed(), 2);
    const std::pair<DefaultsValue, int> questions[] = {
        {DefaultsValue(0), 1}, {DefaultsValue(9), 4}, {DefaultsValue("3"), 2}, {DefaultsValue(3), 3}};
    for (const auto& [value, allowed] : questions) {
        defaults->set(FolderWorkHost::kFolderQuestionsKey, value);
        EXPECT_EQ(host->folderQuestionsAllowed(), allowed);
    }
    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(0));
    EXPECT_TRUE(host->readFoldersEnabled());
    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(false));
    EXPECT_FALSE(host->readFoldersEnabled());
}

// The generation rises by one on each start() and on stop(), here 1, 2 and 3, while the probe
// count stays at 1. Signing out clears the token but keeps the device, and the last folder list
// announced is empty.
TEST_F(HostFixture, SignInStartsFolderWorkAndSignOutForgetsTheAccount) {
    auto host = make();
    std::vector<std::size_t> lists;
    host->onFolders = [&](const std::vector<FolderState>& list) { lists.push_back(list.size()); };
    host->start();
    settle();
    keep(*host);
    ASSERT_TRUE(host->supervisor());
    EXPECT_EQ(host->session()->currentGeneration(), 1u);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(host->session()->withState([](auto& s) { return s.token; }), "device-token");

    host->start();  // signed in again: no second start of the supervisor
    settle();
    EXPECT_EQ(host->session()->currentGeneration(), 2u);
    EXPECT_EQ(probes, 1);

    host->stop();
    settle();
    EXPECT_EQ(host->session()->currentGeneration(), 3u);
    EXPECT_EQ(host->session()->withState([](auto& s) { return s.token; }), std::nullopt);
    EXPECT_EQ(host->session()->withState([](auto& s) { return s.device; }), "dev-1");
    EXPECT_TRUE(host->folders().empty());
    EXPECT_FALSE(lists.empty());
    EXPECT_EQ(lists.back(), 0u);
}

// Signing in still begins a session, hence generation 1, but no supervisor is made while the
// switch is off. Writing the setting is not enough: the host acts on it when readFoldersChanged()
// is called.
TEST_F(HostFixture, ReadingFoldersSwitchedOffStartsNothing) {
    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(false));
    auto host = make();
    host->start();
    settle();
    keep(*host);
    EXPECT_EQ(host->session()->currentGeneration(), 1u);
    EXPECT_FALSE(host->supervisor());
    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(true));
    host->readFoldersChanged();
    settle();
    keep(*host);
    EXPECT_TRUE(host->supervisor());
    EXPECT_EQ(probes, 1);

    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(false));
    host->readFoldersChanged();
    settle();
    keep(*host);
    defaults->set(FolderWorkHost::kReadFoldersKey, DefaultsValue(true));
    host->readFoldersChanged();
    settle();
    keep(*host);
    EXPECT_EQ(probes, 2);  // the same supervisor started again
}

// Two separate conditions, each enough to keep folder work off even after start(): no worker path,
// and secrets whose `keep` is false.
TEST_F(HostFixture, NoWorkerOrNoLastingSecretsKeepFolderWorkOff) {
    auto without = make(false);
    without->start();
    settle();
    EXPECT_FALSE(without->supervisor());
    secrets->keep = false;
    auto memoryOnly = make();
    memoryOnly->start();
    settle();
    EXPECT_FALSE(memoryOnly->supervisor());
    EXPECT_FALSE(memoryOnly->runningWork());
}

// The code an attach through the host fails with.
std::string attachCode(RunLoop& loop, FolderWorkHost& host) {
    // This picker yields no folder, and the node id is deliberately not a UUID, so the attach is
    // expected to fail rather than to bind anything.
    FolderPicker never = []() -> Task<std::optional<std::filesystem::path>> { co_return std::nullopt; };
    try {
        loop.runUntilDone(host.attach(FolderTarget::node("not-a-uuid"), never));
    } catch (const CanvasHostError& error) {
        // The prefix separates a failure raised by the host itself from a WorkError, whose code is
        // returned bare. An empty result means that nothing was thrown.
        return "canvas host: " + error.code;
    } catch (const WorkError& error) {
        return error.code;
    }
    return "";
}

// Neither host is started, so the supervisor found at the end comes from the attach call alone.
TEST_F(HostFixture, AttachNeedsFolderWorkAndPassesTheSupervisorsFailuresOn) {
    auto without = make(false);
    EXPECT_EQ(attachCode(loop, *without), "canvas host: LOCAL_EXECUTION_UNAVAILABLE");
    auto host = make();
    EXPECT_EQ(attachCode(loop, *host), "INVALID_SOURCE_SCOPE");  // made the supervisor on first use
    EXPECT_TRUE(host->supervisor());
}

TEST_F(HostFixture, AChangedNumberOfQuestionsMakesANewSupervisor) {
    auto host = make();
    host->start();
    settle();
    keep(*host);
    // Holding the first supervisor keeps its address in use, so the comparison below cannot be
    // fooled by a new object placed at the same address.
    auto first = host->supervisor();
    defaults->set(FolderWorkHost::kFolderQuestionsKey, DefaultsValue(3));
    host->folderQuestionsChanged();
    settle();
    keep(*host);
    ASSERT_TRUE(host->supervisor());
    EXPECT_NE(host->supervisor(), first);
    EXPECT_EQ(probes, 2);
}

// A program that ends destroys its objects once end() returns: by then nothing of folder work may run or wait
// for a reply or a timer.
TEST_F(HostFixture, EndingWaitsUntilTheSupervisorsLoopHasEnded) {
    auto host = make();
    host->start();
    settle();
    loop.advance(10s);
    ASSERT_GT(requestsTo("/api/v1/capabilities"), 0u);  // the loop runs
    // A weak pointer, and no keep() in this test: another owner would hold the supervisor alive
    // and expired() could never become true.
    std::weak_ptr<WorkerSupervisor> supervisor = host->supervisor();
    loop.runUntilDone(host->end());
    host.reset();
    EXPECT_TRUE(supervisor.expired());
}

TEST_F(HostFixture, EndingWhileAStartIsOnItsWayLeavesNoLoopRunning) {
    auto host = make();
    host->start();  // not settled: the start is on its way
    loop.runUntilDone(host->end());
    keep(*host);
    // In the test above the same ten seconds bring requests to this path from a running loop, so
    // zero requests here shows that the pending start did not leave one behind.
    loop.advance(10s);
    EXPECT_EQ(requestsTo("/api/v1/capabilities"), 0u);
}

TEST_F(HostFixture, RunningWorkIsAPreviewOfThisSession) {
    auto host = make();
    host->start();
    settle();
    keep(*host);
    EXPECT_FALSE(host->runningWork());
    LocalPreview preview = LocalPreview::first(JSON::object({{"job_id", "j"}}), 1, 1);
    host->progress()->withState([&](ProgressStore::State& s) { s.publish(preview); });
    EXPECT_TRUE(host->runningWork());
    // There is no settle() before the next check: runningWork() must turn false as soon as stop()
    // returns.
    host->stop();
    EXPECT_FALSE(host->runningWork());
}

TEST_F(HostFixture, ThePageHearsOfProgressAtMostOnceADisplayTickWithTheNewest) {
    auto host = make();
    std::vector<JSON> heard;
    host->onProgress = [&](std::uint64_t) { heard.push_back(host->progressJSON()); };
    host->start();
    settle();
    keep(*host);
    LocalPreview preview = LocalPreview::first(JSON::object({{"job_id", "j"}}), 1, 1);
    // Storing a preview and notifying are two steps. The callback reads the store when it runs, so
    // it reports the newest text and not the one that caused the notification: "ab" is overwritten
    // by "abc" and is never heard.
    auto publish = [&](std::string text) {
        preview.text = std::move(text);
        host->progress()->withState([&](ProgressStore::State& s) { s.publish(preview); });
        host->progress()->notify();
    };
    publish("a");
    loop.runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);  // the first at once
    publish("ab");
    publish("abc");
    loop.runUntilIdle();
    EXPECT_EQ(heard.size(), 1u);  // joined, and held until the tick is over
    loop.advance(50ms);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1]["previews"][0]["text"], JSON("abc"));
    loop.advance(1s);
    EXPECT_EQ(heard.size(), 2u);  // nothing new, nothing told
    host->stop();
}

// Whole texts are compared, so the order of the members counts as well as their values.
TEST(FolderStatesJSON, ThePageSeesWhatEachPhaseHolds) {
    FolderState state = FolderState::of(FolderGrant{"s1", std::string("n"), std::nullopt, "/home/me/Notes", "Notes"});
    EXPECT_EQ(FolderWorkHost::folderStatesJSON(state).text(),
              R"({"source_id":"s1","label":"Notes","path":"/home/me/Notes","phase":"queued"})");
    state.phase = FolderState::Reading{3, 10};
    state.secondsLeft = 7;
    EXPECT_EQ(
        FolderWorkHost::folderStatesJSON(state).text(),
        R"({"source_id":"s1","label":"Notes","path":"/home/me/Notes","phase":"reading","files":3,"total":10,"seconds_left":7})");
    state.phase = FolderState::Failed{"SOURCE_LIMIT", 25000};
    state.secondsLeft.reset();
    EXPECT_EQ(FolderWorkHost::folderStatesJSON(state)["about_files"], JSON(25000));
    state.phase = FolderState::Failed{"CANCELLED", std::nullopt};
    // has() is needed here, because reading a missing member gives null and could not be told from
    // a member that is present but null.
    EXPECT_FALSE(FolderWorkHost::folderStatesJSON(state).has("about_files"));
    state.phase = FolderState::Indexed{};
    // Only part of this reaches the page: the time, the count 12, and the two names as the number
    // 2. The "d" and the 300 do not appear in the text.
    state.info = FolderIndexInfo{"d", 12, 300, parseRFC3339("2026-03-01T10:15:00Z"), {"a", "b"}};
    EXPECT_EQ(FolderWorkHost::folderStatesJSON(state).text(),
              R"({"source_id":"s1","label":"Notes","path":"/home/me/Notes","phase":"indexed",)"
              R"("indexed_at":"2026-03-01T10:15:00Z","file_count":12,"read":2})");
}

}  // namespace
}  // namespace orvan
