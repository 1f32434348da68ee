/*
 * Runs the follow-up pass by pass against an in-memory defaults store, a simulated login item and
 * a loop on a manual clock. The callbacks in `make` log each effect into `events`, so a test can
 * compare what happened and in which order, while the steps still owed are read back from the
 * defaults. A pass is `run()` followed by `runUntilIdle()` wherever the permissions answer
 * matters, because that answer comes from a coroutine. The last tests need no fixture: they check
 * the choice of removable copies on real files, and the settings carry-over in a child process.
 */
#include "app/identity/IdentityMoveFollowUp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/LogCapture.h"
#include "os/loginitem/SimulatedLoginItemService.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Wraps a plain value in a coroutine, since the permissions callback has to return a `Task<bool>`.
Task<bool> answer(bool value) { co_return value; }

struct FollowUpTest : ::testing::Test {
    // Declared ahead of `loop`, which is constructed from it.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedLoginItemService loginItem;
    bool launchAtLogin = true;
    bool allGranted = false;
    std::vector<fs::path> copies;
    bool panelShown = false;
    bool windowShown = false;
    std::vector<std::string> events;

    // The callbacks capture `this` and read the members when called, so a test may change
    // `copies`, `panelShown` or `allGranted` after making the follow-up. The store is different:
    // `*defaults` is resolved here, so pointing `defaults` at another store takes effect only for
    // a follow-up made afterwards.
    std::unique_ptr<IdentityMoveFollowUp> make(OrvanEnvironment build = OrvanEnvironment::production,
                                               bool installed = true) {
        return std::make_unique<IdentityMoveFollowUp>(IdentityMoveFollowUp::Options{
            .defaults = *defaults,
            .loginItem = loginItem,
            .mainLoop = loop,
            .build = build,
            .installed = installed,
            .launchAtLogin = [this] { return launchAtLogin; },
            .setLaunchAtLogin =
                [this](bool on) {
                    launchAtLogin = on;
                    events.push_back(on ? "switch on" : "switch off");
                },
            .findOlderCopies =
                [this] {
                    events.push_back("find copies");
                    return copies;
                },
            .openOlderCopiesPanel =
                [this](std::vector<fs::path>) {
                    // Opening only marks the panel as shown. No answer comes by itself: a test
                    // plays the user by clearing `panelShown` and finishing the step.
                    panelShown = true;
                    events.push_back("copies panel");
                },
            .olderCopiesPanelShown = [this] { return panelShown; },
            .permissionsWindowShown = [this] { return windowShown; },
            .showPermissionsWindow =
                [this] {
                    windowShown = true;
                    events.push_back("permissions window");
                },
            .allPermissionsGranted = [this] { return answer(allGranted); },
        });
    }
    // Runs whatever is still queued while the members are alive; they are destroyed only after
    // this body ends.
    ~FollowUpTest() override { loop.runUntilIdle(); }
};

TEST_F(FollowUpTest, OnlyAnInstalledProductionBuildFollowsUp) {
    // Each pair breaks exactly one of the two conditions: an installed build that is not
    // production, then a production build that is not installed.
    for (auto [build, installed] : {std::pair{OrvanEnvironment(OrvanEnvironment::staging), true},
                                    std::pair{OrvanEnvironment(OrvanEnvironment::production), false}}) {
        auto followUp = make(build, installed);
        followUp->run();
        loop.runUntilIdle();
    }
    EXPECT_TRUE(events.empty());
    // The missing key shows that the login item check was skipped as well, not merely the steps.
    EXPECT_FALSE(defaults->contains(LoginItemAtLaunch::checkedKey));
    EXPECT_EQ(loginItem.registerCount(), 0);
}

TEST_F(FollowUpTest, StepsRunOneAfterTheOtherAndThePanelWaitsForItsAnswer) {
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"login", "copies", "permissions"});
    defaults->set(LoginItemAtLaunch::checkedKey, true);
    loginItem.setStatus(LoginItemStatus::requiresApproval);  // the reconciliation leaves this alone
    copies = {"/opt/com.bexil.app"};
    auto followUp = make();
    followUp->run();
    loop.runUntilIdle();
    // The single registration belongs to the login step, as the reconciliation did not touch the
    // item.
    EXPECT_EQ(loginItem.registerCount(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"find copies", "copies panel"}));
    // The login step is gone from the list, but copies stays owed while its panel is open, and
    // permissions waits behind it.
    EXPECT_EQ(IdentityMove::pending(*defaults),
              (std::vector<IdentityMove::Step>{IdentityMove::Step::copies, IdentityMove::Step::permissions}));

    // The panel's answer finishes the step and starts the next pass.
    panelShown = false;
    IdentityMove::finish(IdentityMove::Step::copies, *defaults);
    followUp->run();
    loop.runUntilIdle();
    EXPECT_EQ(events.back(), "permissions window");
    followUp->run();  // a window is open: nothing more
    loop.runUntilIdle();
    // Counted rather than compared with `events.back()`, which would look the same if the window
    // had opened twice.
    EXPECT_EQ(std::count(events.begin(), events.end(), "permissions window"), 1);
    EXPECT_EQ(loginItem.registerCount(), 1);
}

