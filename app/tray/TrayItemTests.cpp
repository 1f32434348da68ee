/*
 * Checks the tray menu at three levels: MenuContent alone, TrayItem with a real QMenu, and
 * ShellMenu with a real key map. The first two levels run on a fake that plays both the menu's
 * sources and its commands, so a test sets a field, acts, and compares the log of calls. Tests
 * that look at the menu emit aboutToShow to have the entries rebuilt, since a change notice alone
 * refreshes just the icon and tool tip.
 */
#include "app/tray/TrayItem.h"
#include "tests/support/app/FakeRecordings.h"

#include <gtest/gtest.h>

#include "app/tray/ShellMenu.h"
#include "os/defaults/UserDefaults.h"
#include "ui/keys/OrvanKeyMap.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace orvan {
namespace {

using Calls = std::vector<std::string>;

// Sources are plain fields that a test may change between calls, and each command appends one word
// to calls, so the log also proves the order and that nothing else ran. Setting a field announces
// nothing: a test that wants the tray to react must call changed.notify() itself.
class FakeMenuSources final : public MenuSources, public MenuCommands {
public:
    int running = 0;
    bool recording = false;
    std::optional<std::string> launcherKey = "Alt+Shift+Space";
    bool feed = true;
    bool canCheck = true;
    bool handoffTest = false;
    bool production = true;
    bool launcher = true;
    Observable changed;
    Calls calls;

