#pragma once

// The settings of the running app: the settings window with its navigation (every part of the app opens a
// pane through showSettings), the panes the app's parts make, the appearance settings, the account's settings
// data (SettingsModel), the time-saved statistics that every use of a feature counts into, and the chat
// and models panes' settings (over the same store of the account settings). Main thread only.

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
class SettingsModel;
class ClipboardModule;
class Clock;
class FolderWorkModule;
class LauncherModule;
class LauncherToolsModule;
class RecordingsSettingsLinks;
class RunLoop;
class SettingsNavigation;
class SettingsWindowController;
class ShortcutsModule;
class UpdatesModule;
class WindowSwitcherModule;
class UsageModel;
class UserDefaults;

class SettingsModule final : public SettingsWindow {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;  // the account portal's pages
        bool production = false;                  // updates come with production builds only
    };

    // The panes read the account and its settings, the recordings and folder work that sign-out waits for, the
    // clipboard's settings (and count its pastes), the key recorder of the action editor and the launcher's
    // model speeds and accessibility. The launcher reads the account's model choices and the appearance
    // settings, opens the settings window (Ctrl+,) and counts its delivered actions for time saved. A
    // recording's page opens the Actions pane and counts its actions through `recordingPages`, plugged in here.
    SettingsModule(AccountModule& account, ShortcutsModule& shortcuts, SettingsRecordings& recordings,
                   Socket<RecordingsSettingsLinks>& recordingPages, FolderWorkModule& folderWork,
                   ClipboardModule& clipboard, LauncherModule& launcher, WindowSwitcherModule& switcher,
                   LauncherToolsModule& tools, UpdatesModule& updates, Options options);
    ~SettingsModule() override;
    SettingsModule(const SettingsModule&) = delete;
    SettingsModule& operator=(const SettingsModule&) = delete;

    // Counts one use of a feature for time saved.
    void recordTimeSaved(const TimeSaved::Event& event);
    // The settings window (made on its first showing, gone once wound down) and its navigation.
    SettingsWindowController& settingsWindow() { return *window_; }
    SettingsNavigation& navigation();
    SettingsModel& accountSettings();
    AccountModelSettings& modelSettings();
    AppearanceSettings& appearance();
    // The launcher key as the settings and Discover show it ("Ctrl+Space"); none when no key is chosen.
    std::optional<std::string> launcherKeyText() const;
    const Observable& launcherKeyChanges() const;
    // The time-saved counts of this computer.
    const UsageModel& usage() const;

    // The app's settings service: shows the window on the named pane, or on the pane it shows.
    bool isSettingsPane(std::string_view id) const override;
    void showSettings(const std::optional<std::string>& pane) override;
    // The share switch of the Integrations pane (on unless switched off).
    bool shareIntegrationEnabled() const override;

    // The window and its panes go; a refresh they cancelled ends (the main loop runs until then), while the
    // settings it works on still live.
    void windDown();

private:
    QWidget* recordingsPane(SettingsRecordings& recordings);
    struct Impl;
    struct RecordingPages;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<SettingsWindowController> window_;
    bool woundDown_ = false;
    Plug launcherSettings_;  // the launcher reads these settings until they go
    Plug settingsEvents_;    // the account stream's settings reloads, until the module goes
    std::unique_ptr<RecordingPages> recordingPages_;
    Plug recordingPagesPlug_;  // the recording pages' links, until the window goes
};

}  // namespace orvan
