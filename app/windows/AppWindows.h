#pragma once

// The main windows of the running app: the window registry with the main window view as each window's
// content (the sign-in gate while nobody is signed in), its sidebar over the library and the chats, and the app
// commands every main window carries.

#include <memory>
#include <unordered_map>
#include <vector>

#include "account/views/AccountViewSource.h"
#include "app/launch/LaunchServices.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/jobs/Job.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/scene/MainNavigation.h"

class QDialog;
class QMenu;
class QWidget;

namespace orvan {

class RunLoop;
class UserDefaults;
class SidebarChats;
class SidebarLibrary;
class SidebarDiscover;
class SidebarRecordings;
class SignInGateLauncher;
struct SidebarServices;
class WindowCanvas;
class WindowChat;
class WindowRegistry;
class WindowScene;

class AppWindows final : public MainWindows, public MainWindowPlaces {
public:
    struct Options {
        AccountViewSource& account;  // what the sign-in gate and the profile button show
        AccountPortalLinks portal;   // the account portal's pages the sign-in gate opens
        SidebarLibrary& library;     // the sidebar's library
        SidebarChats& chats;         // the sidebar's chat operations
        // What the sign-in gate reads of the launcher state: whether it is busy with the account, the payer.
        SignInGateLauncher& launcher;
        // This computer's recordings (the live row, the recording buttons, a recording's chat); none: no capture
        // is ever shown and a recording's "Chat about this" does nothing.
        SidebarRecordings* recordings = nullptr;
        std::function<void(const std::string& link)> offerHandoff;
        std::function<void()> withdrawHandoff;
        std::function<void()> showSettings;         // the app command "Settings…"
        std::function<void()> showAccountSettings;  // the sidebar's profile button: the account pane
        std::function<void()> checkForUpdates;      // the app command "Check for Updates…"
        // Whether a check can start now, and where a change of that is told; none: always.
        std::function<bool()> canCheckForUpdates;
        Observable* updatesChanged = nullptr;
        std::function<void()> quit;               // the app command "Quit Orvan" (through the quit decision)
        std::function<std::string()> buildLine;   // the About panel's version line
        std::function<void(const URL&)> openURL;  // the sign-in gate's portal pages; the browser when absent
        // The sign-in page the desktop could not open, while its sign-in waits, and its changes; and the
        // clipboard, where the gate copies that page's address.
        std::function<std::optional<std::string>()> unopenedSignInPage;
        Observable* signInPageChanges = nullptr;
        std::function<void(const std::string& text)> copyText;
        // The windows' chats: the scene's chat model, the view of a section and the binding of a window's chat to
        // the account. Absent: draft chats and placeholders.
        std::function<std::unique_ptr<WindowChat>()> makeChat;
        // The scene's canvas model from its route text; a RouteCanvas when absent.
        std::function<std::unique_ptr<WindowCanvas>(const std::optional<std::string>& route)> makeCanvas;
        // What names a window's recording page and its canvas (see retitle()); absent: the section's name.
        std::function<std::optional<std::string>(const UUID&)> recordingTitle;
        std::function<std::optional<std::string>(const std::string& canvasID)> canvasTitle;
        std::function<QWidget*(MainNavigation::Section section, WindowScene& scene, QWidget* parent)> section;
        std::function<void(WindowScene& scene)> connectChat;
        // A window's delete dialog for its pending delete; none: a placeholder.
        std::function<QDialog*(const DeleteRequest& request, WindowScene& scene, QWidget* parent)> deleteDialog;
        // The run loop and user defaults of the windows; the main loop and the standard defaults when absent.
        RunLoop* loop = nullptr;
        UserDefaults* defaults = nullptr;
        // The tips catalogue (the Discover row's count of new tips); none: no count.
        SidebarDiscover* discover = nullptr;
        // Follows this machine's jobs grouped by the item they work on, the sidebars' activity badges: calls
        // `update` with each map the job manager publishes until the stream ends or the task is cancelled.
        std::function<Task<void>(std::function<void(const std::unordered_map<ItemRef, std::vector<Job>>&)> update)>
            followJobs;
    };

    explicit AppWindows(Options options);
    ~AppWindows() override;
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    WindowRegistry& registry() { return *registry_; }
    // What the sign-in gate reads of the launcher state.
    SignInGateLauncher& signInLauncher() { return options_.launcher; }
    // Every window takes its title again: what names its recording or canvas changed.
    void retitle();

    // Reopens the saved windows at start.
    void restore() override;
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

private:
    struct Gate;
    // What the windows' sidebars and their row menus work with.
    SidebarServices sidebarServices();
    QWidget* makeContent(WindowScene& scene);
    void installAppCommands(QWidget* window);
    void refreshUpdateCommands();

    Options options_;
    std::unique_ptr<Gate> gate_;
    std::unique_ptr<WindowRegistry> registry_;
    Observable::Subscription updatesWatch_;
};

}  // namespace orvan
