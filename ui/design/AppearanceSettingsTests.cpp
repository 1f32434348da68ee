/*
 * Checks how appearance settings are read from and stored in a key-value store, announced to
 * observers, and turned into what is drawn on screen. A settings object reads its values from the
 * store, and its setters write there before the tests look at the store again. The desktop's
 * reduce-transparency flag, the motion flags, the translucency flag and the app's appearance are
 * static state, so they outlive a test and the fixture puts them back. The appearance follower
 * goes through a run loop on a manual clock, so its calls arrive when the test runs the loop. The
 * segment tests at the end need no settings: a getter and a setter stand for the model.
 */
#include "ui/design/AppearanceSettings.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceFollower.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSurface.h"
#include "ui/design/PaletteQt.h"

namespace orvan {
namespace {

// Runs after the test body has returned, so settings, surfaces and followers made in it are
// already gone when the static flags go back. The system appearance is not among them: a test that
// sets it must clear it itself.
class AppearanceSettingsTest : public testing::Test {
protected:
    void TearDown() override {
        AppearanceSettings::setSystemReduceTransparency(false);
        ui::MotionSettings::setAppReduceMotion(false);
        ui::MotionSettings::setSystemReduceMotion(false);
        ui::OrvanSurface::setTranslucencyAvailable(false);
        ui::setApplicationAppearance(std::nullopt);
    }
    // GoogleTest builds a new fixture for each test, so the store starts empty and no key passes
    // from one test to the next.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
};

// Three sources are tried in turn: an empty store, values of the wrong kind, and the older text
// size key on its own.
TEST_F(AppearanceSettingsTest, DefaultsWrongKindsAndTheOlderTextSizeKeyReadWithoutWriting) {
    {
        AppearanceSettings fresh(*defaults);
        EXPECT_TRUE(fresh.glass());
        EXPECT_TRUE(fresh.followReduceTransparency());
        EXPECT_TRUE(fresh.launcherSameTheme());
        EXPECT_EQ(fresh.textSize(), "default");
        EXPECT_FALSE(fresh.reduceMotion());
        EXPECT_EQ(fresh.canvasVisuals(), "useful");
        EXPECT_TRUE(fresh.canvasShowSources());
        // Reading every default left the store empty, so a default never turns into a stored
        // choice.
        EXPECT_TRUE(defaults->keys().empty());
    }
    // Glass stored as a text, reduce motion as a number, the text size only under its older key.
    defaults->set(AppearanceSettings::glassKey, std::string("off"));
    // A number 1 is not taken as true: the kind is wrong, so the default false stands, just as the
    // text "off" leaves glass at its default true.
    defaults->set(AppearanceSettings::reduceMotionKey, std::int64_t{1});
    defaults->set(AppearanceSettings::legacyTextSizeKey, std::string("large"));
    defaults->set(AppearanceSettings::canvasVisualsKey, std::string("never"));
    AppearanceSettings settings(*defaults);
    EXPECT_TRUE(settings.glass());
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_EQ(settings.textSize(), "large");
    EXPECT_EQ(settings.canvasVisuals(), "never");
    EXPECT_EQ(defaults->string(AppearanceSettings::glassKey), "off");  // stays until glass is set

    // Once set, the size goes under the current key while the older key still holds "large".
    settings.setTextSize("small");
    EXPECT_EQ(defaults->string(AppearanceSettings::textSizeKey), "small");
    EXPECT_EQ(defaults->string(AppearanceSettings::legacyTextSizeKey), "large");  // never written
    settings.setGlass(false);
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::glassKey), false);
    // A text size outside the three is held as stored, not refused.
    defaults->set(AppearanceSettings::textSizeKey, std::string("huge"));
    // A second object is made because it reads the store afresh; "huge" was put there behind the
    // first one's back.
    EXPECT_EQ(AppearanceSettings(*defaults).textSize(), "huge");
}

