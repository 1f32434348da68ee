#pragma once

// The collaborators the launch sequence, the sleep and wake handlers and the app commands call. Each is a
// small abstract class with just the operations those callers use; the running app plugs in the real
// component where one is built and otherwise a stand-in that logs that the service is not available yet
// (UnavailableServices). Tests give fakes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/links/AppLinks.h"
#include "app/quit/QuitDecision.h"
#include "base/async/Task.h"
#include "os/monitors/SystemConditions.h"

namespace orvan {

// The markdown renderer's colours.
class MarkdownTheme {
public:
    virtual ~MarkdownTheme() = default;
    // Gives the renderer the app's markdown palette (text, secondary, link, rule, fill, focus ring).
    virtual void installPalette() = 0;
};

// The canvas host.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    virtual void installHooks() = 0;
};

// The front-app tracker of the window roster.
class FrontAppWatch {
public:
    virtual ~FrontAppWatch() = default;
    virtual void startWatch() = 0;
};

// The system monitors (network path, free disk space).
class SystemMonitors {
public:
    virtual ~SystemMonitors() = default;
    virtual void startMonitors() = 0;
};

// The launcher state and its panel.
class LauncherState {
public:
    virtual ~LauncherState() = default;
    virtual void applyAppearance() = 0;
    virtual bool signedIn() const = 0;
    // A forced refresh of the account's access (the app became active).
    virtual void refreshAccount(bool force) = 0;
};

class LauncherPanel {
public:
    virtual ~LauncherPanel() = default;
    // Makes the panel and gives it its floating, all-desktops window behaviour.
    virtual void makePanel() = 0;
    virtual void show() = 0;
    virtual void toggle() = 0;
    virtual void showClipboardHistory() = 0;
};

// The global keyboard shortcuts: runs `action` on each key-down of the shortcut called `name`.
class ShortcutKeys {
public:
    virtual ~ShortcutKeys() = default;
    virtual void onKeyDown(std::string_view name, std::function<void()> action) = 0;
};

// The launcher key: its clash check against the desktop's own shortcuts and the first-run prompt.
class LauncherKeyCheck {
public:
    virtual ~LauncherKeyCheck() = default;
    virtual void check() = 0;
    virtual void promptIfNeeded() = 0;
};

// The follow-up of the move from the former identity (login item, older copies, permissions).
class IdentityMoveStep {
public:
    virtual ~IdentityMoveStep() = default;
    virtual void run() = 0;
};

// The launcher tools that start with the app.
class LauncherTools {
public:
    virtual ~LauncherTools() = default;
    // Key-down handlers of the two screen-area shortcuts.
    virtual void captureArea() = 0;
    virtual void captureAreaMarkup() = 0;
    virtual void loadCaptureTriggers() = 0;
    virtual void startSnippets() = 0;
    virtual void startWindowSwitcher() = 0;
    virtual void startBackgroundCapture() = 0;
    // Preloads the character catalogue unless a warm-up already runs or ran.
    virtual void warmCharacterCatalogue() = 0;
};

// The app as a provider of text services to other programs.
class TextServicesProvider {
public:
    virtual ~TextServicesProvider() = default;
    virtual void install() = 0;
};

// Clipboard history.
class ClipboardHistory {
public:
    virtual ~ClipboardHistory() = default;
    virtual bool enabled() const = 0;
    virtual bool loadStarted() const = 0;
    // Marks the load started and starts it.
    virtual void startLoad() = 0;
};

// The update controller.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void startUpdates() = 0;
};

// The main windows' registry.
class MainWindows {
public:
    virtual ~MainWindows() = default;
    virtual void restore() = 0;
    // Brings the main window of the default place forward, making one when none can be reused.
    virtual void bringDefaultForward() = 0;
};

