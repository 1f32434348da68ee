/*
 * Drives the badge's state by hand: tests take a fresh value, feed it download events and clicks
 * in order, and check the returned action, the phase, the flags and the label after a step. Some
 * write the public phase, version or busy fields directly to reach a state without its events.
 * Since a step builds on the ones before it, the order of calls inside a test matters. The last
 * test covers the two static rules for starting a check, which keep no state.
 */
#include "launcher/foundation/UpdateBadge.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Action = UpdateBadge::Action;
using Phase = UpdateBadge::Phase;

// Gives a badge that is downloading with unknown progress and is still hidden, because nobody has
// clicked yet.
UpdateBadge foundBadge(std::string version = "2.3") {
    UpdateBadge badge;
    badge.found(std::move(version));
    return badge;
}

TEST(UpdateBadgeTest, QuietDownloadThenReadyOffersInstall) {
    UpdateBadge badge;
    EXPECT_FALSE(badge.visible());
    EXPECT_FALSE(badge.enabled());
    EXPECT_EQ(badge.label(), "");
    EXPECT_EQ(badge.click(), Action::nothing);

    badge.found("2.3");
    EXPECT_EQ(badge.phase, Phase::downloadingWith(std::nullopt));
    EXPECT_FALSE(badge.visible());
    EXPECT_TRUE(badge.enabled());  // a click would request the install
    EXPECT_FALSE(badge.working());

    // 50 of 200 gives 0.25. 300 of 200 would be 1.5 and is capped at 1. A total of 0 has no ratio,
    // so progress becomes unknown instead of dividing by zero.
    badge.received(50, 200);
    EXPECT_EQ(badge.progress(), 0.25);
    badge.received(300, 200);
    EXPECT_EQ(badge.progress(), 1.0);
    badge.received(5, 0);
    EXPECT_EQ(badge.progress(), std::nullopt);
    // Sets a known 0.5 first, so the unknown progress afterwards can only come from extracting().
    badge.received(1, 2);
    badge.extracting();
    EXPECT_EQ(badge.progress(), std::nullopt);

    // No click came before, so ready() only makes the offer visible and leaves the install to a
    // later click.
    EXPECT_EQ(badge.ready(), Action::nothing);
    EXPECT_EQ(badge.phase, Phase::ready);
    EXPECT_TRUE(badge.visible());
    EXPECT_TRUE(badge.enabled());
    EXPECT_EQ(badge.progress(), std::nullopt);
    EXPECT_EQ(badge.label(), "Update to Orvan 2.3 \u2014 installs and restarts");

    const UpdateBadge before = badge;
    badge.received(10, 20);
    badge.extracting();
    EXPECT_EQ(badge, before);  // progress reports outside a download change nothing

    EXPECT_EQ(badge.click(), Action::install);
    EXPECT_EQ(badge.phase, Phase::installing);
    EXPECT_TRUE(badge.working());
    EXPECT_EQ(badge.label(), "Installing Orvan 2.3 \u2014 Orvan restarts");
    // A click during the install answers install again, so a caller can receive that action more
    // than once for one update.
    EXPECT_EQ(badge.click(), Action::install);
}

TEST(UpdateBadgeTest, ClickWhileDownloadingInstallsWhenReadyUnlessBusy) {
    UpdateBadge badge = foundBadge();
    // The download is already running, so the click has nothing to start. It records the request,
    // which shows the badge and disables it against a second click.
    EXPECT_EQ(badge.click(), Action::nothing);
    EXPECT_TRUE(badge.installRequested);
    EXPECT_TRUE(badge.visible());
    EXPECT_FALSE(badge.enabled());
    EXPECT_TRUE(badge.working());
    badge.received(42, 100);
    EXPECT_EQ(badge.label(), "Downloading Orvan 2.3 (42 %) \u2014 then installs and restarts");
    // Here ready() moves to installing by itself and uses up the request, so no further click is
    // needed.
    EXPECT_EQ(badge.ready(), Action::install);
    EXPECT_EQ(badge.phase, Phase::installing);
    EXPECT_FALSE(badge.installRequested);

    UpdateBadge held = foundBadge();
    held.click();
    // The work starts after the click, so the request is already recorded when ready() has to
    // decide; busy wins over it.
    held.busy = "the recording";
    EXPECT_EQ(held.ready(), Action::nothing);
    EXPECT_EQ(held.phase, Phase::ready);
    EXPECT_FALSE(held.installRequested);  // the request is dropped, not deferred
    // Ending the work does not revive the request: a second ready() still answers nothing, and the
    // user has to click again.
    held.busy.reset();
    EXPECT_EQ(held.ready(), Action::nothing);
}

