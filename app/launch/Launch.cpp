/*
 * Writes the build line and runs the launch sequence over the services it was given. launch()
 * calls the immediate steps directly and queues the slower ones on the run loop, keeping their
 * timer ids so that the destructor can cancel them. The callbacks it registers hold references to
 * services, not to the delegate, so those services must outlive the callbacks.
 */
#include "app/launch/Launch.h"

#include "app/launch/BuildTime.h"
#include "os/bundle/Bundle.h"
#include "os/log/Log.h"

namespace orvan {

void logBuildLine(const BuildStamp& stamp, OrvanEnvironment environment, const std::filesystem::path& bundlePath,
                  std::string_view locale) {
    // The zone is fixed to UTC here because the message below writes "UTC" after the stamp as
    // plain text.
    const std::string line = stamp.line([locale](TimePoint time) { return formatBuildTime(time, "UTC", locale); });
    log::app().notice("Orvan %{public}s UTC, %{public}s, from %{public}s", line, environment.rawValue(),
                      bundlePath.string());
}

void logBuildLine() {
    logBuildLine(BuildStamp::current(), OrvanEnvironment::current(), Bundle::main().bundlePath(),
                 currentLocaleIdentifier());
}

AppDelegate::AppDelegate(RunLoop& loop, LaunchServices services) : loop_(loop), services_(services) {}

AppDelegate::~AppDelegate() {
    // An id stays in the list after its timer has fired, so cancel() is also called for steps that
    // already ran.
    for (const TimerId timer : later_) loop_.cancel(timer);
}

void AppDelegate::launch() {
    if (launched_) return;
    // Set before the first step, so a call to launch() from within a step also returns at once.
    launched_ = true;
    LaunchServices& s = services_;
    logBuildLine();
    s.markdown.installPalette();
    s.canvas.installHooks();
    s.frontApp.startWatch();
    s.monitors.startMonitors();
    s.launcherState.applyAppearance();
    // Capturing these local references by reference binds to the services themselves, so the
    // handlers still work after launch() has returned.
    LauncherPanel& panel = s.panel;
    LauncherTools& tools = s.tools;
    s.shortcuts.onKeyDown("toggleCommandBar", [&panel] { panel.toggle(); });
    s.shortcuts.onKeyDown("launcherFallback", [&panel] { panel.toggle(); });
    s.shortcuts.onKeyDown("clipboardHistory", [&panel] { panel.clipboardHistoryKey(); });
    s.shortcuts.onKeyDown("captureArea", [&tools] { tools.captureArea(); });
    s.shortcuts.onKeyDown("captureAreaMarkup", [&tools] { tools.captureAreaMarkup(); });
    tools.loadCaptureTriggers();
    s.launcherKey.check();
    // Timers are queued in a different order from the one they fire in: this one is queued first
    // but is due at 2.0 s, after the panel and the identity move.
    later_.push_back(loop_.postAfter(launcherKeyPromptDelay, [&key = s.launcherKey] { key.promptIfNeeded(); }));
    // A load that something else already started is left alone, so the history is not loaded
    // twice.
    if (s.clipboardHistory.enabled() && !s.clipboardHistory.loadStarted()) s.clipboardHistory.startLoad();
    tools.startSnippets();
    tools.startWindowSwitcher();
    s.sleepWake.observe([&response = s.sleepWakeResponse] { response.handleSleep(); },
                        [&response = s.sleepWakeResponse] { response.handleWake(); });
    // The launcher's window is made once the restored windows are up and drawn; a launcher key before that makes it.
    later_.push_back(loop_.postAfter(panelDelay, [&panel] { panel.makePanel(); }));
    later_.push_back(loop_.postAfter(warmUpDelay, [&tools, &panel] {
        panel.warmUp();
        tools.warmCharacterCatalogue();
        tools.warmWindowSwitcher();
    }));
    tools.startBackgroundCapture();
    s.updater.startUpdates();
    if (s.startInTray) {
        s.windows.restoreWhenAsked();
    } else {
        s.windows.restore();
    }
    later_.push_back(loop_.postAfter(identityMoveDelay, [&move = s.identityMove] { move.run(); }));
}

void AppDelegate::reopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) services_.windows.bringDefaultForward();
}

void AppDelegate::didBecomeActive() {
    // Posted, so the refresh runs on a turn of the loop and not inside the caller; two activations
    // post two refreshes.
    loop_.post([&state = services_.launcherState] { state.refreshAccount(true); });
}

}  // namespace orvan