// What the sleep and wake handlers and the monitors restart: the account's connections and the services
// that follow it.
class AccountConnections {
public:
    virtual ~AccountConnections() = default;
    virtual bool accountSignedIn() const = 0;
    virtual void setGatewaySleeping(bool sleeping) = 0;
    virtual void setAccountSleeping(bool sleeping) = 0;
    virtual void stopPersonStream() = 0;
    virtual void startPersonStream() = 0;
    virtual void connectAccountEvents() = 0;
    virtual void wakeFolderWork() = 0;
    virtual Task<void> refreshActivity() = 0;
    virtual bool cloudClipboardEnabled() const = 0;
    virtual void refreshCloudClipboard() = 0;
    virtual void sendPendingClipboard() = 0;
};

// What holds updates back: a recording captured or being sent, a folder question running.
class UpdateWork {
public:
    virtual ~UpdateWork() = default;
    virtual std::optional<std::string> activeRecordingId() const = 0;
    // The recording whose audio is being sent, when sending runs.
    virtual std::optional<std::string> sendingRecordingId() const = 0;
    // The title of a recording's manifest; none when there is no such manifest.
    virtual std::optional<std::string> recordingTitle(const std::string& id) const = 0;
    virtual bool folderWorkRunning() const = 0;
};

// Every collaborator of the launch sequence. References stay valid for the life of the sequence.
struct LaunchServices {
    MarkdownTheme& markdown;
    CanvasHost& canvas;
    FrontAppWatch& frontApp;
    SystemMonitors& monitors;
    LauncherState& launcherState;
    ShortcutKeys& shortcuts;
    LauncherTools& tools;
    TextServicesProvider& textServices;
    LauncherKeyCheck& launcherKey;
    ClipboardHistory& clipboardHistory;
    SleepWakeSource& sleepWake;
    LauncherPanel& panel;
    Updater& updater;
    MainWindows& windows;
    IdentityMoveStep& identityMove;
};

// Every collaborator interface but the monitors, for the stand-ins and fakes that serve them all.
class LaunchCollaborators : public MarkdownTheme,
                            public CanvasHost,
                            public FrontAppWatch,
                            public LauncherState,
                            public LauncherPanel,
                            public ShortcutKeys,
                            public LauncherKeyCheck,
                            public IdentityMoveStep,
                            public LauncherTools,
                            public TextServicesProvider,
                            public ClipboardHistory,
                            public Updater,
                            public MainWindows,
                            public SleepWakeSource,
                            public AccountConnections {};

// Tasks with nothing left to do, for stand-ins: they do their work when called and return one of these, so
// that no task holds on to a stand-in that may be gone by the time the task runs.
Task<void> finishedTask();
template <class T>
Task<T> valueTask(T value) {
    co_return value;
}

