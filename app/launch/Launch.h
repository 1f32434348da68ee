#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/launch/LaunchServices.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/BuildStamp.h"
#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {

// Writes the first line of every launch to the app log: "Orvan <stamp> UTC, <environment>, from <bundle
// path>", the stamp rendered in UTC and the given locale.
void logBuildLine(const BuildStamp& stamp, OrvanEnvironment environment, const std::filesystem::path& bundlePath,
                  std::string_view locale);

// The same for this build: BuildStamp::current(), OrvanEnvironment::current(), the main bundle's path and the
// process's current locale.
void logBuildLine();

// The launch sequence: brings the app's long-lived services up in a fixed order once the application has
// started, on the main loop. Four steps run later, from the loop's timers: making the launcher's window
// (1.0 s, once the restored windows have been built and drawn: a signed-in start builds and paints them in its
// first few tenths of a second, and a hidden window made among them only delays them), the identity-move
// follow-up (1.5 s),
// the launcher-key prompt (2.0 s) and the warm-up of the launcher, the character catalogue and the window
// switcher's panel (3.0 s).
//
// Two steps of the desktop this is modelled on have no counterpart here and are left out: there is no
// activation policy to set (the app is a tray program), and no process activity is taken to keep the
// app from napping, since Linux does not nap applications and a sleep inhibitor would keep the machine
// awake for good.
class AppDelegate {
public:
    static constexpr Duration panelDelay = std::chrono::milliseconds(1000);
    static constexpr Duration identityMoveDelay = std::chrono::milliseconds(1500);
    static constexpr Duration launcherKeyPromptDelay = std::chrono::milliseconds(2000);
    static constexpr Duration warmUpDelay = std::chrono::milliseconds(3000);

    AppDelegate(RunLoop& loop, LaunchServices services);
    // Cancels the later steps that have not run: they reach into services that may go with this object.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Runs the launch sequence; later calls do nothing.
    void launch();
    // The app came to the front: a forced refresh of the account's access.
    void didBecomeActive();
    // The app was started again without a link: with no visible window, a main window comes forward.
    void reopen(bool hasVisibleWindows);

private:
    RunLoop& loop_;
    LaunchServices services_;
    bool launched_ = false;
    std::vector<TimerId> later_;  // the later steps' timers
};

}  // namespace orvan
