#pragma once

// The launcher panel in the running app: the launcher state over the account's platform provider and account,
// the panel controller with its window and root view, the list of actions and applications, the Files tab,
// and the insert road (the capture of the selection is the launcher tools'). It serves the app as its launcher (state,
// panel, the links' launcher calls) and the account streams as their launcher.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "base/URL.h"

class QWidget;

namespace orvan {

class AccountShell;
class AppState;
class Clock;
class FileIndex;
class FileSearchModel;
class FileSearchNeighbour;
class InsertRoad;
class LauncherContextCapture;
class LauncherDesktop;
class LauncherListModel;
struct LauncherNeighbours;
class LoginItemService;
class PanelController;
class Pasteboard;
class PermissionsProbe;
class RunLoop;
class SyntheticKeyboard;
class UserDefaults;
class Workspace;

class LauncherModule final : public Launcher, public LauncherEvents {
public:
    // The desktop the launcher works on. Absent parts are simulated ones (a keyboard that types nothing
    // anywhere, a workspace that starts nothing).
    struct Desktop {
        std::function<std::unique_ptr<LauncherDesktop>()> desktop;  // default: Qt's screens and the X11 front app
        std::function<std::unique_ptr<SyntheticKeyboard>()> keyboard;
        std::function<std::unique_ptr<Workspace>()> workspace;
    };

    struct Options {
        AccountShell& account;
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;
        std::shared_ptr<PermissionsProbe> permissions;
        std::shared_ptr<LoginItemService> loginItems;
        // The window system's time of the launcher key's last press (the panel is activated with it).
        std::function<std::optional<std::uint32_t>()> pressTime;
        std::function<void()> showSettings;
        // Opens the desktop's page where access is granted, where it has one.
        std::function<void()> openAccessibilitySettings;
        // The app's clipboard (shared with the clipboard history and the tools).
        Pasteboard& pasteboard;
        Desktop desktop;
    };

    explicit LauncherModule(Options options);
    ~LauncherModule() override;
    LauncherModule(const LauncherModule&) = delete;
    LauncherModule& operator=(const LauncherModule&) = delete;

    // The screens other modules make for the panel (chat, clipboard, emoji and symbols, calculator) and the
    // launcher neighbours they serve. Given once, after the app's modules are made and before the panel is.
    struct Hosted {
        using ScreenFactory = std::function<QWidget*(QWidget* parent)>;
        ScreenFactory chat;
        ScreenFactory clipboard;
        ScreenFactory characters;
        ScreenFactory calculator;
        std::function<void(AppState& state, LauncherNeighbours& neighbours)> attach;
    };
    void host(Hosted hosted);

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
    void show() override;
    void toggle() override;
    void showClipboardHistory() override;
    // Launcher
    void showLauncherMessage(const std::string& text) override;
    void openTool(std::string_view tool) override;
    void openClipboardHistory() override;
    void openFilesTab() override;
    std::vector<LinkDestinations::Action> actions() const override;
    std::optional<std::string> clipboardText() override;
    void selectAction(const std::string& id, const std::optional<std::string>& selectedText) override;
    // LauncherEvents
    Task<void> refreshActionLibrary() override;
    Task<void> loadModels() override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::shared_ptr<AppState> state_;
    std::unique_ptr<LauncherListModel> list_;
    std::shared_ptr<InsertRoad> insert_;
    std::shared_ptr<PanelController> controller_;
    std::function<std::optional<std::uint32_t>()> pressTime_;
    std::function<void()> openAccessibilitySettings_;
    Hosted hosted_;
};

}  // namespace orvan