    int runningActivities() const override { return running; }
    bool isRecording() const override { return recording; }
    bool launcherKeyChosen() const override { return launcherKey.has_value(); }
    std::optional<std::string> launcherKeyText() const override { return launcherKey; }
    bool launcherAvailable() const override { return launcher; }
    std::optional<std::string> commandKeyText(std::string_view command) const override {
        if (command == "newChat") return "Ctrl+N";
        if (command == "settings") return "Ctrl+,";
        return std::nullopt;
    }
    bool hasUpdateFeed() const override { return feed; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool handoffTestEnabled() const override { return handoffTest; }
    std::string buildLine() const override { return "1.2 (3)"; }
    bool isProduction() const override { return production; }
    const Observable& changes() const override { return changed; }

    void openOrvan() override { calls.push_back("open"); }
    void newChat() override { calls.push_back("newChat"); }
    void showLauncher() override { calls.push_back("launcher"); }
    void showActivity() override { calls.push_back("activity"); }
    // The argument is whether a recording was running when the entry was chosen. It is logged as
    // two different words so that a test can tell which state was passed on.
    void record(bool whileRecording) override { calls.push_back(whileRecording ? "recorder" : "newRecording"); }
    void offerHandoffTest() override { calls.push_back("handoff"); }
    void showSettings() override { calls.push_back("settings"); }
    void checkForUpdates() override { calls.push_back("updates"); }
    void quit() override { calls.push_back("quit"); }
};

QStringList titles(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) out << action->text();
    return out;
}

// Titles carry live parts, so "Activity" is not found while the entry reads "Activity · 2
// running". A missing title gives nullptr; tests that use the result at once rely on the entry
// being there.
QAction* entry(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

TEST(MenuContentTest, EntriesFollowTheirSources) {
    FakeMenuSources fake;
    MenuContent content(fake, fake);
    auto items = content.items();
    // With an update feed and without the handoff test there are nine entries, from "Open Orvan"
    // at 0 to "Quit Orvan" at 8.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[3].title, "Activity");
    EXPECT_EQ(items[2].shortcut, "Alt+Shift+Space");
    EXPECT_EQ(items[8], (MenuContent::Item{MenuContent::Entry::quit, "Quit Orvan", "Ctrl+Q", true}));
    fake.running = 1;
    fake.handoffTest = true;
    fake.launcherKey.reset();
    // The earlier list is a snapshot, so it has to be fetched again. The handoff entry makes it
    // ten and takes index 5, right after the recording entry, which moves the settings and all
    // that follows down by one.
    items = content.items();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[3].title, "Activity \u00B7 1 running");
    EXPECT_EQ(items[2].shortcut, std::nullopt);
    EXPECT_EQ(items[5].title, "Offer Handoff to iPhone (test)");
    EXPECT_EQ(content.label().toolTip, "Orvan \u00B7 1 running \u00B7 no launcher key");
}

TEST(MenuContentTest, RecordAndUpdateCheckDependOnTheMoment) {
    FakeMenuSources fake;
    MenuContent content(fake, fake);
    content.choose(MenuContent::Entry::record);
    fake.recording = true;
    content.choose(MenuContent::Entry::record);
    content.choose(MenuContent::Entry::updates);
    fake.production = false;  // enabled, yet does nothing outside production
    content.choose(MenuContent::Entry::updates);
    fake.production = true;
    fake.canCheck = false;
    content.choose(MenuContent::Entry::updates);
    // Five choices leave three calls: the update check adds nothing outside production, nor while
    // canCheck is false.
    EXPECT_EQ(fake.calls, (Calls{"newRecording", "recorder", "updates"}));
}

TEST(TrayItemTest, MenuShowsTheEntriesAndForwardsChoices) {
    FakeMenuSources fake;
    // Set before the tray is built, because the TrayItem constructor already fills the menu once.
    // The update entry then stays in the list but is disabled, unlike the case without a feed
    // below.
    fake.canCheck = false;
    MenuContent content(fake, fake);
    TrayItem tray(content);
    EXPECT_EQ(titles(*tray.menu()),
              (QStringList{"Open Orvan", "New chat", "Launcher", "Activity", "Record", "Settings\u2026",
                           "Check for Updates\u2026", "Orvan 1.2 (3)", "Quit Orvan"}));
    EXPECT_FALSE(entry(*tray.menu(), "Check for Updates\u2026")->isEnabled());
    EXPECT_FALSE(entry(*tray.menu(), "Orvan 1.2 (3)")->isEnabled());
    fake.feed = false;  // nothing to check: no entry at all
    // Runs the rebuild without opening a window. The rebuild clears the menu and makes new
    // actions, so a QAction pointer taken earlier must not be used afterwards; each check looks
    // its entry up anew.
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_FALSE(titles(*tray.menu()).contains("Check for Updates\u2026"));
    EXPECT_EQ(entry(*tray.menu(), "New chat")->shortcut().toString(), "Ctrl+N");
    EXPECT_EQ(entry(*tray.menu(), "Quit Orvan")->shortcut().toString(), "Ctrl+Q");
    entry(*tray.menu(), "Settings\u2026")->trigger();
    entry(*tray.menu(), "Quit Orvan")->trigger();
    EXPECT_EQ(fake.calls, (Calls{"settings", "quit"}));

    fake.running = 2;
    fake.recording = true;
    // The notice reaches render(), which updates the tool tip at once. The "Activity" title
    // changes only with the next aboutToShow.
    fake.changed.notify();
    EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8("Orvan \u00B7 recording \u00B7 2 running"));
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_NE(entry(*tray.menu(), QString::fromUtf8("Activity \u00B7 2 running")), nullptr);
}

TEST(TrayItemTest, AClickShowsTheLauncherOrWhileThereIsNoneOpensTheMenu) {
    FakeMenuSources fake;
    MenuContent content(fake, fake);
    TrayItem tray(content);
    tray.click();
    EXPECT_EQ(fake.calls, (Calls{"launcher"}));
    EXPECT_FALSE(tray.menu()->isVisible());

    // No notice is sent: click() asks for the launcher at the moment of the click. The log
    // therefore stays at its one "launcher" call while the menu pops up.
    fake.launcher = false;
    tray.click();
    EXPECT_EQ(fake.calls, (Calls{"launcher"}));
    EXPECT_TRUE(tray.menu()->isVisible());
    EXPECT_EQ(titles(*tray.menu()).front(), "Open Orvan");
    tray.menu()->hide();
}