// Stand-ins for the services this build does not have yet: each operation logs one line naming the
// service ("<service>: not available yet") the first time the service is called, and otherwise does
// nothing; queries answer "off" (not signed in, history off).
class UnavailableServices : public LaunchCollaborators, public LinkDestinations, public QuitSources, public UpdateWork {
public:
    void installPalette() override { missing("markdown rendering"); }
    void installHooks() override { missing("canvas"); }
    void startWatch() override { missing("front-app watch"); }
    void startUpdates() override { missing("updates"); }
    void applyAppearance() override { missing("launcher state"); }
    bool signedIn() const override { return false; }
    void refreshAccount(bool) override { missing("launcher state"); }
    void makePanel() override { missing("launcher panel"); }
    void show() override { missing("launcher panel"); }
    void toggle() override { missing("launcher panel"); }
    void showClipboardHistory() override { missing("launcher panel"); }
    void onKeyDown(std::string_view, std::function<void()>) override { missing("global shortcuts"); }
    void check() override { missing("launcher key"); }
    void promptIfNeeded() override { missing("launcher key"); }
    void run() override { missing("identity move follow-up"); }
    void captureArea() override { missing("screen capture"); }
    void captureAreaMarkup() override { missing("screen capture"); }
    void loadCaptureTriggers() override { missing("screen capture"); }
    void startSnippets() override { missing("text snippets"); }
    void startWindowSwitcher() override { missing("window switcher"); }
    void startBackgroundCapture() override { missing("background context capture"); }
    void warmCharacterCatalogue() override { missing("character catalogue"); }
    void install() override { missing("text services"); }
    bool enabled() const override { return false; }
    bool loadStarted() const override { return false; }
    void startLoad() override { missing("clipboard history"); }
    void restore() override { missing("main windows"); }
    void bringDefaultForward() override { missing("main windows"); }
    void observe(std::function<void()>, std::function<void()>) override { missing("sleep and wake notices"); }
    bool accountSignedIn() const override { return false; }
    void setGatewaySleeping(bool) override { missing("model gateway"); }
    void setAccountSleeping(bool) override { missing("account"); }
    void stopPersonStream() override { missing("person stream"); }
    void startPersonStream() override { missing("person stream"); }
    void connectAccountEvents() override { missing("account events"); }
    void wakeFolderWork() override { missing("folder work"); }
    Task<void> refreshActivity() override;
    bool cloudClipboardEnabled() const override { return false; }
    void refreshCloudClipboard() override { missing("cloud clipboard"); }
    void sendPendingClipboard() override { missing("cloud clipboard"); }

    std::optional<std::string> platformUserId() const override { return std::nullopt; }
    std::optional<std::string> accountChangedText() const override { return std::nullopt; }
    void activateApp() override {}
    void showPanel() override { missing("launcher panel"); }
    void showLauncherMessage(const std::string&) override { missing("launcher panel"); }
    void openTool(std::string_view) override { missing("launcher panel"); }
    void openClipboardHistory() override { missing("launcher panel"); }
    void openFilesTab() override { missing("launcher panel"); }
    void openChat(const std::string&) override { missing("launcher chat"); }
    void newChat() override { missing("launcher chat"); }
    void setChatDraft(const std::string&) override { missing("launcher chat"); }
    void attachCurrentSelection() override { missing("launcher chat"); }
    void addChatFiles(std::vector<std::filesystem::path>, std::function<void()>) override { missing("launcher chat"); }
    bool shareIntegrationEnabled() const override { return true; }
    std::vector<Action> actions() const override { return {}; }
    std::optional<std::string> clipboardText() override { return std::nullopt; }
    void selectAction(const std::string&, const std::optional<std::string>&) override { missing("launcher panel"); }
    bool isSettingsPane(std::string_view) const override { return false; }
    void showSettings(const std::optional<std::string>&) override { missing("settings window"); }
    std::optional<std::string> localRecording(const std::string&) const override { return std::nullopt; }
    void openRecording(const std::string&) override { missing("main windows"); }
    void openRecordingsHome() override { missing("main windows"); }
    void openCanvas(const std::string&) override { missing("main windows"); }
    void openCanvasHome() override { missing("main windows"); }

    std::optional<std::string> activeRecordingId() const override { return std::nullopt; }
    std::vector<RecordingFacts> recordings() const override { return {}; }
    bool folderWorkRunning() const override { return false; }
    int localRunning() const override { return 0; }
    void finishRecording() override { missing("recordings"); }
    std::optional<std::string> sendingRecordingId() const override { return std::nullopt; }
    std::optional<std::string> recordingTitle(const std::string&) const override { return std::nullopt; }
    bool finishedRecordingSettled() const override { return true; }
    void prepareWindowsForQuit() override { missing("main windows"); }
    void prepareGatewayForQuit() override { missing("model gateway"); }
    void cancelChatTurns() override { missing("chat turns"); }
    // Names a missing service in the log, once.
    void missing(std::string_view service);

    // The services named so far, in the order they were first called.
    const std::vector<std::string>& named() const { return named_; }

private:
    std::vector<std::string> named_;
};

}  // namespace orvan
