/*
 * Wires the tray menu to the app's modules: each entry becomes a small function that calls into a
 * module when it is chosen. The functions hold references, so those modules must outlive this
 * object. Data runs from ShellMenu through MenuContent to TrayItem, while changes of the
 * visibility setting take their own way over the run loop.
 */
#include "app/tray/TrayModule.h"

#include "app/activity/ActivityModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/quit/QuitModule.h"
#include "app/settings/SettingsModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/updates/UpdatesModule.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "base/async/RunLoop.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

// hasFeed() is asked once, here, so a feed that turns up later adds no entry; canCheckForUpdates()
// is asked anew each time. The item is not shown by construction, which is left to show().
TrayModule::TrayModule(MenuRecordings& recordings, ShortcutsModule& shortcuts, SettingsModule& settings,
                       LauncherModule& launcher, UpdatesModule& updates, WindowsModule& windows, QuitModule& quit,
                       ActivityModule& activity, Options options)
    : menu_(options.gaps, options.defaults, recordings,
            ShellMenu::Commands{.openOrvan = [&windows] { windows.windows().bringDefaultForward(); },
                                .newChat = [&windows] { windows.windows().newChat(); },
                                .showLauncher = [&launcher] { launcher.show(); },
                                .showActivity = [&windows] { windows.windows().showActivity(); },
                                .showSettings = [&settings] { settings.showSettings(std::nullopt); },
                                // Without a feed there is nothing to check: no entry.
                                .checkForUpdates = updates.controller().hasFeed() ? std::function<void()>([&updates] {
                                    updates.controller().checkForUpdates();
                                })
                                                                                  : std::function<void()>(),
                                .canCheckForUpdates = [&updates] { return updates.controller().canCheckForUpdates(); },
                                .offerHandoffTest = [&windows] { windows.handoff().offer("orvan://settings"); },
                                .quit = [&quit] { quit.quitFromMenu(); },
                                .runningActivities = [&activity] { return activity.runningActivities(); }},
            ShellMenu::Keys{.keyMap = &OrvanKeyMap::shared(),
                            .launcherKey = [&shortcuts] { return shortcuts.keys().chosenLauncherKey(); },
                            .launcherKeyChanges = &shortcuts.keys().launcherKeyChanges()}),
      content_(menu_, menu_),
      item_(content_),
      mark_(options.defaults, [this, &loop = options.loop](bool shown) {
          // The change may come from any thread.
          loop.post([this, alive = alive_, shown] {
              // The task holds its own share of the flag, so it can read it even after the module
              // is gone, and must do so before touching item_.
              if (*alive) item_.setVisible(shown);
          });
      }) {
    // ShellMenu by itself observes just the recordings and the keys. Without these two the icon's
    // running count would stay stale until some other change.
    menu_.follow(updates.controller().changes());
    menu_.follow(activity.runningChanges());
}

// Tasks still waiting in the loop find the flag false and leave the destroyed item alone.
TrayModule::~TrayModule() { *alive_ = false; }

}  // namespace orvan
