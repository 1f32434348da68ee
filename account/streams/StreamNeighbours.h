#pragma once

// The stores and services that the account's event streams reload when their events arrive, each as the
// small interface the streams call. Everything here is called on the main thread; the asynchronous calls never
// fail visibly (a failure stays with the store that had it).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/async/Task.h"

namespace orvan {

// The app-wide library of chats, canvases and recordings.
class LibraryEvents {
public:
    virtual ~LibraryEvents() = default;
    // Starts a reload of the library (a newer one replaces a running one); returns at once.
    virtual void refresh() = 0;
    // Reloads the Recently deleted list.
    virtual Task<void> reloadDeleted() = 0;
};

// The open main windows.
class OpenWindows {
public:
    virtual ~OpenWindows() = default;
    // Whether one of the open main windows shows Recently deleted.
    virtual bool showsRecentlyDeleted() const = 0;
};

// The account settings.
class SettingsEvents {
public:
    virtual ~SettingsEvents() = default;
    virtual Task<void> reloadSettings() = 0;
};

// The account's quick actions.
class AccountActionsEvents {
public:
    virtual ~AccountActionsEvents() = default;
    virtual Task<void> reloadActions() = 0;
};

// The launcher's state: its shared action library and its model list.
class LauncherEvents {
public:
    virtual ~LauncherEvents() = default;
    // Fetches the shared action library again (forced) and merges it into the launcher's actions.
    virtual Task<void> refreshActionLibrary() = 0;
    virtual Task<void> loadModels() = 0;
};

// Folder work on this machine.
class FolderWorkEvents {
public:
    virtual ~FolderWorkEvents() = default;
    // Has folder work try to claim work from the service now.
    virtual Task<void> claimNow() = 0;
};

// The activity list of server jobs.
class ActivityEvents {
public:
    virtual ~ActivityEvents() = default;
    // Updates the rows from the data object of a "job.changed" event.
    virtual void apply(const nlohmann::json& event) = 0;
};

// The app's in-process notices.
class NoticePoster {
public:
    virtual ~NoticePoster() = default;
    // Posts the notice `name` with no object.
    virtual void post(std::string_view name) = 0;
};

// The account's recent chat sessions.
class ChatSessionEvents {
public:
    virtual ~ChatSessionEvents() = default;
    // Forgets the session's cached preview, starts a reload of the list and publishes the id as changed.
    virtual void sessionChanged(std::optional<std::string> sessionID) = 0;
    // Reloads the list (a failure is ignored by the caller).
    virtual Task<void> reload() = 0;
    // Publishes a change; an absent id stands for the whole list.
    virtual void publishChange(std::optional<std::string> sessionID) = 0;
};

// The cloud clipboard's listing of the account's items.
class CloudClipboardEvents {
public:
    virtual ~CloudClipboardEvents() = default;
    // Lists the items again when the cloud clipboard is on.
    virtual void refresh() = 0;
    virtual void removeItem(std::string itemID) = 0;
    // Removes the listed items of `deviceID`, or all listed items when none is given.
    virtual void clearItems(std::optional<std::string> deviceID) = 0;
};

// The model picker's entries.
class ModelPickerEvents {
public:
    virtual ~ModelPickerEvents() = default;
    // Reloads the entries even when the last load is recent.
    virtual Task<void> forceLoad() = 0;
};

}  // namespace orvan