TEST(UpdateBadgeTest, BusyBlocksEveryClickAndNamesTheWork) {
    for (Phase phase : {Phase{Phase::none}, Phase{Phase::available}, Phase::downloadingWith(0.5), Phase{Phase::ready},
                        Phase{Phase::installing}}) {
        UpdateBadge badge;
        badge.version = "2.3";
        badge.phase = phase;
        badge.busy = "the folder question";
        // Comparing the whole value also catches a click that answers nothing but still sets
        // installRequested, as it would in an idle download.
        const UpdateBadge before = badge;
        EXPECT_EQ(badge.click(), Action::nothing);
        EXPECT_EQ(badge, before);
        EXPECT_FALSE(badge.enabled());
        // An install that has begun keeps its own label even while busy is set; the other phases
        // show the waiting text.
        if (phase == Phase::installing) {
            EXPECT_EQ(badge.label(), "Installing Orvan 2.3 \u2014 Orvan restarts");
        } else {
            EXPECT_EQ(badge.label(), "Update to Orvan 2.3 \u2014 waits for the folder question to finish");
        }
    }
    UpdateBadge idle;
    idle.busy = "the recording";
    EXPECT_FALSE(idle.visible());  // the waiting text of the none phase stays hidden
    idle.found("3.0");
    idle.reset();
    EXPECT_EQ(idle.busy, "the recording");  // reset keeps busy
    EXPECT_EQ(idle.version, std::nullopt);
}

TEST(UpdateBadgeTest, FailedDownloadOffersItAgain) {
    UpdateBadge badge = foundBadge();
    badge.click();
    // The failure drops the pending request but keeps the version, so the badge can name the
    // update when it offers the download again.
    badge.failed();
    EXPECT_EQ(badge.phase, Phase::available);
    EXPECT_FALSE(badge.installRequested);
    EXPECT_TRUE(badge.visible());
    EXPECT_TRUE(badge.enabled());
    EXPECT_EQ(badge.label(), "Update to Orvan 2.3 \u2014 downloads, installs and restarts");
    // Clicking an available update also asks for its install, so the badge is working at once.
    // Progress is still unknown, and the label leaves out the percentage.
    EXPECT_EQ(badge.click(), Action::download);
    EXPECT_EQ(badge.label(), "Downloading Orvan 2.3 \u2014 then installs and restarts");
    EXPECT_TRUE(badge.working());
    EXPECT_TRUE(badge.visible());

    // Writing the phase directly skips found(), so there is no version to fall back on.
    UpdateBadge unnamed;
    unnamed.phase = Phase::downloadingWith(std::nullopt);
    unnamed.failed();
    EXPECT_EQ(unnamed.phase, Phase::none);
}

TEST(UpdateBadgeTest, LabelsRoundPercentAndNameAnUnknownVersion) {
    struct Case {
        double progress;
        const char* percent;
    };
    // 0.025 is 2.5 percent and becomes 3, so halves round up. 0.004 rounds to 0, which is still
    // printed because the progress is known.
    for (const Case& c : {Case{0.025, "3"}, Case{0.004, "0"}, Case{1.0, "100"}, Case{0.42, "42"}}) {
        UpdateBadge badge = foundBadge();
        badge.phase.progress = c.progress;
        EXPECT_EQ(badge.label(),
                  std::string("Downloading Orvan 2.3 (") + c.percent + " %) \u2014 then installs and restarts");
    }

    // Without a version the labels say "the new Orvan" in place of the name and number.
    UpdateBadge badge;
    badge.phase = Phase{Phase::available};
    EXPECT_EQ(badge.label(), "Update to the new Orvan \u2014 downloads, installs and restarts");
    badge.phase = Phase{Phase::ready};
    EXPECT_EQ(badge.label(), "Update to the new Orvan \u2014 installs and restarts");
    badge.phase = Phase{Phase::installing};
    EXPECT_EQ(badge.label(), "Installing the new Orvan \u2014 Orvan restarts");
    badge.phase = Phase::downloadingWith(std::nullopt);
    EXPECT_EQ(badge.label(), "Downloading the new Orvan \u2014 then installs and restarts");
    badge.phase = Phase{Phase::ready};
    badge.busy = "the recording";
    EXPECT_EQ(badge.label(), "Update to the new Orvan \u2014 waits for the recording to finish");
}

TEST(UpdateCheckScheduleTest, MayCheckAndActivationChecks) {
    using Check = UpdateCheckSchedule::Check;
    for (Check check : {Check::scheduled, Check::activation, Check::manual}) {
        EXPECT_TRUE(UpdateCheckSchedule::mayCheck(check, false));
        // While work is running the expected answer is true for manual alone.
        EXPECT_EQ(UpdateCheckSchedule::mayCheck(check, true), check == Check::manual);
    }

    // A fixed time 438,000 hours after the clock's epoch keeps the results independent of the real
    // time.
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    using std::chrono::seconds;
    EXPECT_TRUE(UpdateCheckSchedule::checkOnActivation(std::nullopt, now, true, false, false));
    // The limit is inclusive: 3599 seconds is too early and 3600 is enough. A last check 7200
    // seconds ahead gives a negative age, which never reaches the interval.
    EXPECT_FALSE(UpdateCheckSchedule::checkOnActivation(now - seconds(3599), now, true, false, false));
    EXPECT_TRUE(UpdateCheckSchedule::checkOnActivation(now - seconds(3600), now, true, false, false));
    EXPECT_FALSE(UpdateCheckSchedule::checkOnActivation(now + seconds(7200), now, true, false, false));
    // These three calls each flip one argument of the passing call that has no last check, so each
    // condition is shown to block by itself.
    EXPECT_FALSE(UpdateCheckSchedule::checkOnActivation(std::nullopt, now, false, false, false));
    EXPECT_FALSE(UpdateCheckSchedule::checkOnActivation(std::nullopt, now, true, true, false));
    EXPECT_FALSE(UpdateCheckSchedule::checkOnActivation(std::nullopt, now, true, false, true));
}

}  // namespace
}  // namespace orvan
