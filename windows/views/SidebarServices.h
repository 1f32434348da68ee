#pragma once

// What the sidebar's views use of the subsystems that hold the lists they show: the account library, the
// window's chat model and the recordings of this machine. The running app plugs in those subsystems' own
// models; tests give fakes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "core/jobs/Job.h"
#include "launcher/foundation/UpdateBadge.h"
#include "ui/qt/Hook.h"
#include "windows/roster/WindowFrame.h"
#include "windows/roster/WindowPlace.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

class RunLoop;
class WindowScene;

// The library list as the sidebar shows it: the pinned items apart, the others in titled sections.
struct LibrarySection {
    std::string title;
    std::vector<LibraryItem> items;
    bool operator==(const LibrarySection&) const = default;
};
struct LibrarySections {
    std::vector<LibraryItem> pinned;
    std::vector<LibrarySection> sections;
    bool operator==(const LibrarySections&) const = default;
};

// The account's library of chats, canvases and recordings. The operations that talk to the service record
// their problems in the library and throw nothing.
class SidebarLibrary {
public:
    virtual ~SidebarLibrary();
    // The items for the search text and the filter, pinned ones apart, the rest grouped by the filter.
    virtual LibrarySections sections(std::string_view search, const LibraryFilter& filter) const = 0;
    // How many items of the filter's kinds are in the status (the search, flags and activity not applied).
    virtual int count(LibraryFilter::Status status, const LibraryFilter& filter) const = 0;
    virtual Task<void> reload() = 0;
    virtual Task<void> reloadArchivedChats() = 0;
    virtual Task<void> setPinned(LibraryItem item, bool pinned) = 0;
    virtual Task<void> archive(LibraryItem item, bool archived) = 0;
    virtual Task<void> rename(LibraryItem item, std::string title) = 0;
    // The new canvas's id; none when the copy failed.
    virtual Task<std::optional<std::string>> duplicateCanvas(LibraryItem item) = 0;
    // Told after each change of the list.
    virtual const Observable& changes() const = 0;
};

// The window's chat model and the account's chat list, as the sidebar drives them.
class SidebarChats {
public:
    virtual ~SidebarChats();
    // A new, empty chat in the scene's chat model.
    virtual void newChat(WindowScene& scene) = 0;
    // Shows the chat in the scene's chat model: the loaded session when the chat list holds one with the id,
    // else by id.
    virtual void openChat(WindowScene& scene, const std::string& id) = 0;
    // The chat view opens the chat's sharing once it has loaded.
    virtual void shareWhenLoaded(WindowScene& scene) = 0;
    // Reloads the chat list; failures are the list's own.
    virtual Task<void> reloadSessions() = 0;
};

// The recordings of this machine.
class SidebarRecordings {
public:
    virtual ~SidebarRecordings();
    // The local id of the recording whose service id is `serverID`, when one was made here.
    virtual std::optional<UUID> localRecording(const UUID& serverID) const = 0;
    // The service id of the recording made here under `localID`, when it has one.
    virtual std::optional<UUID> serverRecording(const UUID& localID) const = 0;
    // A chat session about the recording, or none (the recordings controller tells the user why).
    virtual Task<std::optional<std::string>> chatAbout(UUID serverID) = 0;

    // The capture that runs now: its title, whether it records (not paused) and its elapsed seconds.
    struct Capture {
        std::string title;
        bool recording = true;
        double elapsedSeconds = 0;
        bool operator==(const Capture&) const = default;
    };
    virtual std::optional<Capture> activeCapture() const = 0;
    // Told after each change of the recordings or the capture but its clock.
    virtual const Observable& changes() const = 0;
    // Told as the capture's clock moves on to its next whole second while nothing changes() tells of changed:
    // only what shows the clock has anything to read again.
    virtual const Observable& clockTicks() const = 0;
};

// The app's own update as the update controller and its quiet driver hold it.
class SidebarUpdates {
public:
    virtual ~SidebarUpdates();
    virtual UpdateBadge badge() const = 0;
    // Whether this copy of the app can update itself at all.
    virtual bool canUpdate() const = 0;
    // The running work that holds an update back, when there is some.
    virtual std::optional<std::string> busyReason() const = 0;
    // Stores the badge in the quiet driver, which publishes it.
    virtual void setBadge(const UpdateBadge& badge) = 0;
    virtual void perform(UpdateBadge::Action action) = 0;
    virtual const Observable& changes() const = 0;
};

// The tips catalogue.
class SidebarDiscover {
public:
    virtual ~SidebarDiscover();
    // The catalogue's new tips not yet shown or used.
    virtual int newCount() const = 0;
    virtual const Observable& changes() const = 0;
};

struct SidebarServices {
    ui::HookSet hooks;  // before the hooks
    SidebarLibrary* library = nullptr;
    SidebarChats* chats = nullptr;
    SidebarRecordings* recordings = nullptr;
    // The main run loop: the service calls run as tasks on it that no view waits for.
    RunLoop* loop = nullptr;
    // Brings forward the window that shows the item, or opens one for it (near the point when given).
    ui::Hook<void(const WindowItem&, const WindowPlace&, std::optional<ScreenPoint>)> openOwnWindow{hooks,
                                                                                                    "openOwnWindow"};
    // Replaces the clipboard with the text.
    ui::Hook<void(const std::string&)> copyText{hooks, "copyText"};
    // Asks the person for a new title of the item and returns at once (no nested event loop); the answer
    // comes later on the main thread, none when cancelled.
    ui::Hook<void(const LibraryItem&, std::function<void(std::optional<std::string>)> answer)> askTitle{hooks,
                                                                                                        "askTitle"};
    // The key text of the "new window" command ("cmd+shift+N"), when it has one.
    ui::Hook<std::optional<std::string>()> newWindowKey{hooks, "newWindowKey"};

    SidebarUpdates* updates = nullptr;
    SidebarDiscover* discover = nullptr;
    // The sections the windows show: the bottom group has a row for each placed there.
    const WindowSectionList* sections = &windowsOwnSections();
    // Shows the settings window; on the account pane (ending the editing of an action first).
    ui::Hook<void()> showSettings{hooks, "showSettings"};
    ui::Hook<void()> showAccountSettings{hooks, "showAccountSettings"};
    // The key text of an in-window command by its name ("search", "settings", "newChat", "newCanvas").
    ui::Hook<std::optional<std::string>(std::string_view command)> keyText{hooks, "keyText"};
    // The signed-in account's display name and e-mail address.
    ui::Hook<std::pair<std::optional<std::string>, std::optional<std::string>>()> accountIdentity{hooks,
                                                                                                  "accountIdentity"};
    // Follows the jobs of this machine grouped by the item they work on: calls `update` with each map the job
    // manager publishes, until the stream ends or the task is cancelled.
    ui::Hook<Task<void>(std::function<void(const std::unordered_map<ItemRef, std::vector<Job>>&)> update)> followJobs{
        hooks, "followJobs"};
};

}  // namespace orvan
