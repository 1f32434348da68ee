#pragma once

// The recordings controller's own requests to the recordings service that belong to no other collaborator:
// the GET of one recording on the account backend (authorizedRequest), renaming a recording here and on the
// service, and linking a recording to the chat chosen when it started. Every call first needs a valid grant
// and a token (ServiceAccess::admittedToken).
//
// Main loop only. The tasks it starts live in its own scope and end with it; the operations that return a
// task hand out a wait for work running in that scope.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/controller/RecordingOptions.h"
#include "recordings/controller/ServiceAccess.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

class ControllerRequests {
public:
    static constexpr double kRequestTimeoutSeconds = 15;
    static constexpr double kLinkTimeoutSeconds = 60;
    static constexpr const char* kRenameFailed = "The title didn't change. Try again.";

    // What the controller lends: each is asked at the moment it is needed.
    struct Hooks {
        // The manifest of that id in the published recordings, if listed.
        std::function<std::optional<RecordingManifest>(const UUID&)> listed;
        // The manifest in the published recordings whose service id is that, if listed.
        std::function<std::optional<RecordingManifest>(const UUID&)> listedByServerID;
        // The one way an updated manifest enters the published recordings.
        std::function<void(const RecordingManifest&)> applyManifest;
        // Reloads the first page of the server library (no query, not more); unset while there is no library.
        std::function<Task<void>()> refreshLibrary;
        // The open identity's options store; null before one is open.
        std::function<RecordingOptionsStore*()> options;
        // Sets the recording screens' notice and clears its settings page, in one step.
        std::function<void(std::string)> notice;
        // The title the server library lists for that server recording, if it lists it.
        std::function<std::optional<std::string>(const UUID&)> serviceTitle;
        // One notice line of the log (never a title or a secret); unset: nothing is written.
        std::function<void(std::string_view)> log;
    };

    // `store`: the capture engine, through whose storage queue the store's title change runs.
    ControllerRequests(ServiceAccess access, std::shared_ptr<RecordingStoreAccess> store, Hooks hooks, Executor& main);
    ~ControllerRequests();
    ControllerRequests(const ControllerRequests&) = delete;
    ControllerRequests& operator=(const ControllerRequests&) = delete;

    // The grant's user id, "|" and workspace id; none without a grant.
    static std::optional<std::string> accountKey(const std::optional<AccessGrant>& grant);

    // GET of the backend base address + `path` (which carries "api/v1/") with one query item per entry,
    // 15 s, under the token and device id: the body of a 2xx reply; none otherwise, or without a valid grant
    // or token, or when no address can be formed. Never fails.
    Task<std::optional<Bytes>> authorizedRequest(std::string path, std::map<std::string, std::string> query) const;

    // Renames the listed recording `id` in the store (the title trimmed there) and then on the service when it
    // is there. A refusal of either sets the notice kRenameFailed and answers false; when the service refused,
    // the local title goes back to the one the service holds (as the library lists it after a refresh, else
    // the title before), unless a later rename changed it meanwhile. Renames reach the store one after the
    // other, in call order, each expecting the title the one before left.
    // A recording kept only on the account (one the server library lists, not this computer) is renamed there
    // alone, as the library's rename does it: the title trimmed, expecting the title the library lists; a
    // refusal sets the notice kRenameFailed and answers false. Either way the library is read again.
    Task<bool> rename(UUID id, std::string title);

    // The recording `serverID` was renamed on the account elsewhere (the sidebar's rename): the copy this
    // computer keeps takes the title, unless a rename here changed it meanwhile, and the library is read again.
    Task<void> renamedOnAccount(UUID serverID, std::string title);

    // Links the recording to its chosen chat once it exists on the service: at most one request at a time
    // per recording, marked in memory while it runs; "linked" is written only after a reply that settles it
    // (2xx, 404, 410, 422). Any other outcome leaves it unlinked, to be sent at a later publication.
    void linkChat(const RecordingManifest& manifest);
    bool linking(const UUID& recording) const { return linking_.contains(recording); }

private:
    struct Renamed {
        RecordingManifest manifest;
        std::string previousTitle;
    };

    std::optional<RecordingManifest> keptCopy(const UUID& serverID) const;
    static Task<std::optional<Bytes>> get(ServiceAccess access, std::string path,
                                          std::map<std::string, std::string> query);
    // `restoring`: the title is put back over this refused one (and only over it), without a notice.
    Task<std::optional<Renamed>> renameHere(TaskHandle<std::optional<Renamed>> previous, UUID id, std::string title,
                                            std::optional<std::string> restoring = std::nullopt);
    Task<bool> renameThere(TaskHandle<std::optional<Renamed>> local);
    Task<bool> renameOnAccount(TaskHandle<bool> previous, UUID serverID, std::string title);
    // Sends the title change to the service: none when it took it, else why not (for the log).
    Task<std::optional<std::string>> sendTitle(UUID serverID, std::string title, std::string expected);
    // Puts the title the service holds back here after it refused `renamed`.
    Task<void> restoreTitle(Renamed renamed);
    Task<void> sendLink(UUID recording, UUID serverID, std::string token, std::string session,
                        std::filesystem::path file);

    ServiceAccess access_;
    std::shared_ptr<RecordingStoreAccess> store_;
    Hooks hooks_;
    std::set<UUID> linking_;
    TaskHandle<std::optional<Renamed>> lastRename_;
    TaskHandle<bool> lastAccountRename_;  // of a recording only on the account
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