TEST(ShellMenuTest, LauncherKeysReadAsMenuKeys) {
    struct Case {
        Shortcut shortcut;
        std::optional<std::string> text;
    };
    // Qt's portable text writes command as "Ctrl", control as "Meta" and option as "Alt", and
    // shows the letter in upper case, so 'v' with command and shift reads "Ctrl+Shift+V". Return
    // has no menu text here, just like a function key.
    const Case cases[] = {
        {{Shortcut::spaceKey, Shortcut::command}, "Ctrl+Space"},
        {{Shortcut::spaceKey, Shortcut::option | Shortcut::shift}, "Alt+Shift+Space"},
        {{'v', Shortcut::command | Shortcut::shift}, "Ctrl+Shift+V"},
        {{'k', Shortcut::control}, "Meta+K"},
        {{0xffc2, Shortcut::command}, std::nullopt},  // F5 types no character
        {{Shortcut::returnKey, Shortcut::command}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellMenu::menuKeyText(c.shortcut), c.text) << c.shortcut.description();
}

TEST(ShellMenuTest, TheMenuAndIconFollowTheKeyMapAndTheLauncherKey) {
    ServiceGaps gaps;
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keyMap(*defaults);
    // The key and its Observable are captured by reference or pointer below, so they are declared
    // before the menu and outlive it.
    std::optional<Shortcut> launcherKey;
    Observable launcherKeyChanges;
    std::vector<std::string> shown;
    testing::FakeRecordings recordings;
    // Only the launcher gets a command. The other functions stay empty, which is what makes their
    // entries report a gap when chosen.
    ShellMenu menu(
        gaps, *defaults, recordings, ShellMenu::Commands{.showLauncher = [&] { shown.push_back("launcher"); }},
        ShellMenu::Keys{
            .keyMap = &keyMap, .launcherKey = [&] { return launcherKey; }, .launcherKeyChanges = &launcherKeyChanges});
    MenuContent content(menu, menu);
    TrayItem tray(content);
    EXPECT_TRUE(content.label().noLauncherKey);
    EXPECT_EQ(entry(*tray.menu(), "Launcher")->shortcut().toString(), "");
    EXPECT_EQ(entry(*tray.menu(), "New chat")->shortcut().toString(), "Ctrl+N");
    EXPECT_EQ(entry(*tray.menu(), "Settings\u2026")->shortcut().toString(), "Ctrl+,");

    int changes = 0;
    auto counting = content.changes().observe([&] { ++changes; });
    launcherKey = Shortcut{Shortcut::spaceKey, Shortcut::command};
    // Assigning the key tells nobody; this one notice must arrive as exactly one change, passed on
    // from ShellMenu through MenuContent.
    launcherKeyChanges.notify();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(content.label().noLauncherKey);
    EXPECT_EQ(tray.icon()->toolTip(), "Orvan");
    // The key map announces its own change, with no notice from the test. Its "cmd+shift+J" shows
    // up in the rebuilt menu as "Ctrl+Shift+J".
    keyMap.setShortcut("cmd+shift+J", OrvanKeyMap::Command::newChat);
    EXPECT_EQ(changes, 2);
    Q_EMIT tray.menu()->aboutToShow();
    EXPECT_EQ(entry(*tray.menu(), "Launcher")->shortcut().toString(), "Ctrl+Space");
    EXPECT_EQ(entry(*tray.menu(), "New chat")->shortcut().toString(), "Ctrl+Shift+J");

    // With a launcher the icon's click shows it; the entries without a command name their subsystem, and the
    // recording entry is the recordings'.
    tray.click();
    entry(*tray.menu(), "Activity")->trigger();
    entry(*tray.menu(), "Record")->trigger();
    // The request reached the recordings, but none is active yet, and the label goes by the active
    // recording and not by the request.
    EXPECT_FALSE(content.label().recording);
    EXPECT_EQ(shown, (std::vector<std::string>{"launcher"}));
    EXPECT_EQ(gaps.named(), (std::vector<std::string>{"main windows"}));
    EXPECT_EQ(recordings.calls, (std::vector<std::string>{"record"}));

    // A capture that starts shows in the menu's label at once.
    const int before = changes;
    recordings.active = "c0ffee00-0000-4000-8000-000000000001";
    recordings.noteChanged();
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(content.label().recording);

    // What else the menu follows (the update check, the running activities) tells its readers too.
    Observable running;
    menu.follow(running);
    running.notify();
    EXPECT_EQ(changes, before + 2);
}

}  // namespace
}  // namespace orvan