TEST_F(FollowUpTest, NoCopiesFinishesTheStepAndAllGrantedRecordsTheAnswerSilently) {
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"copies"});
    // Only copies is pending, yet the permissions answer is recorded below: that question is
    // settled even when its step is not in the list.
    allGranted = true;
    ScopedLogCapture capture;
    auto followUp = make();
    followUp->run();
    loop.runUntilIdle();
    // `copies` is empty, so the search is logged but no panel follows, and the step finishes in
    // the same pass.
    EXPECT_EQ(events, (std::vector<std::string>{"find copies"}));
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    EXPECT_EQ(defaults->boolValue(IdentityMove::permissionsAnsweredKey), true);
    EXPECT_TRUE(capture->contains("identity move: every permission granted, the window not needed"));
    followUp->run();
    loop.runUntilIdle();
    // With the answer on record and nothing pending, another pass adds no event.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(FollowUpTest, ReconciliationFollowsTheSystemOncePerProcess) {
    // Checked in an earlier launch, since removed in the desktop's settings: the switch follows.
    defaults->set(LoginItemAtLaunch::checkedKey, true);
    // A recorded answer keeps the permissions window out of `events`, leaving just the switch to
    // compare.
    defaults->set(IdentityMove::permissionsAnsweredKey, true);
    auto followUp = make();
    followUp->run();
    followUp->run();
    // The loop has not run yet, so the switch was turned off inside `run()` itself. Two passes
    // leave one event; the follow-up made further down reconciles anew.
    EXPECT_EQ(events, (std::vector<std::string>{"switch off"}));
    EXPECT_EQ(loginItem.registerCount(), 0);

    // Never checked: registered; a failure turns the switch off.
    auto fresh = UserDefaults::inMemory();
    defaults = fresh;
    defaults->set(IdentityMove::permissionsAnsweredKey, true);
    launchAtLogin = true;
    loginItem.failWith(LoginItemError("the autostart folder cannot be written"));
    events.clear();
    // The temporary is gone at the end of this statement, so registration and its failure have to
    // be dealt with before `run()` returns.
    make()->run();
    EXPECT_EQ(events, (std::vector<std::string>{"switch off"}));
    // The check is recorded even though registering failed.
    EXPECT_EQ(defaults->boolValue(LoginItemAtLaunch::checkedKey), true);
}

TEST(IdentityMoveCopiesTest, CopiesInTheTrashOrRunningAreNotOffered) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("orvan-copies-" + std::to_string(::getpid()));
    fs::create_directories(root / "apps");
    fs::create_directories(root / "Trash" / "files");
    for (const fs::path& p : {root / "apps" / "com.bexil.app", root / "apps" / "com.bexil.app-2",
                              root / "apps" / "other", root / "Trash" / "files" / "com.bexil.app"}) {
        std::ofstream(p) << "x";
    }
    // The absent folder is passed on purpose: it must add nothing and must not throw. Of the three
    // files in `apps`, `other` is dropped by its name, while the one with the `-2` suffix counts
    // as a copy.
    auto candidates = IdentityMoveFollowUp::candidateCopies({root / "apps", root / "missing"});
    EXPECT_EQ(candidates, (std::vector<fs::path>{root / "apps" / "com.bexil.app", root / "apps" / "com.bexil.app-2"}));
    // Added by hand, because the trash folder was not among the folders searched.
    candidates.push_back(root / "Trash" / "files" / "com.bexil.app");
    EXPECT_TRUE(IdentityMoveFollowUp::makeCopyRecord(candidates.back()).inTrash);
    // A path that does not exist yields a record without an owner instead of an error.
    EXPECT_TRUE(IdentityMoveFollowUp::makeCopyRecord(root / "nowhere").owner == std::nullopt);
    // Three candidates go in: the `-2` one is passed as the running app, the last lies in the
    // trash, and only the first remains.
    EXPECT_EQ(IdentityMoveFollowUp::removableCopies(candidates, root / "apps" / "com.bexil.app-2", ::getuid()),
              std::vector<fs::path>{root / "apps" / "com.bexil.app"});
    // Here `/x` matches no candidate, so the first two are refused purely because their owner is
    // not the given user.
    EXPECT_TRUE(IdentityMoveFollowUp::removableCopies(candidates, "/x", ::getuid() + 1).empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// Carries the previous settings over twice in this process: the first call acts, the second does nothing. Exits
// 0 when both did as they should, else says which did not.
int carriesOverOnlyOnce() {
    auto defaults = UserDefaults::inMemory();
    const IdentityMove::Settings previous{{"orvan.theme", DefaultsValue("dark")}};
    ScopedLogCapture capture;
    const auto carryOver = [&] {
        return IdentityMoveFollowUp::carryOver(OrvanEnvironment::production, std::string("ai.tallwick.orvan"), true,
                                               *defaults, previous, DefaultsValue::Date{});
    };
    // Gives the exit code for a failure and prints the reason, which is all the parent process
    // gets to see.
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    if (!carryOver()) return fail("the first call did not act");
    if (defaults->string("orvan.theme") != "dark") return fail("the first call did not carry the theme over");
    if (!capture->contains("identity move: 1 settings carried over from com.bexil.app"))
        return fail("the first call did not log what it carried over");
    // Removes the marker along with the theme, so that the second call can be held back only by
    // state kept in the process, not by a trace in the store.
    defaults->remove("orvan.theme");
    defaults->remove(IdentityMove::markerKey);
    if (carryOver()) return fail("the second call acted");
    if (defaults->contains("orvan.theme")) return fail("the second call carried the theme over");
    return 0;
}

// In a process of its own (a death test's): any earlier test that starts the app has carried over already.
TEST(IdentityMoveCarryOverTest, OnlyTheFirstCallInAProcessActs) {
    // The threadsafe style starts the test binary again for the child, so its statics are fresh. A
    // plain fork would inherit a carry-over already done.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `_Exit` ends the child with the function's result, without running exit handlers or static
    // destructors.
    EXPECT_EXIT(std::_Exit(carriesOverOnlyOnce()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvan
