#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"

namespace orvan {

// What the tray menu and its label read: live values of other subsystems, and a change notice when any
// of them changes.
class MenuSources {
public:
    virtual ~MenuSources() = default;
    virtual int runningActivities() const = 0;
    virtual bool isRecording() const = 0;
    // Whether a launcher key is set (the tray icon is dimmed while none is).
    virtual bool launcherKeyChosen() const = 0;
    // The launcher's global shortcut as a menu key ("Ctrl+Space"); none when no key is set or it has no menu
    // form.
    virtual std::optional<std::string> launcherKeyText() const = 0;
    // Whether the launcher panel can be shown; until it can, a click on the tray icon opens the menu.
    virtual bool launcherAvailable() const = 0;
    // The in-window key of a command of the key map ("Ctrl+N"); none when it has none.
    virtual std::optional<std::string> commandKeyText(std::string_view command) const = 0;
    // Whether there is an update feed at all (without one, the menu has no update entry), and whether a check
    // can start now.
    virtual bool hasUpdateFeed() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // The user default "OrvanHandoffTest", read each time the menu is built.
    virtual bool handoffTestEnabled() const = 0;
    // The build stamp's line in the current time zone and locale.
    virtual std::string buildLine() const = 0;
    virtual bool isProduction() const = 0;
    virtual const Observable& changes() const = 0;
};

// What the menu's entries do.
class MenuCommands {
public:
    virtual ~MenuCommands() = default;
    virtual void openOrvan() = 0;
    virtual void newChat() = 0;
    virtual void showLauncher() = 0;
    virtual void showActivity() = 0;
    // Opens the new-recording dialog, or the recorder page while a recording runs.
    virtual void record(bool recording) = 0;
    virtual void offerHandoffTest() = 0;
    virtual void showSettings() = 0;
    virtual void checkForUpdates() = 0;
    virtual void quit() = 0;
};

// The tray menu: its entries, top to bottom, and the label (icon state and tool tip).
class MenuContent {
public:
    enum class Entry { open, newChat, launcher, activity, record, handoffTest, settings, updates, version, quit };
    struct Item {
        Entry entry;
        std::string title;
        std::optional<std::string> shortcut;
        bool enabled = true;
        bool operator==(const Item&) const = default;
    };
    struct Label {
        bool recording = false;
        bool noLauncherKey = false;
        int running = 0;
        std::string toolTip;
        bool operator==(const Label&) const = default;
    };

    MenuContent(MenuSources& sources, MenuCommands& commands);

    std::vector<Item> items() const;
    Label label() const;
    void choose(Entry entry);
    // What a click on the tray icon does: show the launcher, or (while there is none) open the menu.
    bool clickShowsLauncher() const { return sources_.launcherAvailable(); }
    const Observable& changes() const { return sources_.changes(); }

private:
    MenuSources& sources_;
    MenuCommands& commands_;
};

}  // namespace orvan
