#pragma once

// The Shortcuts actions of the running app, as scripts reach them on the session bus: over the account, the
// launcher, its chat, the app links and the recordings of this build. What this build does not have yet
// (running a quick action in the launcher, the clipboard history, recordings) names itself in the log once
// and answers as that part would when empty. Main loop only.

#include <functional>
#include <memory>

namespace orvan {

class AccountShell;
class AppLinks;
class DesktopActivation;
class Launcher;
class LauncherChat;
class Recordings;
class ServiceGaps;
class ShortcutsActions;

class ScriptShortcuts {
public:
    struct Parts {
        AccountShell& account;
        Launcher& launcher;
        LauncherChat& chat;
        AppLinks& links;
        Recordings& recordings;
        DesktopActivation& activation;
        ServiceGaps& gaps;
    };
    // Serves the actions to scripts; the handle keeps them served. Absent: they are not served (tests).
    using Serve = std::function<std::shared_ptr<void>(ShortcutsActions&)>;

    ScriptShortcuts(Parts parts, const Serve& serve);
    ~ScriptShortcuts();
    ScriptShortcuts(const ScriptShortcuts&) = delete;
    ScriptShortcuts& operator=(const ScriptShortcuts&) = delete;

    ShortcutsActions& actions();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
