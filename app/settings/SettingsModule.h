#pragma once

// The settings of the running app. The settings window is not built yet: the account window stands in for it,
// on the account pane or the pane named (usage, clipboard, actions, chat, models). Behind it: the account's
// settings data (AccountSettingsModel), the time-saved statistics that every use of a feature counts into,
// the chat and models panes' settings (over the same store of the account settings) and the Actions pane.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "base/Observable.h"
#include "base/URL.h"
#include "core/service/TimeSaved.h"

class QWidget;

namespace orvan {

class AccountModelSettings;
class AccountModule;
class AppearanceSettings;
class AccountSettingsModel;
class AccountWindow;
class ClipboardModule;
class Clock;
class FolderWorkModule;
class LauncherModule;
class RunLoop;
class ShortcutsModule;
class UsageModel;
class UserDefaults;

class SettingsModule final : public SettingsWindow {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;  // the account portal's pages
    };

    // The panes read the account and its settings, the recordings and folder work that sign-out waits for, the
    // clipboard's settings (and count its pastes), the key recorder of the action editor and the launcher's
    // model speeds and accessibility. The launcher reads the account's model choices and the appearance
    // settings, opens the settings window (Ctrl+,) and counts its delivered actions for time saved.
    SettingsModule(AccountModule& account, ShortcutsModule& shortcuts, Recordings& recordings,
                   FolderWorkModule& folderWork, ClipboardModule& clipboard, LauncherModule& launcher, Options options);
    ~SettingsModule() override;
    SettingsModule(const SettingsModule&) = delete;
    SettingsModule& operator=(const SettingsModule&) = delete;

    // Counts one use of a feature for time saved.
    void recordTimeSaved(const TimeSaved::Event& event);
    // The account window (gone once wound down).
    AccountWindow& accountWindow() { return *window_; }
    AccountSettingsModel& accountSettings();
    AccountModelSettings& modelSettings();
    AppearanceSettings& appearance();
    // The time-saved counts of this computer.
    const UsageModel& usage() const;

    // SettingsWindow
    bool isSettingsPane(std::string_view id) const override;
    void showSettings(const std::optional<std::string>& pane) override;
    // The integrations are on until the settings window that switches them off is built.
    bool shareIntegrationEnabled() const override { return true; }

    // The window and its panes go; a refresh they cancelled ends (the main loop runs until then), while the
    // settings it works on still live.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<AccountWindow> window_;
    bool woundDown_ = false;
    Plug launcherSettings_;  // the launcher reads these settings until they go
};

}  // namespace orvan
