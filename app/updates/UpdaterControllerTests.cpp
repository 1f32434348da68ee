/*
 * Runs the real controller, fence and quiet driver against a scripted framework, fake work and a
 * recording standard driver. The tests play framework steps by calling the driver or fence
 * directly, then check the badge, the framework's recorded calls or the steps that reached the
 * standard driver. Time is a ManualClock moved through loop.advance, so the 1, 2 and 5 second
 * timers fire without real waiting. A test that does not call start() begins with an empty call
 * list.
 */
#include "app/updates/UpdaterController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "os/log/LogCapture.h"

namespace orvan {
namespace {

using Calls = std::vector<std::string>;

// The standard driver: records the steps it is handed.
class RecordingDriver final : public UpdateUserDriver {
public:
    Calls steps;
    std::function<void(UpdateChoice)> lastReply;

    // No callback is answered here; the list shows only which steps were passed on, and in what
    // order.
    void permissionRequest(std::function<void(bool)>) override { steps.push_back("permission"); }
    void userInitiatedCheckStarted(std::function<void()>) override { steps.push_back("userCheck"); }
    void updateFound(const UpdateItem& item, const UpdateState&, std::function<void(UpdateChoice)> reply) override {
        steps.push_back("found " + item.displayVersion);
        lastReply = std::move(reply);
    }
    void releaseNotesDownloaded(const std::string&) override { steps.push_back("notes"); }
    void releaseNotesFailed(const std::string&) override { steps.push_back("notesFailed"); }
    void noUpdateFound(const std::string&, std::function<void()>) override { steps.push_back("noUpdate"); }
    void updaterError(const std::string&, std::function<void()>) override { steps.push_back("error"); }
    void downloadStarted(std::function<void()>) override { steps.push_back("download"); }
    void expectedLength(std::uint64_t n) override { steps.push_back("expected " + std::to_string(n)); }
    void receivedData(std::uint64_t n) override { steps.push_back("received " + std::to_string(n)); }
    void extractionStarted() override { steps.push_back("extract"); }
    void extractionProgress(double) override { steps.push_back("extractProgress"); }
    void readyToInstall(std::function<void(UpdateChoice)> reply) override {
        steps.push_back("ready");
        lastReply = std::move(reply);
    }
    void installing(bool, std::function<void()>) override { steps.push_back("installing"); }
    void installed(bool, std::function<void()>) override { steps.push_back("installed"); }
    void focusUpdate() override { steps.push_back("focus"); }
    void dismissInstallation() override { steps.push_back("dismiss"); }
};

// A scripted framework: the test plays its steps on the driver and reads what the app asked of it.
class ScriptedFramework final : public UpdateFramework {
public:
    // Commands are listed, queries are not: the getters just read the fields below, which a test
    // sets to play a situation.
    Calls calls;
    bool failsToStart = false;
    bool automatic = true;
    bool inCycle = false;
    bool may = true;
    // Differs from the controller's 3600, so start() has to change it and the change shows in
    // calls.
    double interval_ = 86'400;
    std::optional<std::chrono::system_clock::time_point> last;
    std::function<void()> canCheckChanged;

    void start() override {
        calls.push_back("start");
        if (failsToStart) throw Error("no feed");
    }
    double checkInterval() const override { return interval_; }
    void setCheckInterval(double s) override {
        interval_ = s;
        calls.push_back("interval " + std::to_string(static_cast<int>(s)));
    }
    bool automaticChecks() const override { return automatic; }
    void checkInBackground() override { calls.push_back("background"); }
    void checkByUser() override { calls.push_back("user"); }
    bool cycleInProgress() const override { return inCycle; }
    std::optional<std::chrono::system_clock::time_point> lastCheck() const override { return last; }
    bool canCheck() const override { return may; }
    // Changing may alone tells the controller nothing; a test must also call the stored callback,
    // as the framework would.
    void onCanCheckChanged(std::function<void()> changed) override { canCheckChanged = std::move(changed); }
};

class FakeWork final : public UpdateWork {
public:
    std::optional<std::string> active, sending;
    std::map<std::string, std::string> titles;
    bool folders = false;
    std::optional<std::string> activeRecordingId() const override { return active; }
    std::optional<std::string> sendingRecordingId() const override { return sending; }
    // An id missing from titles gives no title, which differs from an empty one; busyReason() has
    // to cope with both.
    std::optional<std::string> recordingTitle(const std::string& id) const override {
        const auto found = titles.find(id);
        if (found == titles.end()) return std::nullopt;
        return found->second;
    }
    bool folderWorkRunning() const override { return folders; }
};

// The controller is declared last because it keeps references to loop, work and standard; it is
// destroyed first, while they still exist.
struct UpdateFixture {
    ManualClock clock;
    RunLoop loop{clock};
    FakeWork work;
    RecordingDriver standard;
    ScriptedFramework* framework = nullptr;
    std::vector<std::string> alerts;
    std::unique_ptr<UpdaterController> controller;

