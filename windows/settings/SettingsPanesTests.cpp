/*
 * Drives the Appearance and General panes as a person would, by finding widgets through their
 * object names and clicking them. Each pane gets its settings and callbacks from the test, so a
 * check can look at both sides: what a click stored or called, and what the pane shows after the
 * test changes a value and notifies. The General tests share a fixture whose fields stand for the
 * app's state; changing a field alone tells the pane nothing until `changed` is notified.
 */
#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSurface.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/TextView.h"
#include "windows/settings/AppearancePane.h"
#include "windows/settings/GeneralPane.h"
#include "windows/settings/SettingsNavigation.h"

namespace orvan {
namespace {

TEST(AppearancePaneTest, TheCurrentThemeCardAndChoosingOne) {
    // An empty or unknown setting counts as "system": for "sepia" only the card whose choice is
    // "system" may be current. Every theme is compared in each case, so a second card claiming to
    // be current fails too.
    const struct {
        const char* configured;
        const char* current;
    } cases[] = {{"", "system"}, {"dark", "dark"}, {"light", "light"}, {"sepia", "system"}, {"system", "system"}};
    for (const auto& c : cases) {
        for (const auto& theme : AppearancePane::themes())
            EXPECT_EQ(AppearancePane::isCurrent(theme.choice, c.configured), theme.choice == c.current) << c.configured;
    }
    EXPECT_FALSE(AppearancePane::themes()[2].lightPreview);  // "Follow system" shows the dark picture

    // The pane's callbacks refer to these locals, so they are declared before it and outlive it.
    auto defaults = UserDefaults::inMemory();
    AppearanceSettings settings(*defaults);
    std::string configured;
    std::vector<std::string> chosen;
    Observable themeChanged;
    AppearancePane pane({.appearance = settings,
                         .configuredTheme = [&] { return configured; },
                         .chooseTheme =
                             [&](const std::string& choice) {
                                 chosen.push_back(choice);
                                 // Set before the notice, so that a pane reading the setting in
                                 // response finds the new choice.
                                 configured = choice;
                                 themeChanged.notify();
                             },
                         .themeChanged = &themeChanged});
    auto* light = pane.findChild<QPushButton*>("theme:light");
    auto* system = pane.findChild<QPushButton*>("theme:system");
    // Nothing is configured yet, and the empty text selects the system card.
    EXPECT_TRUE(system->isChecked());
    QTest::mouseClick(light, Qt::LeftButton);
    QTest::mouseClick(light, Qt::LeftButton);  // the current card again: stored and applied again
    EXPECT_EQ(chosen, (std::vector<std::string>{"light", "light"}));
    // A checkable button outside an exclusive group turns off at a second click; after two clicks
    // the light card must still be checked.
    EXPECT_TRUE(light->isChecked());
    EXPECT_FALSE(system->isChecked());
}

// Where no compositor lets windows show through, the Glass row says glass needs one, as the switcher's previews
// do; a compositor starting later turns the words back.
TEST(AppearancePaneTest, GlassSaysItNeedsACompositorWhereNoneRuns) {
    auto defaults = UserDefaults::inMemory();
    AppearanceSettings settings(*defaults);
    // A static setting, not one of this pane: it is set before the pane is built, so the first
    // words checked are those for no translucency.
    ui::OrvanSurface::setTranslucencyAvailable(false);
    AppearancePane pane({.appearance = settings, .configuredTheme = {}, .chooseTheme = {}, .themeChanged = nullptr});
    // Climbs from the switch to the card row around it and reads the subtitle afresh at each call.
    // Without a switch or a row it gives an empty text, so the expectation fails with a message
    // instead of following a null pointer.
    const auto subtitle = [&] {
        QWidget* at = pane.findChild<ui::OrvanSwitch*>("glass");
        while (at != nullptr && dynamic_cast<ui::OrvanCardRow*>(at) == nullptr) at = at->parentWidget();
        return at == nullptr ? QString() : static_cast<ui::OrvanCardRow*>(at)->subtitleView()->text();
    };
    EXPECT_TRUE(subtitle().startsWith("Translucency needs a compositing window manager")) << subtitle().toStdString();
    // The same pane must change its words; it is not built again.
    ui::OrvanSurface::setTranslucencyAvailable(true);
    EXPECT_TRUE(subtitle().startsWith("Translucent window and launcher")) << subtitle().toStdString();
    // The setting outlives this test, so it ends at the value given at the top instead of staying
    // on for tests that run later in the process.
    ui::OrvanSurface::setTranslucencyAvailable(false);
}

TEST(AppearancePaneTest, SwitchesAndSegmentsStoreAtOnceAndFollowChangesElsewhere) {
    auto defaults = UserDefaults::inMemory();
    // Stored before the settings object exists, as a value left from an earlier run would be.
    defaults->set(AppearanceSettings::textSizeKey, std::string("huge"));
    AppearanceSettings settings(*defaults);
    AppearancePane pane({.appearance = settings, .configuredTheme = {}, .chooseTheme = {}, .themeChanged = nullptr});
    auto* segments = pane.findChild<ui::OrvanSegments*>("textSize");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(segments->isSelected(i));  // "huge" matches none

    QTest::mouseClick(pane.findChild<ui::OrvanSwitch*>("glass"), Qt::LeftButton);
    // Glass counts as on while nothing is stored, so one click stores false.
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::glassKey), false);
    auto* follow = pane.findChild<ui::OrvanSwitch*>("followReduceTransparency");
    EXPECT_TRUE(follow->isEnabled());  // usable with glass off
    QTest::mouseClick(follow, Qt::LeftButton);
    EXPECT_FALSE(settings.followReduceTransparency());
    QTest::mouseClick(pane.findChild<QWidget*>("segment:large"), Qt::LeftButton);
    // Choosing a segment replaces the unknown "huge" with a value the control knows.
    EXPECT_EQ(defaults->string(AppearanceSettings::textSizeKey), "large");

