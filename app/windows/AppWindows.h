#pragma once

// The main windows of the running app: the window registry with the main window view as each window's
// content (the sign-in gate while nobody is signed in), its sidebar over the library and the chats, and the app
// commands every main window carries.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/views/AccountViewSource.h"
#include "app/launch/LaunchServices.h"
#include "base/Observable.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "core/jobs/Job.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/scene/MainNavigation.h"

class QDialog;
class QMenu;
class QObject;
class QWidget;

namespace orvan {

class HandoffOffer;
class RunLoop;
class UserDefaults;
class SidebarChats;
class SidebarLibrary;
class SidebarDiscover;
class SidebarRecordings;
class SignInGateLauncher;
class SignInGateModel;
struct SidebarServices;
class WindowCanvas;
class WindowChat;
class WindowRegistry;
class WindowScene;
class WindowSections;

// What a main window shows beyond its sidebar's lists and its sections' views: the scene's chat and canvas models,
// what names the recording page or canvas it shows, its delete dialog, the binding of its chat to the account, and
// the jobs of this machine that its sidebar badges rows with.
class MainWindowContent {
public:
    virtual ~MainWindowContent() = default;
    virtual std::unique_ptr<WindowChat> makeChat() = 0;
    // The scene's canvas model from its route text.
    virtual std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) = 0;
    // The names of a window's recording page and of its canvas (see retitle()); none: the section's name.
    virtual std::optional<std::string> recordingTitle(const UUID& id) const = 0;
    virtual std::optional<std::string> canvasTitle(const std::string& canvasID) const = 0;
    // Binds the scene's chat model to the account (each time the main layout comes into view).
    virtual void connectChat(WindowScene& scene) = 0;
    // The window's delete dialog for its pending delete; none: a placeholder.
    virtual QDialog* deleteDialog(const DeleteRequest& request, WindowScene& scene, QWidget* parent) = 0;
    // Follows this machine's jobs grouped by the item they work on, the sidebars' activity badges: calls `update`
    // with each map the job manager publishes until the stream ends or the task is cancelled.
    virtual Task<void> followJobs(std::function<void(const std::unordered_map<ItemRef, std::vector<Job>>&)> update) = 0;
};

// The app commands every main window carries, and the sidebar's profile button.
class MainWindowCommands {
public:
    virtual ~MainWindowCommands() = default;
    // "Settings…" shows the window on the pane it shows; the profile button on the account pane.
    virtual void showSettings(const std::optional<std::string>& pane) = 0;
    // "Check for Updates…": whether the app has it at all (not without an update feed), whether a check can
    // start now, and where a change of that is told.
    virtual bool offersUpdateCheck() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    virtual const Observable& updateChanges() const = 0;
    // "Quit Orvan", through the quit decision.
    virtual void quit() = 0;
    // The About panel's version line.
    virtual std::string buildLine() const = 0;
    // "Record", as the tray menu's: in the default place's window, the recorder while a capture runs, else the
    // new-recording sheet.
    virtual void record() = 0;
};

// What the sign-in gate reaches beyond the account: the person's browser for the portal's pages, the sign-in page
// the desktop could not open while its sign-in waits (and its changes), and the clipboard, where the gate copies
// that page's address.
class SignInGateDesktop {
public:
    virtual ~SignInGateDesktop() = default;
    virtual void openURL(const URL& url) = 0;
    virtual std::optional<std::string> unopenedSignInPage() const = 0;
    virtual const Observable& signInPageChanges() const = 0;
    virtual void copyText(const std::string& text) = 0;
    // The recordings' word on a recording that waits for the sign-in, and its changes.
    virtual std::optional<std::string> recordingNote() const = 0;
    virtual const Observable& recordingNoteChanges() const = 0;
};

class AppWindows final : public MainWindows, public MainWindowPlaces {
public:
    struct Options {
        AccountViewSource& account;  // what the sign-in gate and the profile button show
        AccountPortalLinks portal;   // the account portal's pages the sign-in gate opens
        // What the sign-in gate reads of the launcher state: whether it is busy with the account, the payer.
        SignInGateLauncher& launcher;
        SignInGateDesktop& desktop;
        SidebarLibrary& library;  // the sidebar's library
        SidebarChats& chats;      // the sidebar's chat operations
        // This computer's recordings (the live row, the recording buttons, a recording's chat).
        SidebarRecordings& recordings;
        SidebarDiscover& discover;  // the tips catalogue (the Discover row's count of new tips)
        // The windows' sections, each registered with the factory of its views by the module that shows it.
        const WindowSections& sections;
        MainWindowContent& content;
        MainWindowCommands& commands;
        HandoffOffer& handoff;  // the link a window offers to the person's other devices
        // The run loop and user defaults of the windows.
        RunLoop& loop;
        UserDefaults& defaults;
    };

    explicit AppWindows(Options options);
    ~AppWindows() override;
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    WindowRegistry& registry() { return *registry_; }
    // What the sign-in gate reads of the launcher state.
    SignInGateLauncher& signInLauncher() { return options_.launcher; }
    // The sign-in gate's model, which every signed-out window shows.
    SignInGateModel& signInGate();
    // Every window takes its title again: what names its recording or canvas changed.
    void retitle();

    // Reopens the saved windows at start.
    void restore() override;
    void restoreWhenAsked() override;
    // Brings the default place's window forward, making one when none can be reused ("Open Orvan").
    void bringDefaultForward() override;
    // The default place's window shows a new chat ("New chat").
    void newChat();
    // The default place's window shows its chat section, with no overlay, in front.
    void showChat();
    // The default place's window shows the activity section ("Activity").
    void showActivity();
    // A new window with a new chat ("New Window").
    void newWindow();
    // The app quits: the roster is saved as it is, and closing windows no longer changes it.
    void quit();

    // Fills the menu with the sidebar row menu's entries for the item in the scene's window (the recordings
    // home list's rows of recordings on the account offer the same menu).
    void fillRowMenu(const LibraryItem& item, WindowScene& scene, QMenu& menu);
    // The scene's window shows the chat session, as the sidebar's "Chat about this" does.
    void showChatSession(WindowScene& scene, const std::string& sessionID);

    void openRecordingsHome() override;
    void openCanvas(const std::string& id) override;
    void openCanvasHome() override;
    void prepareWindowsForQuit() override { quit(); }

    // Another of the app's windows (the settings window) carries the app commands too, with their keys, for as
    // long as these windows exist; there "Record" is one of them (a main window binds its own).
    void carryAppCommands(QWidget& window);

private:
    struct Gate;
    // What the windows' sidebars and their row menus work with.
    SidebarServices sidebarServices();
    QWidget* makeContent(WindowScene& scene);
    // The commands in `window`, each owned by `owner`.
    void installAppCommands(QWidget* window, QObject* owner);
    void refreshUpdateCommands();

    Options options_;
    std::unique_ptr<Gate> gate_;
    std::unique_ptr<WindowRegistry> registry_;
    Observable::Subscription updatesWatch_;
    std::unique_ptr<QObject> commandsOwner_;  // the commands in windows that are not main windows
};

}  // namespace orvan