    explicit UpdateFixture(bool production = true, bool quiet = true, bool failsToStart = false) {
        controller = std::make_unique<UpdaterController>(
            loop, work, standard,
            [this, failsToStart](UpdateUserDriver&, UpdateDelegate&) {
                auto made = std::make_unique<ScriptedFramework>();
                made->failsToStart = failsToStart;
                framework = made.get();
                return made;
            },
            UpdaterController::Options{production, quiet,
                                       [this](std::string_view m, std::string_view) { alerts.emplace_back(m); }});
    }
    // Runs before the members are destroyed, so tasks still queued find the controller alive.
    ~UpdateFixture() { loop.runUntilIdle(); }
    QuietUserDriver& driver() { return controller->driver(); }
    void foundQuietly(std::vector<UpdateChoice>& answers,
                      UpdateState::Stage stage = UpdateState::Stage::notDownloaded) {
        // The fields left out stay false, so the item is neither information only nor a major
        // upgrade, and the state says a background check found it. answers is held by reference
        // and must outlive any later reply.
        driver().updateFound({"2.0"}, {false, stage}, [&answers](UpdateChoice c) { answers.push_back(c); });
    }
};

TEST(UpdaterControllerTest, StartsOnceInProductionAndKeepsTheHourlyInterval) {
    UpdateFixture staging(false);
    {
        ScopedLogCapture capture;
        staging.controller->start();
        staging.controller->start();
        // Another build has no feed, and says so once.
        EXPECT_EQ(capture->messages(), Calls{"no update feed in this build: updates are not checked"});
    }
    staging.controller->checkForUpdates();
    // The framework is made in every build, so the empty list shows that neither start() nor the
    // user's check reached it.
    EXPECT_TRUE(staging.framework->calls.empty());

    UpdateFixture f;
    f.controller->start();
    f.controller->start();
    // One entry of each kind despite two calls to start(); the background check follows because
    // automatic is true.
    EXPECT_EQ(f.framework->calls, (Calls{"start", "interval 3600", "background"}));
    f.controller->checkForUpdates();
    f.framework->may = false;
    // canCheck_ is a cached copy, refreshed only through this callback; the second
    // checkForUpdates() must stop on it, leaving one user entry in the list.
    f.framework->canCheckChanged();
    EXPECT_FALSE(f.controller->canCheckForUpdates());
    f.controller->checkForUpdates();
    EXPECT_EQ(f.framework->calls.back(), "user");
    EXPECT_EQ(std::count(f.framework->calls.begin(), f.framework->calls.end(), "user"), 1);
}

TEST(UpdaterControllerTest, AFailedStartShowsTheAlertASecondLaterAndNothingElse) {
    UpdateFixture f(true, true, true);
    ScopedLogCapture capture;
    f.controller->start();
    f.controller->didBecomeActive();
    // Activation adds no background entry, although automatic and may are true: a failed start
    // leaves followsActivation_ false.
    EXPECT_EQ(f.framework->calls, Calls{"start"});
    f.loop.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(f.alerts.empty());
    f.loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.alerts, Calls{"Unable to Check For Updates"});
}

TEST(UpdaterControllerTest, ActivationChecksWhenTheLastCheckIsAnHourOld) {
    UpdateFixture f;
    f.controller->start();
    f.framework->calls.clear();
    const auto now = f.clock.wallNow();
    struct Case {
        std::optional<std::chrono::seconds> since;
        bool busy;
        bool checks;
    };
    // 3540 s is under the hour and skips; 3600 s is not less than 3600 and checks. Without a last
    // check the app checks, unless work runs.
    for (const Case c : {Case{std::chrono::seconds(3540), false, false}, Case{std::chrono::seconds(3600), false, true},
                         Case{std::nullopt, false, true}, Case{std::nullopt, true, false}}) {
        f.framework->last = c.since ? std::optional(now - *c.since) : std::nullopt;
        f.work.folders = c.busy;
        ScopedLogCapture capture;
        f.controller->didBecomeActive();
        EXPECT_EQ(f.framework->calls, c.checks ? Calls{"background"} : Calls{});
        EXPECT_EQ(!capture->records().empty() && capture->records().back().message == "update check on activation",
                  c.checks);
        f.framework->calls.clear();
    }
}

TEST(UpdaterControllerTest, BusyReasonNamesTheWorkThatRuns) {
    UpdateFixture f;
    EXPECT_EQ(f.controller->busyReason(), std::nullopt);
    f.work.folders = true;
    EXPECT_EQ(f.controller->busyReason(), "the folder question");
    // folders stays true from here on, so the next results also show that a recording comes before
    // folder work.
    f.work.sending = "r1";
    EXPECT_EQ(f.controller->busyReason(), "the recording");  // no manifest
    f.work.titles["r1"] = "Weekly sync";
    EXPECT_EQ(f.controller->busyReason(), "\u201CWeekly sync\u201D");
    f.work.titles["r1"] = "";
    EXPECT_EQ(f.controller->busyReason(), "the recording");
}

TEST(UpdateFenceTest, RefusesBackgroundChecksAndHoldsTheRelaunchWhileWorkRuns) {
    UpdateFixture f;
    UpdateFence& fence = f.controller->fence();
    f.work.sending = "r1";
    EXPECT_EQ(fence.mayPerformCheck(UpdateCheckKind::background), std::string(UpdateFence::refusal));
    EXPECT_EQ(fence.mayPerformCheck(UpdateCheckKind::userInitiated), std::nullopt);
    f.work.sending.reset();
    EXPECT_EQ(fence.mayPerformCheck(UpdateCheckKind::background), std::nullopt);

    int resumed = 0;
    // With no work running the fence declines to wait and never calls the callback, so this one
    // adds nothing to resumed.
    EXPECT_FALSE(fence.relaunchMustWait([&] { ++resumed; }));
    f.work.folders = true;
    EXPECT_TRUE(fence.relaunchMustWait([&] { ++resumed; }));
    EXPECT_EQ(f.controller->waitingFor(), "the folder question");
    f.loop.advance(std::chrono::seconds(5));
    EXPECT_EQ(resumed, 0);
    // The work ends just after the look at 5 s. The next look is at 10 s, so at 9 s the update is
    // still held and at 10 s it resumes.
    f.work.folders = false;
    f.loop.advance(std::chrono::seconds(4));
    EXPECT_EQ(resumed, 0);
    f.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(f.controller->waitingFor(), std::nullopt);
    f.loop.advance(std::chrono::seconds(30));
    EXPECT_EQ(resumed, 1);

    // "Install now": the held update installs at once while the work still runs, and only once.
    f.work.folders = true;
    EXPECT_TRUE(fence.relaunchMustWait([&] { ++resumed; }));
    fence.installNow();
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(f.controller->waitingFor(), std::nullopt);
    // install_ is already empty, so this returns at once; the 30 s that follow show the timer is
    // gone too.
    fence.installNow();
    f.loop.advance(std::chrono::seconds(30));
    EXPECT_EQ(resumed, 2);
}

TEST(QuietUserDriverTest, AnOrdinaryBackgroundUpdateIsPreparedWithoutDialogs) {
    UpdateFixture f;
    ScopedLogCapture capture;
    std::vector<UpdateChoice> answers;
    f.foundQuietly(answers);
    // This install only answers the offer and lets preparation begin; installing itself waits for
    // the reply passed to readyToInstall.
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::install});
    EXPECT_EQ(f.controller->badge().phase, UpdateBadge::Phase::downloadingWith(std::nullopt));
    EXPECT_EQ(f.controller->badge().version, "2.0");
    f.driver().downloadStarted([] {});
    // A length of 0 leaves the progress unknown, not zero, as there is nothing to divide by. With
    // 100 expected, 40 received makes 0.4.
    f.driver().expectedLength(0);
    EXPECT_EQ(f.controller->badge().phase.progress, std::nullopt);
    f.driver().expectedLength(100);
    f.driver().receivedData(40);
    EXPECT_EQ(f.controller->badge().phase.progress, 0.4);
    f.driver().receivedData(100);
    EXPECT_EQ(f.controller->badge().phase.progress, 1.0);
    f.driver().extractionStarted();
    int installs = 0;
    f.driver().readyToInstall([&](UpdateChoice c) { installs += c == UpdateChoice::install; });
    EXPECT_EQ(f.controller->badge().phase.kind, UpdateBadge::Phase::ready);
    EXPECT_TRUE(f.standard.steps.empty());
    Calls lines;
    for (const auto& r : capture->records()) lines.push_back(r.message);
    EXPECT_EQ(lines, (Calls{"Update 2.0 found; preparing it quietly", "Update ready; the sidebar offers it"}));
    // The click installs, once.
    f.driver().perform(UpdateBadge::Action::install);
    // The reply is used up by the first click, so the second has nothing left to answer.
    f.driver().perform(UpdateBadge::Action::install);
    EXPECT_EQ(installs, 1);
}

