#pragma once

// The tray item of the running app with its menu: open a main window, a new chat, the launcher, the activity
// list, a recording, the settings, updates, the version line and quitting; shown or hidden by the
// "orvan.menuBarMark" setting, the change of which may come from any thread.

#include <memory>

#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/tray/MenuBarMark.h"
#include "app/tray/MenuContent.h"
#include "app/tray/ShellMenu.h"
#include "app/tray/TrayItem.h"
#include "base/Observable.h"

namespace orvan {

class ActivityModule;
class LauncherModule;
class QuitModule;
class RunLoop;
class SettingsModule;
class ShortcutsModule;
class UpdatesModule;
class UserDefaults;
class WindowsModule;

class TrayModule {
public:
    struct Options {
        ServiceGaps& gaps;
        RunLoop& loop;
        UserDefaults& defaults;
    };

    // The menu's entries reach the recordings, the launcher (and its key), the settings, the updates, the main
    // windows (and their Handoff test offer), the quit decision and the activity list (its running count).
    TrayModule(MenuRecordings& recordings, ShortcutsModule& shortcuts, SettingsModule& settings,
               LauncherModule& launcher, UpdatesModule& updates, WindowsModule& windows, QuitModule& quit,
               ActivityModule& activity, Options options);
    ~TrayModule();
    TrayModule(const TrayModule&) = delete;
    TrayModule& operator=(const TrayModule&) = delete;

    TrayItem& item() { return item_; }
    // Shows the item unless the setting hides it.
    void show() { item_.setVisible(mark_.shown()); }

    // Changes of the setting that still come in are not shown.
    void windDown() { *alive_ = false; }

private:
    ShellMenu menu_;
    MenuContent content_;
    TrayItem item_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MenuBarMark mark_;
};

}  // namespace orvan
