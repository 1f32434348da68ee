#include "launcher/tools/snippets/SwitcherSnippetsRules.h"

#include <gtest/gtest.h>

namespace orvan::switcher_settings {
namespace {

TEST(SwitcherSnippetsRulesTest, TheSwitchersKeyNeedsAModifierAndAKeyTheDesktopLeaves) {
    const Shortcut shiftTab{Shortcut::tabKey, Shortcut::shift};
    EXPECT_EQ(switcherKeyRefusal(shiftTab, false), std::string(keyNeedsModifier));
    EXPECT_EQ(switcherKeyRefusal(switcherDefault, true), std::nullopt);  // Alt+Tab although the desktop has it
    EXPECT_EQ(switcherKeyRefusal({'q', Shortcut::command}, true), std::string(desktopHolds));
    EXPECT_EQ(switcherKeyRefusal({'q', Shortcut::command}, false), std::nullopt);
}

TEST(SwitcherSnippetsRulesTest, ScreensAndExceptions) {
    EXPECT_EQ(displayLabel("mouse"), "The screen with the pointer");
    EXPECT_EQ(displayLabel("elsewhere"), "The active window\u2019s screen");

    const auto added = withException({}, "  org.remmina.Remmina\n");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1u);
    EXPECT_EQ(added->front().bundleID, "org.remmina.Remmina");
    EXPECT_TRUE(added->front().hide);
    EXPECT_FALSE(added->front().ignoreShortcut);
    EXPECT_FALSE(withException(*added, "org.remmina.Remmina"));  // the same class again
    EXPECT_TRUE(withException(*added, "org.remmina.remmina"));   // another case is another class
    EXPECT_FALSE(withException(*added, " \t"));
    EXPECT_TRUE(withoutException(*added, added->front().id).empty());

    EXPECT_EQ(desktopEntryClass("/usr/share/applications/virt-manager.desktop",
                                "[Desktop Entry]\nName=VMs\nStartupWMClass=Virt-manager\n[Desktop Action x]\n"),
              "Virt-manager");
    EXPECT_EQ(desktopEntryClass("/a/org.gnome.Boxes.desktop", "[Desktop Entry]\nName=Boxes\n"), "org.gnome.Boxes");
    EXPECT_EQ(desktopEntryClass("/a/notes.txt", ""), std::nullopt);
}

TEST(SwitcherSnippetsRulesTest, TheSnippetEditorsChecks) {
    const TextSnippet mine{UUID::random(), "@@", "ana@example.org", true};
    const std::vector<TextSnippet> stored{mine, {UUID::random(), ";sig", "Ana", false}};
    TextSnippet edited = mine;
    EXPECT_FALSE(keywordTaken(stored, edited));  // its own stored version never counts
    EXPECT_TRUE(isExisting(stored, edited));
    edited.keyword = ";sig";
    EXPECT_TRUE(keywordTaken(stored, edited));
    EXPECT_FALSE(canSave(stored, edited));
    edited.keyword = ";SIG";  // another letter case
    EXPECT_TRUE(canSave(stored, edited));

    TextSnippet fresh{UUID::random(), "", "", true};
    EXPECT_FALSE(isExisting(stored, fresh));
    EXPECT_FALSE(canSave(stored, fresh));
    for (const std::string& keyword :
         {std::string("x"), std::string(65, 'k'), std::string("a b"), std::string("a\nb")}) {
        fresh = {UUID::random(), keyword, "text", true};
        EXPECT_FALSE(canSave(stored, fresh)) << keyword;
    }
    fresh = {UUID::random(), std::string(64, 'k'), std::string(4000, 't'), true};
    EXPECT_TRUE(canSave(stored, fresh));
    fresh.text.push_back('t');
    EXPECT_FALSE(canSave(stored, fresh));

    EXPECT_EQ(summary(0), "No snippets yet");
    EXPECT_EQ(summary(1), "1 snippet");
    EXPECT_EQ(summary(2), "2 snippets");
}

}  // namespace
}  // namespace orvan::switcher_settings