TEST(QuietUserDriverTest, OtherUpdatesGoToTheStandardDriver) {
    struct Case {
        const char* name;
        bool quiet;
        UpdateItem item;
        bool userInitiated;
    };
    // Each case departs from a quiet update in one way: the quiet flag, majorUpgrade,
    // informationOnly or userInitiated.
    for (const Case& c : {Case{"not quiet", false, {"2.0"}, false}, Case{"major", true, {"3.0", false, true}, false},
                          Case{"info", true, {"2.1", true, false}, false}, Case{"user", true, {"2.0"}, true}}) {
        UpdateFixture f(true, c.quiet);
        f.driver().updateFound(c.item, {c.userInitiated, UpdateState::Stage::notDownloaded}, [](UpdateChoice) {});
        f.driver().downloadStarted([] {});
        f.driver().receivedData(10);
        // The later steps carry no item, so the choice made in updateFound has to hold for them as
        // well.
        EXPECT_EQ(f.standard.steps, (Calls{"found " + c.item.displayVersion, "download", "received 10"})) << c.name;
        EXPECT_EQ(f.controller->badge().phase.kind, UpdateBadge::Phase::none) << c.name;
    }
}

TEST(QuietUserDriverTest, AClickDuringTheDownloadInstallsWhenReadyUnlessWorkRuns) {
    for (const bool busy : {false, true}) {
        UpdateFixture f;
        std::vector<UpdateChoice> answers;
        f.foundQuietly(answers);
        f.work.active = busy ? std::optional<std::string>("r1") : std::nullopt;
        // The work began after the badge appeared, so the driver learns of it only at this
        // refresh, busyRefresh being 2 s.
        f.loop.advance(std::chrono::seconds(2));  // the busy refresh
        // The click is applied to a copy, which must go back through setBadge before the action is
        // performed.
        UpdateBadge badge = f.driver().badge();
        const UpdateBadge::Action action = badge.click();
        f.driver().setBadge(badge);
        f.driver().perform(action);
        int installs = 0;
        f.driver().readyToInstall([&](UpdateChoice c) { installs += c == UpdateChoice::install; });
        // Idle, the earlier click lets readyToInstall answer install at once; busy, no install is
        // answered and the badge rests at ready.
        EXPECT_EQ(installs, busy ? 0 : 1) << busy;
        EXPECT_EQ(f.controller->badge().phase.kind, busy ? UpdateBadge::Phase::ready : UpdateBadge::Phase::installing);
    }
}

