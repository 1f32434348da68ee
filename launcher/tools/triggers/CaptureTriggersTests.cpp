/*
 * Tests the triggers from stored strings up to started operations. The detector is fed events with
 * hand-written times, so no test waits on a clock. The service tests run on in-memory defaults
 * with a simulated keyboard and key activity, and collect the begin calls in Fixture::started.
 * Steps within one test build on each other: an earlier tap can be the first half of a later
 * double tap, so adding or moving one changes what follows.
 */
#include "launcher/tools/triggers/CaptureTriggers.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"

namespace orvan {
namespace {

using Kind = KeyActivity::Kind;
constexpr std::uint32_t kShift = Shortcut::shift;
// The same bit that watchedFlag() gives for doubleControl.
constexpr std::uint32_t kCtrl = Shortcut::command;
constexpr std::uint32_t kAlt = Shortcut::option;

TEST(CaptureTriggersTest, LoadsTheStoredChoiceAndTheFormerSwitch) {
    // An empty optional leaves its key unwritten, which load() must tell apart from a stored
    // string it does not know.
    struct Case {
        std::optional<std::string> area, markup;
        std::optional<bool> former;
        CaptureTrigger wantArea, wantMarkup;
    };
    for (const Case& c : {
             // In order: nothing stored, the former switch alone, unknown strings, and a stored
             // "keys" that beats the former switch while markup reads its own key.
             Case{std::nullopt, std::nullopt, std::nullopt, CaptureTrigger::keys, CaptureTrigger::keys},
             Case{std::nullopt, std::nullopt, true, CaptureTrigger::doubleShift, CaptureTrigger::keys},
             Case{"bogus", "bogus", std::nullopt, CaptureTrigger::keys, CaptureTrigger::keys},
             Case{"keys", "doubleControl", true, CaptureTrigger::keys, CaptureTrigger::doubleControl},
         }) {
        // Fresh defaults for each case, so no key is left over from the one before.
        auto defaults = UserDefaults::inMemory();
        if (c.area) defaults->set(CaptureTriggers::areaKey, *c.area);
        if (c.markup) defaults->set(CaptureTriggers::markupKey, *c.markup);
        if (c.former) defaults->set(CaptureTriggers::formerKey, *c.former);
        const auto loaded = CaptureTriggers::load(*defaults);
        EXPECT_EQ(loaded.area, c.wantArea);
        EXPECT_EQ(loaded.markup, c.wantMarkup);
    }
}

TEST(CaptureTriggersTest, ADoubleTapTheOtherOperationUsesIsRefused) {
    const CaptureTriggers triggers{CaptureTrigger::doubleControl, CaptureTrigger::keys};
    EXPECT_EQ(triggers.refusal(CaptureTrigger::doubleControl, CaptureOperation::markup),
              "\u201C"
              "Capture an area\u201D uses Double Control. Choose another for one of them.");
    EXPECT_EQ(triggers.refusal(CaptureTrigger::doubleShift, CaptureOperation::markup), std::nullopt);
    EXPECT_EQ(triggers.refusal(CaptureTrigger::keys, CaptureOperation::markup), std::nullopt);
    // Both on one double tap (stored by other means): the area capture wins.
    EXPECT_EQ((CaptureTriggers{CaptureTrigger::doubleShift, CaptureTrigger::doubleShift}.operation(
                  CaptureTrigger::doubleShift)),
              CaptureOperation::area);
}

// Taps of a modifier: each press and release, at the times given.
class DoubleTapTest : public ::testing::Test {
protected:
    // True if either event completed a double tap. Modifiers in alsoHeld are down at the press and
    // still down at the release.
    bool tap(double pressedAt, double releasedAt, std::uint32_t watched = kShift, std::uint32_t alsoHeld = 0) {
        bool fired =
            detector.observe({.kind = Kind::modifiers, .modifiers = watched | alsoHeld, .time = pressedAt}, watched);
        // observe() stands left of the ||, so the release reaches the detector even if the press
        // had already fired.
        fired =
            detector.observe({.kind = Kind::modifiers, .modifiers = alsoHeld, .time = releasedAt}, watched) || fired;
        return fired;
    }
    DoubleTap detector;
};

TEST_F(DoubleTapTest, TwoCleanReleasesWithinThreeTenthsOfASecond) {
    EXPECT_FALSE(tap(0.0, 0.1));
    // Releases at 0.1 and 0.35 are 0.25 s apart, within the limit.
    EXPECT_TRUE(tap(0.2, 0.35));
    // Three quick taps fire once; the third is a new first tap.
    EXPECT_FALSE(tap(0.4, 0.45));
    EXPECT_TRUE(tap(0.5, 0.6));

    EXPECT_FALSE(tap(2.0, 2.1));
    EXPECT_FALSE(tap(2.3, 2.45));  // 0.35 s apart: a new first tap
    // Measured from the late tap at 2.45, which took the place of the one at 2.1.
    EXPECT_TRUE(tap(2.5, 2.6));
}

TEST_F(DoubleTapTest, AKeyOrAnotherModifierInBetweenIsNoTap) {
    // Shift held while typing a letter.
    detector.observe({.kind = Kind::modifiers, .modifiers = kShift, .time = 0.0}, kShift);
    // The key-down makes the held Shift dirty, so the release at 0.1 is not even a first tap.
    detector.observe({.kind = Kind::keyDown, .modifiers = kShift, .time = 0.05}, kShift);
    EXPECT_FALSE(detector.observe({.kind = Kind::modifiers, .modifiers = 0, .time = 0.1}, kShift));
    EXPECT_FALSE(tap(0.15, 0.2));  // a first tap only
    EXPECT_TRUE(tap(0.25, 0.3));

    // Shift with Alt held, and a pending first tap forgotten by it.
    EXPECT_FALSE(tap(1.0, 1.1));
    // Alt clears the tap released at 1.1. Had it stayed pending, the release at 1.3 would be only
    // 0.2 s later and would fire.
    EXPECT_FALSE(tap(1.15, 1.2, kShift, kAlt));
    EXPECT_FALSE(tap(1.25, 1.3));
    EXPECT_TRUE(tap(1.35, 1.4));

    // Ctrl down, Shift down, Ctrl up, Shift up: that Shift release is no tap, so the clean one after it is
    // only a first tap.
    for (const auto& [modifiers, at] : std::vector<std::pair<std::uint32_t, double>>{
             {kCtrl, 2.0}, {kCtrl | kShift, 2.02}, {kShift, 2.04}, {0, 2.06}}) {
        // Shift goes down at 2.02 with Ctrl held and is dirty from then on. The event at 2.04
        // shows Shift alone, but it is no new press, so the mark stays until the release at 2.06.
        EXPECT_FALSE(detector.observe({.kind = Kind::modifiers, .modifiers = modifiers, .time = at}, kShift));
    }
    // Only 0.09 s after the release at 2.06, so this would fire if that one had counted.
    EXPECT_FALSE(tap(2.1, 2.15));
}

// The member order matters: the service is built from the defaults, shortcuts and activity above
// it, and is destroyed before them.
struct Fixture {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend keyboard;
    GlobalShortcuts shortcuts{keyboard, *defaults};
    SimulatedKeyActivity activity;
    std::vector<CaptureOperation> started;
    CaptureTriggerService service{*defaults, shortcuts, &activity,
                                  [this](CaptureOperation operation) { started.push_back(operation); }};