// Four setters are checked for storing, and the observers for being told in the order they were
// added.
TEST_F(AppearanceSettingsTest, EveryAssignmentStoresAndTellsEachObserverInOrderWhileItIsKept) {
    AppearanceSettings settings(*defaults);
    std::vector<std::string> calls;
    // The returned subscription must be kept in a variable: the observer is told for as long as it
    // lives.
    auto observer = settings.observe([&] { calls.push_back("view"); });
    auto first = settings.observe([&] { calls.push_back("first"); });
    // Held in an optional so that the test can end this one subscription early with reset().
    std::optional<Observable::Subscription> second = settings.observe([&] { calls.push_back("second"); });

    settings.setReduceMotion(false);  // the value it holds: still stored and told
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::reduceMotionKey), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"view", "first", "second"}));
    // An observer let go of is told no more.
    second.reset();
    calls.clear();
    settings.setReduceMotion(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"view", "first"}));
    second = settings.observe([&] { calls.push_back("second"); });
    settings.setReduceMotion(true);
    // The setter also passes the value on to the motion settings, which the widgets read, so no
    // further step is needed.
    EXPECT_TRUE(ui::MotionSettings::appReduceMotion().get());
    EXPECT_TRUE(ui::MotionSettings::reduced());

    calls.clear();
    settings.setShowSources(false);
    settings.setCanvasVisuals("never");
    settings.setFollowReduceTransparency(false);
    settings.setLauncherSameTheme(false);
    // Four assignments with three observers each: 4 x 3 = 12 calls, so none is merged or skipped.
    EXPECT_EQ(calls.size(), 12u);
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::canvasShowSourcesKey), false);
    EXPECT_EQ(defaults->string(AppearanceSettings::canvasVisualsKey), "never");
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::followReduceTransparencyKey), false);
    EXPECT_EQ(defaults->boolValue(AppearanceSettings::launcherSameThemeKey), false);
}

// Glass is active when it is switched on and the desktop's flag is either clear or not followed.
// The steps below walk through these cases on one object.
TEST_F(AppearanceSettingsTest, GlassActiveFollowsTheDesktopsReduceTransparencyOnlyWhileAskedTo) {
    AppearanceSettings settings(*defaults);
    int callbacks = 0;
    int redraws = 0;
    auto callback = settings.observe([&] { ++callbacks; });
    auto observer = settings.observe([&] { ++redraws; });
    EXPECT_TRUE(settings.glassActive());

    // The desktop turning high contrast on: no setting changes, every callback runs once.
    AppearanceSettings::setSystemReduceTransparency(true);
    EXPECT_FALSE(settings.glassActive());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(redraws, 1);
    // The desktop's flag is told to observers but never stored, as it is not the user's choice.
    EXPECT_TRUE(defaults->keys().empty());

    // The desktop's flag is still set here; glass comes back because it is no longer followed.
    settings.setFollowReduceTransparency(false);
    EXPECT_TRUE(settings.glassActive());
    settings.setGlass(false);
    EXPECT_FALSE(settings.glassActive());
    // With glass itself off, clearing the desktop's flag brings nothing back.
    AppearanceSettings::setSystemReduceTransparency(false);
    EXPECT_FALSE(settings.glassActive());
}

TEST_F(AppearanceSettingsTest, CurrentSchemeAndTheFollowerTellTheAppsAppearance) {
    // The loop is driven by hand, so the test decides exactly when a posted call runs and can look
    // at the list before and after.
    ManualClock clock;
    RunLoop loop(clock);
    // The system is made dark first so that a forced light can be told apart from simply following
    // it.
    ui::setSystemAppearance(Appearance::dark);
    ui::setApplicationAppearance(Appearance::light);  // forced light while the system is dark
    EXPECT_EQ(AppearanceSettings::currentScheme(), "light");
    ui::setApplicationAppearance(std::nullopt);

    std::vector<std::string> schemes;
    {
        AppearanceFollower follower(loop, [&](std::string_view scheme) { schemes.emplace_back(scheme); });
        loop.runUntilIdle();
        EXPECT_TRUE(schemes.empty());  // nothing at creation

        ui::setApplicationAppearance(Appearance::light);
        // The scheme is read when the call runs, not when the change happens. Light, then back to
        // the dark system, therefore gives "dark" twice and no "light".
        ui::setApplicationAppearance(std::nullopt);  // two changes before the loop runs: two calls, read late
        EXPECT_TRUE(schemes.empty());
        loop.runUntilIdle();
        EXPECT_EQ(schemes, (std::vector<std::string>{"dark", "dark"}));

        ui::setSystemAppearance(Appearance::light);
        ui::setSystemAppearance(Appearance::light);  // no change, no call
        loop.runUntilIdle();
        ui::setApplicationAppearance(Appearance::dark);  // the app's dark theme while the system is light
        loop.runUntilIdle();
        EXPECT_EQ(schemes, (std::vector<std::string>{"dark", "dark", "light", "dark"}));

        // This change posts a fifth call, and the follower is destroyed before the loop gets to
        // it. The call must not reach the callback, so the list stays at four.
        ui::setApplicationAppearance(std::nullopt);
    }
    loop.runUntilIdle();  // the follower went before its call ran
    EXPECT_EQ(schemes.size(), 4u);
    // The fixture does not reset the system appearance, so it is done here.
    ui::setSystemAppearance(std::nullopt);
}

