#pragma once

// The collaborators the launch sequence, the sleep and wake handlers, the link router, the quit decision and
// the app commands call. Each is a small abstract class with just the operations those callers use; a module
// of the running app serves it. Tests give fakes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch/AppRecords.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "os/monitors/SystemConditions.h"

class QWidget;

namespace orvan {

struct RecordingsPaneServices;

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

// What the app does as the computer goes to sleep and as it wakes.
class SleepWakeResponse {
public:
    virtual ~SleepWakeResponse() = default;
    virtual void handleSleep() = 0;
    virtual void handleWake() = 0;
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
    // At idle after start: does once what the first show and the first typed letter would otherwise do while
    // the person waits.
    virtual void warmUp() = 0;
    virtual void show() = 0;
    virtual void toggle() = 0;
    virtual void showClipboardHistory() = 0;
    // The clipboard history's key was pressed: shows the history, unless the key is one the app in front
    // takes for itself (a terminal's Ctrl+Shift+V), which then gets it.
    virtual void clipboardHistoryKey() = 0;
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
    // Makes the window switcher's panel ahead of its first Alt+Tab.
    virtual void warmWindowSwitcher() = 0;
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
    // A start in the tray: the stored windows wait, unshown, for the first window asked for.
    virtual void restoreWhenAsked() = 0;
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
    // The app quits: the model gateway shuts down for good.
    virtual void prepareGatewayForQuit() = 0;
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

// What the link router, the tray menu and the quit decision reach of the launcher beyond its state and panel:
// its tabs, its message line and its actions.
class Launcher : public LauncherState, public LauncherPanel {
public:
    virtual void showLauncherMessage(const std::string& text) = 0;
    virtual void openTool(std::string_view tool) = 0;
    virtual void openClipboardHistory() = 0;
    virtual void openFilesTab() = 0;
    virtual std::vector<LinkAction> actions() const = 0;
    virtual std::optional<std::string> clipboardText() = 0;
    // Puts the action forward with `selectedText` as the captured selection when given; the user runs it.
    virtual void selectAction(const std::string& id, const std::optional<std::string>& selectedText) = 0;
};

// The launcher's chat as links and scripts reach it.
class LauncherChat {
public:
    virtual ~LauncherChat() = default;
    virtual void openChat(const std::string& sessionId) = 0;
    virtual void newChat() = 0;
    // A mark of the conversation while nothing was sent in it (a new chat changes it); none once a message went.
    virtual std::optional<std::string> unsentChat() const = 0;
    // Keeps the conversation (a share filled it) when the launcher is shown again before it hid, while nothing
    // is sent in it.
    virtual void keepChat() = 0;
    virtual std::string chatDraft() const = 0;
    // The files attached to the chat now.
    virtual std::size_t chatFileCount() const = 0;
    virtual void setChatDraft(const std::string& text) = 0;
    virtual void attachCurrentSelection() = 0;
    virtual void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) = 0;
    virtual void showChatNotice(const std::string& text) = 0;
};

// The recordings controller as each module that reads it sees it, one interface to each.

// What quitting and signing out wait for: the capture that runs and the recordings still uploading.
class RunningRecordings {
public:
    virtual ~RunningRecordings() = default;
    virtual std::optional<std::string> activeRecordingId() const = 0;
    virtual std::vector<RecordingFacts> recordings() const = 0;
    virtual void finishRecording() = 0;
    virtual bool finishedRecordingSettled() const = 0;
};

// The settings window's: sign-out waits for the running recordings, and the Recordings pane.
class SettingsRecordings : public RunningRecordings {
public:
    // The Recordings pane of the settings window over the settings' own links (actions, other panes); none
    // from a fake that has no screens.
    virtual QWidget* makeSettingsPane(const RecordingsPaneServices& links) {
        (void)links;
        return nullptr;
    }
};

// What holds an update back: the capture that runs and the recording being sent, by their titles.
class UpdateRecordings {
public:
    virtual ~UpdateRecordings() = default;
    virtual std::optional<std::string> activeRecordingId() const = 0;
    virtual std::optional<std::string> sendingRecordingId() const = 0;
    virtual std::optional<std::string> recordingTitle(const std::string& id) const = 0;
};

// The recordings a link opens.
class LinkRecordings {
public:
    virtual ~LinkRecordings() = default;
    // The id of the local recording whose server id or own id is `id`, if any.
    virtual std::optional<std::string> localRecording(const std::string& id) const = 0;
    virtual void openRecording(const std::string& id) = 0;
};

// The tray menu's: whether a capture runs, its record entry, and where a change of either is told.
class MenuRecordings {
public:
    virtual ~MenuRecordings() = default;
    virtual std::optional<std::string> activeRecordingId() const = 0;
    // Opens the new-recording dialog, or the recorder page while a recording runs.
    virtual void record(bool recording) = 0;
    // Told after the recordings or the running capture changed.
    virtual const Observable& changes() const = 0;
};

// Folder work: whether folder questions run.
class FolderWork {
public:
    virtual ~FolderWork() = default;
    virtual bool folderWorkRunning() const = 0;
    virtual int localRunning() const = 0;
};

// The settings window as links and commands open it.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    virtual bool isSettingsPane(std::string_view id) const = 0;
    // Shows the window, on `pane` when given.
    virtual void showSettings(const std::optional<std::string>& pane) = 0;
    virtual bool shareIntegrationEnabled() const = 0;
};

// The account as links read it.
class LinkAccount {
public:
    virtual ~LinkAccount() = default;
    virtual bool signedIn() const = 0;
    virtual std::optional<std::string> platformUserId() const = 0;
    virtual std::optional<std::string> accountChangedText() const = 0;
};

// The places of the main windows that links open, and their part in quitting.
class MainWindowPlaces {
public:
    virtual ~MainWindowPlaces() = default;
    virtual void openRecordingsHome() = 0;
    virtual void openCanvas(const std::string& id) = 0;
    virtual void openCanvasHome() = 0;
    // The registry stops following closing windows and saves the roster at once.
    virtual void prepareWindowsForQuit() = 0;
};

// Brings the app to the front, taking focus from other programs.
class AppActivator {
public:
    virtual ~AppActivator() = default;
    virtual void activateApp() = 0;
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
    LauncherKeyCheck& launcherKey;
    ClipboardHistory& clipboardHistory;
    SleepWakeSource& sleepWake;
    SleepWakeResponse& sleepWakeResponse;
    LauncherPanel& panel;
    Updater& updater;
    MainWindows& windows;
    IdentityMoveStep& identityMove;
    bool startInTray = false;  // the login start: no window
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
                            public ClipboardHistory,
                            public Updater,
                            public MainWindows,
                            public SleepWakeSource,
                            public SleepWakeResponse,
                            public AccountConnections {};

// Tasks with nothing left to do, for stand-ins: they do their work when called and return one of these, so
// that no task holds on to a stand-in that may be gone by the time the task runs.
Task<void> finishedTask();
template <class T>
Task<T> valueTask(T value) {
    co_return value;
}

}  // namespace orvan
