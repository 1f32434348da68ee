#pragma once

// The Shortcuts actions of the running app, as scripts reach them on the session bus: over the account, the
// clipboard history, the launcher (its action list, its panel and its runs), its chat, the app links and the
// recordings. Main loop only.

#include <functional>
#include <memory>

namespace orvan {

class AccountModule;
class ActivationModule;
class ClipboardModule;
class LauncherChat;
class LauncherModule;
class LinksModule;
class ShortcutsActions;
class ShortcutsRecordings;

class ScriptsModule {
public:
    struct Options {
        // Serves the actions to scripts; the handle keeps them served. Absent: they are not served (tests).
        std::function<std::shared_ptr<void>(ShortcutsActions&)> serve;
    };

    ScriptsModule(AccountModule& account, ActivationModule& activation, ClipboardModule& clipboard,
                  LauncherModule& launcher, LauncherChat& chat, LinksModule& links, ShortcutsRecordings& recordings,
                  Options options);
    ~ScriptsModule();
    ScriptsModule(const ScriptsModule&) = delete;
    ScriptsModule& operator=(const ScriptsModule&) = delete;

    ShortcutsActions& actions();

    // The actions are no longer served.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
