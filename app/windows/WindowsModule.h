#pragma once

// The main windows of the running app (AppWindows) with their Handoff offers, following the front app for the
// window roster. Each section's view comes from the factory its module registered with the app's WindowSections;
// the chats, the library and the canvas host plug their models and dialogs into the windows when they are made; a
// request to sign in (the account's) brings the sign-in gate forward; the windows' "Quit Orvan" command goes to
// the quit decision, which follows quitAsked().

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/windows/HandoffOffer.h"
#include "base/Observable.h"
#include "base/URL.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/views/SidebarServices.h"

class QDialog;
class QWidget;

namespace orvan {

class AccountModule;
class AppWindows;
class DiscoverModule;
class LauncherModule;
class MainWindowRecordings;
class Pasteboard;
class RecordingsWindows;
class RunLoop;
class SettingsModule;
class UpdatesModule;
class UserDefaults;
class WindowCanvas;
class WindowChat;
class WindowScene;
class WindowSections;

// What the main windows ask of the chats: the sidebar's chat operations, a new window's chat model and binding a
// window's chat to the account (its main layout came into view).
class WindowChats : public SidebarChats {
public:
    virtual std::unique_ptr<WindowChat> makeChat() = 0;
    virtual void connect(WindowScene& scene) = 0;
};

// What the main windows ask of the app links: a link a page opens inside the app (Discover's "Try it"), routed as
// one from outside for whichever account is signed in.
class WindowLinks {
public:
    virtual ~WindowLinks() = default;
    virtual void openAppLink(const std::string& link) = 0;
};

// What the main windows ask of the library: the sidebar's lists and edits and a window's delete dialog.
class WindowLibrary : public SidebarLibrary {
public:
    virtual QDialog* makeDeleteDialog(const DeleteRequest& request, WindowScene& scene, QWidget* parent) = 0;
    // The title of the library's canvas with the id, when it holds one (a window showing it is named so).
    virtual std::optional<std::string> canvasTitle(const std::string& canvasID) const = 0;
};

// What the main windows ask of the canvas host: a new window's canvas model.
class WindowCanvases {
public:
    virtual ~WindowCanvases() = default;
    virtual std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) = 0;
};

class WindowsModule final : public FrontAppWatch {
public:
    struct Options {
        ServiceGaps& gaps;
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;  // the sign-in gate's portal pages
        std::function<void()> watchFrontApp;      // starts following the app in front
        // The desktop clipboard (the sign-in gate's address to open by hand is copied to it).
        Pasteboard& pasteboard;
        // The views of the windows' sections, registered by the modules that show them.
        const WindowSections& sections;
    };

    // The windows show the account's sign-in gate (over the launcher state's account check and payer) and
    // profile, the tips' count, and carry the commands that open the settings and check for updates. The
    // sidebars show this computer's recordings, and a window showing a recording's page is named after it. The
    // recording pages reach the windows through `recordingPages`, plugged in here until the windows close.
    WindowsModule(AccountModule& account, LauncherModule& launcher, DiscoverModule& discover, SettingsModule& settings,
                  UpdatesModule& updates, MainWindowRecordings& recordings, Socket<RecordingsWindows>& recordingPages,
                  Options options);
    ~WindowsModule() override;
    WindowsModule(const WindowsModule&) = delete;
    WindowsModule& operator=(const WindowsModule&) = delete;

    // The main windows (gone once wound down).
    AppWindows& windows() { return *windows_; }
    HandoffOffer& handoff() { return handoff_; }
    // Where the chats plug in; while none is, windows show draft chats and the chat section its placeholder.
    Socket<WindowChats>& chats() { return chats_; }
    Socket<WindowLinks>& links() { return links_; }
    // Where the canvas host plugs in; while none is, windows keep their canvas routes and show its placeholder.
    Socket<WindowCanvases>& canvases() { return canvases_; }
    // Plugs the library in; while none is, the sidebars list nothing and a delete shows its placeholder.
    [[nodiscard]] Plug plugLibrary(WindowLibrary& library);
    // The windows' "Quit Orvan" command.
    const Observable& quitAsked() const { return quitAsked_; }

    void startWatch() override;

    // The roster is stored as it is and the windows close, with their scenes and the chats they hold, while the
    // chats' module still lives.
    void windDown();

private:
    struct Unplugged;
    struct UnpluggedLibrary;
    struct SidebarForward;
    struct LibraryForward;
    struct UnpluggedLinks;
    struct UnpluggedCanvases;
    struct GateLauncher;
    struct RecordingPages;
    struct Parts;

    Options options_;
    std::unique_ptr<GateLauncher> gateLauncher_;
    std::unique_ptr<Unplugged> unplugged_;
    std::unique_ptr<UnpluggedLibrary> unpluggedLibrary_;
    Socket<WindowChats> chats_;
    Socket<WindowLibrary> library_;
    std::unique_ptr<UnpluggedLinks> unpluggedLinks_;
    Socket<WindowLinks> links_;
    std::unique_ptr<UnpluggedCanvases> unpluggedCanvases_;
    Socket<WindowCanvases> canvases_;
    std::unique_ptr<SidebarForward> sidebar_;
    std::unique_ptr<LibraryForward> libraryForward_;
    NoHandoffPublisher publisher_;  // Handoff has no Linux counterpart: offers publish nothing
    HandoffOffer handoff_;
    Observable quitAsked_;
    std::unique_ptr<Parts> parts_;  // what the windows show and the commands they carry
    std::unique_ptr<AppWindows> windows_;
    Observable::Subscription signInAsked_;
    Observable::Subscription retitleOnLibrary_;
    Observable::Subscription retitleOnRecordings_;
    std::unique_ptr<RecordingPages> recordingPages_;
    Plug recordingsPlugged_;
};

}  // namespace orvan
