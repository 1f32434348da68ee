#pragma once

#include <functional>

#include "app/launch/LaunchServices.h"
#include "app/tray/MenuContent.h"

namespace orvan {

// The tray menu's sources and commands in this build: the subsystems behind most entries are not built
// yet and are named in the log when chosen; the version line, the test entry's setting and quitting are
// real.
class ShellMenu final : public MenuSources, public MenuCommands {
public:
    // The main-window entries; an empty one names the main windows in the log as missing.
    struct WindowCommands {
        std::function<void()> openOrvan;
        std::function<void()> newChat;
        std::function<void()> showActivity;
    };

    ShellMenu(UnavailableServices& missing, std::function<void()> quit, WindowCommands windows = {});

    int runningActivities() const override { return 0; }
    bool isRecording() const override { return false; }
    std::optional<std::string> launcherKeyText() const override { return std::nullopt; }
    std::optional<std::string> commandKeyText(std::string_view) const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return false; }
    bool handoffTestEnabled() const override;
    std::string buildLine() const override { return currentBuildLine(); }
    // The build stamp's line in the current time zone and locale.
    static std::string currentBuildLine();
    bool isProduction() const override;
    Observable& changes() override { return changes_; }

    void openOrvan() override { run(windows_.openOrvan); }
    void newChat() override { run(windows_.newChat); }
    void showLauncher() override { missing_.show(); }
    void showActivity() override { run(windows_.showActivity); }
    void record(bool) override { missing_.missing("recordings"); }
    void offerHandoffTest() override { missing_.missing("handoff"); }
    void showSettings() override { missing_.showSettings(std::nullopt); }
    void checkForUpdates() override { missing_.missing("updates"); }
    void quit() override { quit_(); }

private:
    void run(const std::function<void()>& command) {
        if (command) {
            command();
        } else {
            missing_.missing("main windows");
        }
    }

    UnavailableServices& missing_;
    WindowCommands windows_;
    std::function<void()> quit_;
    Observable changes_;
};

}  // namespace orvan
