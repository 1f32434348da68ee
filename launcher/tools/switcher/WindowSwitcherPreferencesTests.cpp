#include "launcher/tools/switcher/WindowSwitcherPreferences.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

TEST(WindowSwitcherPreferencesTest, ANewInstallationHasTheSwitcherOffAndTheSixExceptions) {
    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences(*defaults);
    EXPECT_FALSE(preferences.enabled());
    EXPECT_TRUE(preferences.allApplications());
    EXPECT_TRUE(preferences.allSpaces());
    EXPECT_TRUE(preferences.includeMinimized());
    EXPECT_TRUE(preferences.includeHidden());
    EXPECT_TRUE(preferences.thumbnails());
    EXPECT_EQ(preferences.display(), "active");
    ASSERT_EQ(preferences.exceptions().size(), 6u);
    // Window classes of this desktop's remote desktop and virtual machine viewers.
    EXPECT_TRUE(preferences.leavesShortcut("VirtualBox Machine"));
    EXPECT_TRUE(preferences.leavesShortcut("Remote-viewer"));
    EXPECT_FALSE(preferences.leavesShortcut("com.parallels.desktop"));
    for (const auto& e : preferences.exceptions()) {
        EXPECT_FALSE(e.hide);
        EXPECT_TRUE(e.ignoreShortcut);
        EXPECT_FALSE(e.bundleID.starts_with("com.")) << e.bundleID;
    }
    EXPECT_TRUE(defaults->keys().empty());  // loading writes nothing
}

TEST(WindowSwitcherPreferencesTest, EarlierFirstRulesLeftAsTheyWereGiveWayAndChangedOnesStay) {
    std::vector<SwitcherException> earlier;
    for (const char* id : {"com.microsoft.rdc.macos", "com.microsoft.windows", "com.teamviewer.TeamViewer",
                           "org.virtualbox.app.VirtualBoxVM", "com.parallels.*", "com.citrix.XenAppViewer"}) {
        earlier.push_back({UUID::random(), id, false, true});
    }
    auto defaults = UserDefaults::inMemory();
    defaults->set("switcher.exceptions", SwitcherException::encode(earlier));
    EXPECT_EQ(WindowSwitcherPreferences(*defaults).exceptions()[0].bundleID, "VirtualBox Machine");
    // A person's own change keeps the whole list as stored.
    earlier[1].hide = true;
    defaults->set("switcher.exceptions", SwitcherException::encode(earlier));
    EXPECT_EQ(WindowSwitcherPreferences(*defaults).exceptions(), earlier);
    earlier.pop_back();
    earlier[1].hide = false;
    defaults->set("switcher.exceptions", SwitcherException::encode(earlier));
    EXPECT_EQ(WindowSwitcherPreferences(*defaults).exceptions(), earlier);
}

TEST(WindowSwitcherPreferencesTest, AValueOfTheWrongTypeReadsAsItsDefault) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("switcher.allApps", "yes");
    defaults->set("switcher.thumbnails", false);
    defaults->set("switcher.display", 3);
    WindowSwitcherPreferences preferences(*defaults);
    EXPECT_TRUE(preferences.allApplications());
    EXPECT_FALSE(preferences.thumbnails());
    EXPECT_EQ(preferences.display(), "active");
}

TEST(WindowSwitcherPreferencesTest, EverySetterSavesEveryKeyAndRestartsTheListener) {
    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences(*defaults);
    int restarts = 0;
    preferences.onSaved([&] { ++restarts; });
    preferences.setEnabled(true);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(defaults->boolValue("switcher.enabled"), true);
    EXPECT_EQ(defaults->boolValue("switcher.minimized"), true);
    EXPECT_EQ(defaults->string("switcher.display"), "active");
    ASSERT_TRUE(defaults->data("switcher.exceptions").has_value());

    // An empty list is stored as an empty array and stays empty.
    preferences.setExceptions({});
    EXPECT_EQ(toString(*defaults->data("switcher.exceptions")), "[]");
    EXPECT_TRUE(WindowSwitcherPreferences(*defaults).exceptions().empty());
}

TEST(SwitcherExceptionTest, StoredExceptionsRoundTripAndADamagedListFallsBackToTheDefaults) {
    const auto id = *UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const std::vector<SwitcherException> list{{id, "Firefox", true, false}};
    const Bytes stored = SwitcherException::encode(list);
    EXPECT_EQ(
        toString(stored),
        R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","bundleID":"Firefox","hide":true,"ignoreShortcut":false}])");
    EXPECT_EQ(SwitcherException::decode(stored), list);

    for (const char* damaged :
         {R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","bundleID":"x","hide":true}])", R"({"id":1})", "not json",
          R"([{"id":"nope","bundleID":"x","hide":true,"ignoreShortcut":true}])"}) {
        EXPECT_EQ(SwitcherException::decode(toBytes(damaged)), std::nullopt) << damaged;
        auto defaults = UserDefaults::inMemory();
        defaults->set("switcher.exceptions", toBytes(damaged));
        EXPECT_EQ(WindowSwitcherPreferences(*defaults).exceptions().size(), 6u) << damaged;
    }
}

TEST(SwitcherExceptionTest, APatternMatchesEveryClassBeginningWithItsTextBeforeTheStar) {
    const SwitcherException pattern{UUID::random(), "com.parallels.*", false, true};
    EXPECT_TRUE(pattern.matches("com.parallels.desktop"));
    EXPECT_TRUE(pattern.matches("com.parallels."));
    EXPECT_FALSE(pattern.matches("com.parallels"));
    const SwitcherException exact{UUID::random(), "Firefox", false, true};
    EXPECT_TRUE(exact.matches("Firefox"));
    EXPECT_FALSE(exact.matches("Firefox-esr"));
}

}  // namespace
}  // namespace orvan
