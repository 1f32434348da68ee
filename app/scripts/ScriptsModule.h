#pragma once

// The Shortcuts actions of the running app, as scripts reach them on the session bus: over the account, the
// launcher, its chat, the app links and the recordings. What this build does not have yet (running a quick
// action in the launcher, the clipboard history's records for scripts) names itself in the log once and
// answers as that part would when empty. Main loop only.

#include <functional>
#include <memory>

#include "app/launch/NotYetBuilt.h"

namespace orvan {

class AccountModule;
class ActivationModule;
class LauncherChat;
class LauncherModule;
class LinksModule;
class ShortcutsActions;
class ShortcutsRecordings;

class ScriptsModule {
public:
    struct Options {
        ServiceGaps& gaps;
        // Serves the actions to scripts; the handle keeps them served. Absent: they are not served (tests).
        std::function<std::shared_ptr<void>(ShortcutsActions&)> serve;
    };

    ScriptsModule(AccountModule& account, ActivationModule& activation, LauncherModule& launcher, LauncherChat& chat,
                  LinksModule& links, ShortcutsRecordings& recordings, Options options);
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
