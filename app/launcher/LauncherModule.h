#pragma once

// The launcher panel in the running app: the launcher state over the account's platform provider and account,
// the panel controller with its window and root view, the list of actions and applications, the Files tab,
// the Clipboard tab and the insert road (the capture of the selection is the launcher tools'). It serves the app
// as its launcher (state, panel, the links' launcher calls) and the account streams as their launcher. The
// screens of later modules (the chat tab, the emoji and symbol picker, the calculator) plug into its sockets.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "base/URL.h"
#include "launcher/panel/LauncherNeighbours.h"

class QWidget;

namespace orvan {

class AccountModule;
class AppState;
class ClipboardModule;
class ClipboardPasteRoad;
class FrontAppInsert;
class RecordingsSignIn;
class Clock;
class DiscoverModule;
class Executor;
class FileIndex;
class FileSearchModel;
class FileSearchNeighbour;
class InsertRoad;
class LauncherContextCapture;
class LauncherDesktop;
class LauncherListModel;
class LoginItemService;
class PanelController;
class Pasteboard;
class PermissionsProbe;
class RunLoop;
class ShortcutsModule;
class SyntheticKeyboard;
class UserDefaults;
class Workspace;

// What the launcher asks of the settings, which are made after it: the account's model choices, the appearance
// settings, the settings window, and the time saved by a delivered action's result.
class LauncherSettingsService : public LauncherSettings {
public:
    // Counts one use of the action (its usage key) for time saved.
    virtual void recordActionUse(const std::string& usageKey) = 0;
};

class LauncherModule final : public Launcher, public LauncherEvents {
public:
    // The desktop the launcher works on. Absent parts are simulated ones (a keyboard that types nothing
    // anywhere, a workspace that starts nothing).
    struct Desktop {
        std::function<std::unique_ptr<LauncherDesktop>()> desktop;  // default: Qt's screens and the X11 front app
        std::function<std::unique_ptr<SyntheticKeyboard>()> keyboard;
        std::function<std::unique_ptr<Workspace>()> workspace;
        // Where the insert road reads the keys and types (blocking); none: the blocking executor.
        Executor* typing = nullptr;
    };

    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;
        std::shared_ptr<PermissionsProbe> permissions;
        std::shared_ptr<LoginItemService> loginItems;
        Desktop desktop;
    };

    // The panel is activated with the launcher key's press time, and its gate opens the desktop's accessibility
    // page (the shortcuts); its Clipboard tab is the clipboard history's (over the app's one clipboard), whose
    // items it pastes through its insert road; it notes
    // the tips it shows (discover) and lists the account's actions.
    // The recordings insert into the app in front through `recordingsInsert`, and sign in again through the
    // launcher state's sign-in at `recordingsSignIn`, both plugged in here.
    LauncherModule(AccountModule& account, ShortcutsModule& shortcuts, DiscoverModule& discover,
                   ClipboardModule& clipboard, Socket<FrontAppInsert>& recordingsInsert,
                   Socket<RecordingsSignIn>& recordingsSignIn, Options options);
    ~LauncherModule() override;
    LauncherModule(const LauncherModule&) = delete;
    LauncherModule& operator=(const LauncherModule&) = delete;

    // A screen of the panel that a later module makes. One that makes no screen (nothing plugged in) leaves
    // the panel's "not available" placeholder.
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;
    Socket<ScreenFactory>& chatScreen() { return chat_; }
    Socket<ScreenFactory>& characterScreen() { return characters_; }
    Socket<ScreenFactory>& calculatorScreen() { return calculator_; }
    // Until the settings plug in: no model choices, the appearance settings' defaults, no settings window and
    // no time saved.
    Socket<LauncherSettingsService>& settings() { return settings_; }

    AppState& state() { return *state_; }
    // The road that pastes text into another app (the windows' chats insert through it too).
    const std::shared_ptr<InsertRoad>& insertRoad() const { return insert_; }
    PanelController& controller() { return *controller_; }

    // LauncherState
    void applyAppearance() override;
    bool signedIn() const override;
    void refreshAccount(bool force) override;
    // LauncherPanel
    void makePanel() override;
    // Waits for the account to settle when the saved session is still being restored.
    void warmUp() override;
    // Whether a warm-up asked for waits for the account to settle (for tests).
    bool warmUpWaitsForTheAccount() const;
    void show() override;
    void toggle() override;
    void showClipboardHistory() override;
    void clipboardHistoryKey() override;
    // Launcher
    void showLauncherMessage(const std::string& text) override;
    void openTool(std::string_view tool) override;
    void openClipboardHistory() override;
    void openFilesTab() override;
    std::vector<LinkAction> actions() const override;
    std::optional<std::string> clipboardText() override;
    void selectAction(const std::string& id, const std::optional<std::string>& selectedText) override;
    // LauncherEvents
    Task<void> refreshActionLibrary() override;
    Task<void> loadModels() override;

    // The model list's load ends; the launcher stops following the account.
    void windDown();

private:
    void warmUpNow();
    struct Impl;
    class NoSettings;
    class SettingsForwarder;
    ShortcutsModule& shortcuts_;
    std::unique_ptr<NoSettings> noSettings_;
    Socket<LauncherSettingsService> settings_;
    std::unique_ptr<SettingsForwarder> settingsForwarder_;
    ScreenFactory noScreen_;
    Socket<ScreenFactory> chat_{noScreen_};
    Socket<ScreenFactory> characters_{noScreen_};
    Socket<ScreenFactory> calculator_{noScreen_};
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<AppState> state_;
    std::unique_ptr<LauncherListModel> list_;
    std::shared_ptr<InsertRoad> insert_;
    std::shared_ptr<PanelController> controller_;
    std::unique_ptr<ClipboardPasteRoad> clipboardRoad_;
    Plug plugged_;
    Plug clipboardPlugged_;
};

}  // namespace orvan