    settings.setReduceMotion(true);  // a change made elsewhere shows at once
    EXPECT_TRUE(pane.findChild<ui::OrvanSwitch*>("reduceMotion")->isOn());
    settings.setReduceMotion(false);
}

// The pane's callbacks read or count in these fields. The optional texts mean "no key" and "no
// update waiting" when empty, and the counters show how often a service was called.
struct GeneralPaneTest : ::testing::Test {
    SettingsNavigation navigation;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::optional<std::string> key;
    bool clashes = false;
    std::optional<std::string> waiting;
    bool feed = true;
    bool canCheck = false;
    int checks = 0;
    int keyChecks = 0;
    int prompts = 0;
    int installs = 0;
    bool automatic = false;
    std::vector<bool> automaticSet;
    Observable changed;

    std::unique_ptr<GeneralPane> make() {
        // The callbacks capture the fixture, so a pane must not outlive it; the tests hold theirs
        // in a local pointer. setAutomaticChecks only records the value and leaves `automatic`
        // alone, which lets a test tell a flip by the person from a refresh.
        return std::make_unique<GeneralPane>(GeneralPane::Services{
            .navigation = navigation,
            .defaults = *defaults,
            .launchAtLogin = [] { return true; },
            .setLaunchAtLogin = {},
            .launcherKey = [this] { return key; },
            .launcherKeyClashes = [this] { return clashes; },
            .checkLauncherKey = [this] { ++keyChecks; },
            .showLauncherKeyPrompt = [this] { ++prompts; },
            .updateFeed = [this] { return feed; },
            .versionLine = [] { return std::string("Orvan 1.0 \u00b7 updates come with production builds"); },
            .canCheckForUpdates = [this] { return canCheck; },
            .checkForUpdates = [this] { ++checks; },
            .automaticChecks = [this] { return automatic; },
            .setAutomaticChecks = [this](bool on) { automaticSet.push_back(on); },
            .waitingFor = [this] { return waiting; },
            .installNow = [this] { ++installs; },
            .changes = {&changed}});
    }
};