    // Two taps pressed 0.1 s apart and held for 0.05 s each, so the releases are also 0.1 s apart.
    void doubleTap(std::uint32_t flag, double at) {
        for (const double t : {at, at + 0.1}) {
            activity.send({.kind = Kind::modifiers, .modifiers = flag, .time = t});
            activity.send({.kind = Kind::modifiers, .modifiers = 0, .time = t + 0.05});
        }
    }
};

TEST(CaptureTriggerServiceTest, ShortcutsAreHeldOnlyWhileTheyAreTheTrigger) {
    Fixture f;
    f.service.registerShortcuts();
    f.service.install();
    EXPECT_FALSE(f.activity.watched());  // both on keys: nothing watched
    EXPECT_TRUE(f.keyboard.press(CaptureTriggers::areaDefault));
    EXPECT_TRUE(f.keyboard.press(CaptureTriggers::markupDefault));
    // Each key-down ran its own operation, in the order pressed.
    EXPECT_EQ(f.started, (std::vector<CaptureOperation>{CaptureOperation::area, CaptureOperation::markup}));

    EXPECT_EQ(f.service.choose(CaptureOperation::area, CaptureTrigger::doubleShift), std::nullopt);
    EXPECT_FALSE(f.keyboard.press(CaptureTriggers::areaDefault));  // its key rests, kept
    EXPECT_EQ(f.shortcuts.shortcut(CaptureTriggers::areaShortcut), CaptureTriggers::areaDefault);
    EXPECT_EQ(f.defaults->string(CaptureTriggers::areaKey), "doubleShift");
    EXPECT_TRUE(f.activity.watched());
}

TEST(CaptureTriggerServiceTest, EachDoubleTapStartsItsOwnOperation) {
    Fixture f;
    f.service.install();
    // Asserted rather than expected, since the rest of the test needs both choices in place.
    ASSERT_EQ(f.service.choose(CaptureOperation::area, CaptureTrigger::doubleShift), std::nullopt);
    ASSERT_EQ(f.service.choose(CaptureOperation::markup, CaptureTrigger::doubleControl), std::nullopt);
    EXPECT_EQ(f.service.watchedKinds(),
              (std::vector<CaptureTrigger>{CaptureTrigger::doubleShift, CaptureTrigger::doubleControl}));
    // The area capture already holds Double Shift, so a message comes back.
    EXPECT_TRUE(f.service.choose(CaptureOperation::markup, CaptureTrigger::doubleShift).has_value());
    EXPECT_EQ(f.service.triggers().markup, CaptureTrigger::doubleControl);  // the refused choice is not applied

    // The Shift detector sees these Ctrl events too, as another modifier, and must not fire.
    f.doubleTap(kCtrl, 1.0);
    f.doubleTap(kShift, 3.0);
    EXPECT_EQ(f.started, (std::vector<CaptureOperation>{CaptureOperation::markup, CaptureOperation::area}));
}

}  // namespace
}  // namespace orvan