// Two conditions must hold together: glass active in the settings and translucency available. The
// surface is asked again after each change without being rebuilt.
TEST_F(AppearanceSettingsTest, TheSurfaceDrawsGlassOnlyWhereGlassIsActiveAndWindowsCanShowThrough) {
    AppearanceSettings settings(*defaults);
    ui::OrvanSurface surface(settings);
    EXPECT_FALSE(surface.drawsGlass());  // no compositor: solid
    ui::OrvanSurface::setTranslucencyAvailable(true);
    EXPECT_TRUE(surface.drawsGlass());
    AppearanceSettings::setSystemReduceTransparency(true);
    EXPECT_FALSE(surface.drawsGlass());
    settings.setFollowReduceTransparency(false);
    EXPECT_TRUE(surface.drawsGlass());
    settings.setGlass(false);
    EXPECT_FALSE(surface.drawsGlass());

    // Solid: the opaque background of the window's appearance.
    surface.resize(20, 20);
    // The surface is given its own appearance, so the expected colour does not depend on the
    // system's.
    ui::setAppearance(&surface, Appearance::light);
    const QImage light = surface.grab().toImage();
    // The middle pixel of the 20 x 20 surface keeps clear of the edges, and the name with alpha
    // shows that the fill is opaque as well as the right colour.
    EXPECT_EQ(light.pixelColor(10, 10).name(QColor::HexArgb),
              ui::color(OrvanColor::background, Appearance::light).name(QColor::HexArgb));
}

TEST(OrvanSegmentsTest, SelectionHighlightsMatchingValuesAndEveryClickSets) {
    // Starting from a value that no option has shows that nothing is lit by default, not even the
    // first segment.
    std::string selection = "medium";  // matches no option
    std::vector<std::string> sets;
    // Each option is a value and its label. The last two share the value "large", so selection
    // goes by value and not by position.
    ui::OrvanSegments segments({{"small", "Small"}, {"default", "Default"}, {"large", "Large"}, {"large", "Big"}},
                               {.get = [&] { return selection; },
                                .set =
                                    [&](const std::string& value) {
                                        selection = value;
                                        sets.push_back(value);
                                    }});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(segments.isSelected(i));

    QTest::mouseClick(segments.segments()[2], Qt::LeftButton);
    EXPECT_TRUE(segments.isSelected(2));
    EXPECT_TRUE(segments.isSelected(3));  // the same value: both lit
    EXPECT_TRUE(segments.segments()[3]->isChecked());
    EXPECT_FALSE(segments.segments()[0]->isChecked());
    QTest::mouseClick(segments.segments()[2], Qt::LeftButton);  // already selected: set again
    EXPECT_EQ(sets, (std::vector<std::string>{"large", "large"}));

    selection = "small";  // changed elsewhere
    // Assigning to the captured string tells the control nothing, so the buttons are brought up to
    // date by hand.
    segments.refresh();
    EXPECT_TRUE(segments.segments()[0]->isChecked());

    // With no options the height is the inset above plus the one below, and an empty setter is
    // accepted.
    ui::OrvanSegments none({}, {.get = [] { return std::string(); }, .set = {}});
    EXPECT_EQ(none.sizeHint().height(), 2 * static_cast<int>(ui::OrvanSegments::inset));
}

}  // namespace
}  // namespace orvan