TEST_F(GeneralPaneTest, TheLauncherKeyRowItsClashAndTheWayToShortcuts) {
    auto pane = make();
    auto* keyButton = pane->findChild<ui::KeyButton*>("launcherKey");
    EXPECT_EQ(keyButton->text(), "None");
    // isVisibleTo asks whether the button would show if the pane did. The pane has not been shown
    // yet, so isVisible would be false for every child and prove nothing.
    EXPECT_FALSE(pane->findChild<QWidget*>("fixLauncherKey")->isVisibleTo(pane.get()));

    key = "Ctrl+Space";
    clashes = true;
    // One notice covers both changed fields: the button takes the new text, and the row shows its
    // clash.
    changed.notify();
    EXPECT_EQ(keyButton->text(), "Ctrl+Space");
    EXPECT_TRUE(pane->findChild<QWidget*>("fixLauncherKey")->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->findChild<ui::OrvanCardRow*>("launcherKeyRow")->subtitleView()->text().toStdString(),
              GeneralPane::keySubtitle(true));
    QTest::mouseClick(pane->findChild<QPushButton*>("fixLauncherKey"), Qt::LeftButton);
    EXPECT_EQ(prompts, 1);
    QTest::mouseClick(keyButton, Qt::LeftButton);
    // Navigation starts on General, so this shows that the click on the key moved it.
    EXPECT_EQ(navigation.pane(), SettingsPane::shortcuts);

    pane->show();  // each showing checks the key again
    // Exactly one also proves that building the pane and the notice above ran no check.
    EXPECT_EQ(keyChecks, 1);
}

// A switch tells its setting of every flip, a screen reader's toggle (which clicks nothing) included, and showing
// the stored value again tells nothing back.
TEST_F(GeneralPaneTest, EveryFlipOfASwitchReachesItsSettingAndARefreshTellsNothingBack) {
    auto pane = make();
    auto* checks = pane->findChild<ui::OrvanSwitch*>("automaticChecks");
    ASSERT_NE(checks, nullptr);
    automatic = true;
    changed.notify();
    EXPECT_TRUE(checks->isOn());
    // The refresh turned the switch on, yet nothing was recorded: only flips by the person may
    // reach the setting.
    EXPECT_TRUE(automaticSet.empty());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(checks);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->actionInterface(), nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The toggle turns the switch from on to off, hence false; the click after it turns it on
    // again and adds true.
    EXPECT_EQ(automaticSet, std::vector<bool>{false});
    QTest::mouseClick(checks, Qt::LeftButton);
    EXPECT_EQ(automaticSet, (std::vector<bool>{false, true}));
}

TEST_F(GeneralPaneTest, MenuBarMarkUpdatesAndTheWaitingUpdate) {
    auto pane = make();
    auto* mark = pane->findChild<ui::OrvanSwitch*>("menuBarMark");
    EXPECT_TRUE(mark->isOn());  // default on
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_EQ(defaults->boolValue(GeneralPane::menuBarMarkKey), false);

    auto* check = pane->findChild<QPushButton*>("checkForUpdates");
    EXPECT_FALSE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    // canCheck is false, so the button is disabled and the click must not reach the service.
    EXPECT_EQ(checks, 0);

    waiting = "the recording";
    changed.notify();
    EXPECT_TRUE(pane->findChild<QWidget*>("updateWaiting") != nullptr);
    QTest::mouseClick(pane->findChild<QPushButton*>("installNow"), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    waiting.reset();
    changed.notify();
    // The button is hidden, not removed: it is still found after the update is gone.
    EXPECT_FALSE(pane->findChild<QWidget*>("installNow")->isVisibleTo(pane.get()));

    // Without a feed there is nothing to check or hold: the version line stands alone, and a waiting update
    // (which cannot come) shows nothing.
    feed = false;
    waiting = "the recording";
    // The new pane is built before the old one is deleted by the assignment. `mark` and `check`
    // pointed into the old pane and must not be used from here on.
    pane = make();
    EXPECT_NE(pane->findChild<QWidget*>("updatesRow"), nullptr);
    for (const char* part : {"checkForUpdates", "automaticChecksRow", "installAfterRecording", "settingsNote"})
        EXPECT_EQ(pane->findChild<QWidget*>(part), nullptr) << part;
    // Nothing is expected after this; the refresh only has to get through with those parts absent.
    changed.notify();
}

}  // namespace
}  // namespace orvan