TEST(QuietUserDriverTest, AQuietFailureLeavesTheBadgeAvailableAndAClickChecksAgain) {
    UpdateFixture f;
    std::vector<UpdateChoice> answers;
    f.foundQuietly(answers);
    int acknowledged = 0;
    // Acknowledged by the quiet driver itself: the recording driver would leave the callback
    // unanswered.
    f.driver().updaterError("broken", [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(f.controller->badge().phase.kind, UpdateBadge::Phase::available);
    EXPECT_EQ(f.controller->badge().version, "2.0");
    // Ending the session after a failure must not clear the badge, or the user would lose the
    // offer to try again.
    f.driver().dismissInstallation();
    EXPECT_EQ(f.controller->badge().phase.kind, UpdateBadge::Phase::available);
    f.driver().perform(UpdateBadge::Action::download);
    EXPECT_EQ(f.framework->calls, Calls{"background"});
}

TEST(QuietUserDriverTest, FocusDuringTheDownloadReplaysItIntoTheStandardDriver) {
    UpdateFixture f;
    std::vector<UpdateChoice> answers;
    f.foundQuietly(answers);
    f.driver().downloadStarted([] {});
    f.driver().expectedLength(500);
    f.driver().receivedData(120);
    f.driver().focusUpdate();
    f.driver().receivedData(30);
    // The first three entries are replayed on focus from what the quiet driver remembered; the
    // last 30 is passed straight through as a new step.
    EXPECT_EQ(f.standard.steps, (Calls{"download", "expected 500", "received 120", "received 30"}));
}

TEST(UpdaterControllerTest, ACycleThatEndsWhileDownloadingTurnsTheBadgeBackToAvailable) {
    UpdateFixture f;
    std::vector<UpdateChoice> answers;
    f.foundQuietly(answers);
    // The fence passes this to cycleEnded(); with version 2.0 known the badge becomes available,
    // without one it would become none.
    f.controller->fence().cycleFinished(std::nullopt);
    EXPECT_EQ(f.controller->badge().phase.kind, UpdateBadge::Phase::available);
}

}  // namespace
}  // namespace orvan
