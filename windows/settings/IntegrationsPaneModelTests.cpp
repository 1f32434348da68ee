/*
 * Drives the model with in-memory defaults, a simulated automation and a manual clock, so the
 * retries' waits pass without real time. Spawned work moves on only when a test runs the loop or
 * advances it, and the checks come after that.
 */
#include "windows/settings/IntegrationsPaneModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "windows/settings/IntegrationSwitches.h"

namespace orvan {
namespace {

using IPM = IntegrationsPaneModel;

// The model refers to the fixture's defaults, automation, clock and loop, so it is declared after
// them.
struct IntegrationsPaneModelTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedAppAutomation automation;
    bool trusted = false;
    int settingsOpened = 0;
    std::unique_ptr<IPM> model;

    IntegrationsPaneModelTest() {
        automation.clock = &clock;
        model = std::make_unique<IPM>(IPM::Services{.defaults = *defaults,
                                                    .automation = automation,
                                                    .clock = clock,
                                                    .loop = loop,
                                                    .accessibilityTrusted = [this] { return trusted; },
                                                    .openAutomationSettings = [this] { ++settingsOpened; }});
    }
    ~IntegrationsPaneModelTest() override {
        // The model goes first, while the loop still exists; the run after it works off whatever
        // its tasks left queued there.
        model.reset();
        loop.runUntilIdle();
    }
    int asked(std::string_view id) const {
        // Only asks for consent are counted; the quiet reads of a refresh don't match this text.
        const std::string call = "status:" + std::string(id) + ":ask";
        return int(std::ranges::count(automation.calls, call));
    }
};

TEST_F(IntegrationsPaneModelTest, SwitchesReadTheOneTableAndStore) {
    for (std::string_view name : {"selection", "finder", "browser", "clipboard", "share"})
        EXPECT_TRUE(model->switchOn(name)) << name;
    EXPECT_FALSE(model->switchOn("mail"));
    defaults->set("orvan.integrations.share", std::string("no"));  // not a Boolean: the default
    EXPECT_TRUE(integrationEnabled(*defaults, integrations::share));
    model->setSwitch("mail", true);
    // Reads the full key directly, so a changed prefix would fail here even if reader and writer
    // still agreed.
    EXPECT_EQ(defaults->boolValue("orvan.integrations.mail"), true);
}

TEST_F(IntegrationsPaneModelTest, StatusesMakeTheRowTextsAndAsksLeaveProblems) {
    automation.statuses = {{std::string(IPM::finderID), AutomationStatus::notInstalled},
                           {std::string(IPM::safariID), AutomationStatus::allowed},
                           {std::string(IPM::chromeID), AutomationStatus::notAsked},
                           {std::string(IPM::mailID), AutomationStatus::notInstalled}};
    model->refreshNow();
    loop.runUntilIdle();
    EXPECT_EQ(model->browserSubtitle(), "Title, text and link of the front tab \u00b7 Safari allowed, Chrome not yet");
    EXPECT_TRUE(model->offersAllow(IPM::chromeID));
    EXPECT_FALSE(model->offersAllow(IPM::safariID));
    EXPECT_FALSE(model->offersAllow(IPM::mailID));  // nothing to ask where the app is missing
    EXPECT_EQ(model->mailSubtitle(), "Mail isn\u2019t on this computer");

    // A target that keeps not answering is asked ten times, 0.3 s apart, and leaves its problem.
    automation.statuses[std::string(IPM::chromeID)] = AutomationStatus::notRunning;
    model->ask(std::string(IPM::chromeID));
    // Brings the first ask to its sleep before the clock moves.
    loop.runUntilIdle();
    // Each step ends one 300 ms sleep and lets one retry run, so 1 + 9 gives the ten asks expected
    // below.
    for (int i = 0; i < 9; ++i) loop.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(asked(IPM::chromeID), 10);
    // The problem takes the place of the whole line, so Safari's "allowed" is gone from it too.
    EXPECT_EQ(model->browserSubtitle(), "Orvan couldn\u2019t open Chrome to ask. Open it, then try again.");

    // A refusal opens the desktop's page and records nothing; the next ask clears an old problem.
    automation.statuses[std::string(IPM::chromeID)] = AutomationStatus::denied;
    model->ask(std::string(IPM::chromeID));
    loop.runUntilIdle();
    EXPECT_EQ(settingsOpened, 1);
    // The problem left by the ten asks was erased when this ask began, and a denied answer adds
    // none.
    EXPECT_FALSE(model->problem(IPM::chromeID));
}

}  // namespace
}  // namespace orvan
