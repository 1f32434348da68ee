/*
 * Stands in for all the launch collaborators with one object, so their calls land in a single list
 * and a test can check the order between them as well as within one. Registered callbacks are kept
 * rather than run: the test fires a shortcut or a sleep or wake itself and then looks at what was
 * added. Commands leave the answering flags alone, except that starting the history load also
 * marks it as started.
 */
#pragma once

// A fake of every launch collaborator for tests: each call is recorded by name, in order; queries answer
// from public fields.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"

namespace orvan {

class FakeLaunchServices final : public LaunchCollaborators, public SystemMonitors {
public:
    std::vector<std::string> calls;
    // Answers signedIn(), while the next flag answers accountSignedIn(); the two are independent,
    // so a test that wants to be signed out everywhere clears both.
    bool isSignedIn = true;
    bool isAccountSignedIn = true;
    bool historyEnabled = false;
    bool historyLoadStarted = false;
    bool clipboardSyncEnabled = true;
    std::map<std::string, std::function<void()>> keyDown;
    // Both are empty until observe() has been called, and calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> sleepHandler, wakeHandler;
    // refreshActivity waits on this loop for `activityDelay` when set.
    std::function<Task<void>()> activityWait;

    LaunchServices services() {
        // The fake fills every slot itself, so whichever collaborator the launch code goes
        // through, the call reaches the same `calls` and flags.
        return {*this, *this, *this, *this, *this, *this, *this, *this,
                *this, *this, *this, *this, *this, *this, *this};
    }

    void installPalette() override { calls.push_back("markdown.palette"); }
    void installHooks() override { calls.push_back("canvas.hooks"); }
    void startWatch() override { calls.push_back("frontApp.start"); }
    void startMonitors() override { calls.push_back("monitors.start"); }
    void applyAppearance() override { calls.push_back("state.appearance"); }
    bool signedIn() const override { return isSignedIn; }
    void refreshAccount(bool force) override { calls.push_back(force ? "state.refresh(force)" : "state.refresh"); }
    void makePanel() override { calls.push_back("panel.make"); }
    void warmUp() override { calls.push_back("panel.warm"); }
    void show() override { calls.push_back("panel.show"); }
    void toggle() override { calls.push_back("panel.toggle"); }
    void showClipboardHistory() override { calls.push_back("panel.history"); }
    void clipboardHistoryKey() override { calls.push_back("panel.historyKey"); }
    void onKeyDown(std::string_view name, std::function<void()> action) override {
        calls.push_back("shortcut." + std::string(name));
        // A later registration under the same name replaces the action, while `calls` keeps an
        // entry for each: registering "a" twice leaves two "shortcut.a" entries and one action.
        keyDown[std::string(name)] = std::move(action);
    }
    void check() override { calls.push_back("launcherKey.check"); }
    void promptIfNeeded() override { calls.push_back("launcherKey.prompt"); }
    // The interfaces share one class, so a bare method name such as this does not tell whose it
    // is; the prefix of the recorded string does.
    void run() override { calls.push_back("identityMove.followUp"); }
    void captureArea() override { calls.push_back("tools.captureArea"); }
    void captureAreaMarkup() override { calls.push_back("tools.captureAreaMarkup"); }
    void loadCaptureTriggers() override { calls.push_back("tools.triggers"); }
    void startSnippets() override { calls.push_back("tools.snippets"); }
    void startWindowSwitcher() override { calls.push_back("tools.switcher"); }
    void startBackgroundCapture() override { calls.push_back("tools.backgroundCapture"); }
    void warmCharacterCatalogue() override { calls.push_back("tools.warmCharacters"); }
    void warmWindowSwitcher() override { calls.push_back("tools.warmSwitcher"); }
    bool enabled() const override { return historyEnabled; }
    bool loadStarted() const override { return historyLoadStarted; }
    void startLoad() override {
        // Set at once, so loadStarted() is true from here on. Nothing guards against a second
        // call, which adds another "history.load" that a test can notice.
        historyLoadStarted = true;
        calls.push_back("history.load");
    }
    void startUpdates() override { calls.push_back("updater.start"); }
    void restore() override { calls.push_back("windows.restore"); }
    void restoreWhenAsked() override { calls.push_back("windows.restoreWhenAsked"); }
    void bringDefaultForward() override { calls.push_back("windows.bringForward"); }
    void observe(std::function<void()> onSleep, std::function<void()> onWake) override {
        calls.push_back("sleepWake.observe");
        sleepHandler = std::move(onSleep);
        wakeHandler = std::move(onWake);
    }
    void handleSleep() override { calls.push_back("onSleep"); }
    void handleWake() override { calls.push_back("onWake"); }
    bool accountSignedIn() const override { return isAccountSignedIn; }
    void setGatewaySleeping(bool sleeping) override { calls.push_back(sleeping ? "gateway.sleep" : "gateway.wake"); }
    void setAccountSleeping(bool sleeping) override { calls.push_back(sleeping ? "account.sleep" : "account.wake"); }
    void stopPersonStream() override { calls.push_back("person.stop"); }
    void startPersonStream() override { calls.push_back("person.start"); }
    void connectAccountEvents() override { calls.push_back("events.connect"); }
    void wakeFolderWork() override { calls.push_back("folders.wake"); }
    Task<void> refreshActivity() override {
        calls.push_back("activity.refresh");
        // The two entries bracket the wait: while it is pending only "activity.refresh" is listed,
        // and calls made meanwhile fall between the two. If the wait throws, "activity.refreshed"
        // is never added.
        if (activityWait) co_await activityWait();
        calls.push_back("activity.refreshed");
    }
    bool cloudClipboardEnabled() const override { return clipboardSyncEnabled; }
    void refreshCloudClipboard() override { calls.push_back("cloudClipboard.refresh"); }
    void sendPendingClipboard() override { calls.push_back("cloudClipboard.sendPending"); }
    void prepareGatewayForQuit() override { calls.push_back("gateway.quit"); }

    // Hands over the calls so far and leaves the list empty, so the next check sees only what came
    // after. Flags, shortcut actions and the sleep and wake handlers stay as they are.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

}  // namespace orvan
