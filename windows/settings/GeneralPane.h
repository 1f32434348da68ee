#pragma once

// The settings pane "General": launch at login, the mark in the tray, the launcher's key
// with its clash with the desktop's own Ctrl+Space and the fix for it, and the app's updates (the version
// line and, where an update feed exists, a manual check, automatic checks and the hold that keeps an update
// from installing during a capture). Every control takes effect at once. The app's parts reach the pane through its
// services; the launcher key is checked again each time the pane shows. Main thread only.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"

class QVBoxLayout;

namespace orvan {

class SettingsNavigation;
class UserDefaults;

namespace ui {
class KeyButton;
class OrvanButton;
class OrvanCard;
class OrvanCardRow;
class OrvanSwitch;
class TextView;
}  // namespace ui

class GeneralPane : public QWidget {
public:
    static constexpr std::string_view menuBarMarkKey = "orvan.menuBarMark";

    struct Services {
        SettingsNavigation& navigation;
        UserDefaults& defaults;
        // Whether the desktop starts the app at login (its autostart entry), read again by refreshLaunchAtLogin
        // each time the pane shows; the switch writes or removes the entry.
        std::function<bool()> launchAtLogin;
        std::function<void(bool)> setLaunchAtLogin;
        std::function<void()> refreshLaunchAtLogin;
        // The launcher key's display text (none: no key chosen) and whether it clashes with the desktop's.
        std::function<std::optional<std::string>()> launcherKey;
        std::function<bool()> launcherKeyClashes;
        std::function<void()> checkLauncherKey;
        std::function<void()> showLauncherKeyPrompt;
        // Updates: the version line, the manual check and the automatic one, what a waiting update waits for.
        // Without a feed (false, or unset) the pane shows the version line alone.
        std::function<bool()> updateFeed;
        std::function<std::string()> versionLine;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> checkForUpdates;
        std::function<bool()> automaticChecks;
        std::function<void(bool)> setAutomaticChecks;
        std::function<std::optional<std::string>()> waitingFor;
        std::function<void()> installNow;
        // Told when any of the above changes.
        std::vector<const Observable*> changes;
    };

    // The key row's subtitle.
    static std::string keySubtitle(bool clashes);

    explicit GeneralPane(Services services, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // The check's hold, the automatic check and their note: only where there is a feed.
    void addUpdateControls(ui::OrvanCard& updates, QVBoxLayout& column);

    Services services_;
    ui::OrvanSwitch* login_ = nullptr;
    ui::OrvanSwitch* mark_ = nullptr;
    ui::OrvanCardRow* keyRow_ = nullptr;
    ui::KeyButton* key_ = nullptr;
    ui::OrvanButton* fix_ = nullptr;
    ui::OrvanCardRow* updatesRow_ = nullptr;
    ui::OrvanButton* check_ = nullptr;
    ui::OrvanSwitch* automatic_ = nullptr;
    ui::TextView* holdSubtitle_ = nullptr;
    QWidget* waitingTag_ = nullptr;
    QWidget* tagHost_ = nullptr;
    ui::OrvanButton* installNow_ = nullptr;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
