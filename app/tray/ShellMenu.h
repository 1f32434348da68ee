#pragma once

#include <functional>

#include "app/launch/BuildTime.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/tray/MenuContent.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class OrvanKeyMap;
class UserDefaults;

// The tray menu's sources and commands: each entry runs the command the app gives it; an entry without
// one names its subsystem in the log as asked for while no module serves it. The recording entry and state are the recordings'.
// The version line and the test entry's setting are read here, the in-window keys from the key map and
// "Launcher"'s key from the launcher key.
class ShellMenu final : public MenuSources, public MenuCommands {
public:
    struct Commands {
        std::function<void()> openOrvan;
        std::function<void()> newChat;
        std::function<void()> showLauncher;
        std::function<void()> showActivity;
        std::function<void()> showSettings;
        std::function<void()> checkForUpdates;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> offerHandoffTest;
        std::function<void()> quit;
        // The activity list's running count; none: 0.
        std::function<int()> runningActivities = {};
    };

    // Where the keys come from. The launcher key is read when the launch sequence first checks it:
    // `launcherKeyChanges` tells when it was made or changed. Without a key map the entries carry no keys.
    struct Keys {
        OrvanKeyMap* keyMap = nullptr;
        std::function<std::optional<Shortcut>()> launcherKey;
        const Observable* launcherKeyChanges = nullptr;
    };

    ShellMenu(ServiceGaps& gaps, UserDefaults& defaults, MenuRecordings& recordings, Commands commands, Keys keys);

    // A global shortcut as a menu key: the key's character (the space bar as "Space") with its modifiers, in
    // the form Qt's key sequences read ("Alt+Shift+Space"); none for a key that types no character.
    static std::optional<std::string> menuKeyText(const Shortcut& shortcut);

    int runningActivities() const override { return commands_.runningActivities ? commands_.runningActivities() : 0; }
    bool isRecording() const override { return recordings_.activeRecordingId().has_value(); }
    bool launcherKeyChosen() const override { return launcherKey().has_value(); }
    std::optional<std::string> launcherKeyText() const override;
    bool launcherAvailable() const override { return static_cast<bool>(commands_.showLauncher); }
    std::optional<std::string> commandKeyText(std::string_view command) const override;
    bool hasUpdateFeed() const override { return static_cast<bool>(commands_.checkForUpdates); }
    bool canCheckForUpdates() const override { return commands_.canCheckForUpdates && commands_.canCheckForUpdates(); }
    bool handoffTestEnabled() const override;
    std::string buildLine() const override { return currentBuildLine(); }
    bool isProduction() const override;
    const Observable& changes() const override { return changes_; }
    // The menu tells its readers also when `source` changes (what its commands read: the update check, the
    // running activities).
    void follow(const Observable& source);

    void openOrvan() override { run(commands_.openOrvan, "main windows"); }
    void newChat() override { run(commands_.newChat, "main windows"); }
    void showLauncher() override { run(commands_.showLauncher, "launcher panel"); }
    void showActivity() override { run(commands_.showActivity, "main windows"); }
    void record(bool recording) override { recordings_.record(recording); }
    void offerHandoffTest() override { run(commands_.offerHandoffTest, "handoff"); }
    void showSettings() override { run(commands_.showSettings, "settings window"); }
    void checkForUpdates() override { run(commands_.checkForUpdates, "updates"); }
    void quit() override { run(commands_.quit, "quit"); }

private:
    void run(const std::function<void()>& command, std::string_view service) {
        if (command) {
            command();
        } else {
            gaps_.name(service);
        }
    }

    std::optional<Shortcut> launcherKey() const { return keys_.launcherKey ? keys_.launcherKey() : std::nullopt; }

    ServiceGaps& gaps_;
    UserDefaults& defaults_;
    MenuRecordings& recordings_;
    Commands commands_;
    Keys keys_;
    Observable changes_;
    std::vector<Observable::Subscription> following_;
};

}  // namespace orvan
