#pragma once

#include <functional>

#include "app/LaunchServices.h"
#include "app/MenuContent.h"

namespace orvan {

// The tray menu's sources and commands in this build: the subsystems behind most entries are not built
// yet and are named in the log when chosen; the version line, the test entry's setting and quitting are
// real.
class ShellMenu final : public MenuSources, public MenuCommands {
public:
    ShellMenu(UnavailableServices& missing, std::function<void()> quit);

    int runningActivities() const override { return 0; }
    bool isRecording() const override { return false; }
    std::optional<std::string> launcherKeyText() const override { return std::nullopt; }
    std::optional<std::string> commandKeyText(std::string_view) const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return false; }
    bool handoffTestEnabled() const override;
    std::string buildLine() const override;
    bool isProduction() const override;
    Observable& changes() override { return changes_; }

    void openOrvan() override { missing_.missing("main windows"); }
    void newChat() override { missing_.missing("main windows"); }
    void showLauncher() override { missing_.show(); }
    void showActivity() override { missing_.missing("main windows"); }
    void record(bool) override { missing_.missing("recordings"); }
    void offerHandoffTest() override { missing_.missing("handoff"); }
    void showSettings() override { missing_.showSettings(std::nullopt); }
    void checkForUpdates() override { missing_.missing("updates"); }
    void quit() override { quit_(); }

private:
    UnavailableServices& missing_;
    std::function<void()> quit_;
    Observable changes_;
};

}  // namespace orvan
