#pragma once

#include <functional>

#include "app/launch/NotYetBuilt.h"
#include "app/tray/MenuContent.h"

namespace orvan {

class UserDefaults;

// The tray menu's sources and commands: each entry runs the command the app gives it; an entry without
// one names its subsystem in the log as not available yet. The version line and the test entry's setting are
// read here.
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
    };

    ShellMenu(ServiceGaps& gaps, UserDefaults& defaults, Commands commands);

    int runningActivities() const override { return 0; }
    bool isRecording() const override { return false; }
    std::optional<std::string> launcherKeyText() const override { return std::nullopt; }
    std::optional<std::string> commandKeyText(std::string_view) const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return commands_.canCheckForUpdates && commands_.canCheckForUpdates(); }
    bool handoffTestEnabled() const override;
    std::string buildLine() const override { return currentBuildLine(); }
    // The build stamp's line in the current time zone and locale.
    static std::string currentBuildLine();
    bool isProduction() const override;
    Observable& changes() override { return changes_; }

    void openOrvan() override { run(commands_.openOrvan, "main windows"); }
    void newChat() override { run(commands_.newChat, "main windows"); }
    void showLauncher() override { run(commands_.showLauncher, "launcher panel"); }
    void showActivity() override { run(commands_.showActivity, "main windows"); }
    void record(bool) override { gaps_.name("recordings"); }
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

    ServiceGaps& gaps_;
    UserDefaults& defaults_;
    Commands commands_;
    Observable changes_;
};

}  // namespace orvan
