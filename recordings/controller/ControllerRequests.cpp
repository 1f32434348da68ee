#include "recordings/controller/ControllerRequests.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/Error.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "core/service/PathSegment.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// The headers of a request made directly on the backend.
void authorize(HTTPRequest& request, const std::string& token, const std::optional<std::string>& deviceID) {
    request.headers.set("Authorization", "Bearer " + token);
    if (deviceID) request.headers.set("X-Orvan-Device", *deviceID);
}

// A reply that settles a chat link for good: accepted, or refused in a way that sending again cannot change.
bool settlesLink(int status) {
    return (status >= 200 && status <= 299) || status == 404 || status == 410 || status == 422;
}

}  // namespace

ControllerRequests::ControllerRequests(ServiceAccess access, std::shared_ptr<RecordingStoreAccess> store, Hooks hooks,
                                       Executor& main)
    : access_(std::move(access)), store_(std::move(store)), hooks_(std::move(hooks)), tasks_(main) {}

ControllerRequests::~ControllerRequests() = default;

std::optional<std::string> ControllerRequests::accountKey(const std::optional<AccessGrant>& grant) {
    if (!grant) return std::nullopt;
    return grant->identity.userID + "|" + grant->identity.workspaceID;
}

Task<std::optional<Bytes>> ControllerRequests::authorizedRequest(std::string path,
                                                                 std::map<std::string, std::string> query) const {
    return get(access_, std::move(path), std::move(query));
}

Task<std::optional<Bytes>> ControllerRequests::get(ServiceAccess access, std::string path,
                                                   std::map<std::string, std::string> query) {
    auto token = access.admittedToken();
    if (!token || !access.transport) co_return std::nullopt;
    auto address = access.backend(path);
    if (!address) co_return std::nullopt;
    std::vector<QueryItem> items;
    for (auto& [name, value] : query) items.push_back({name, value});
    HTTPRequest request;
    request.method = "GET";
    request.url = address->withQueryItems(items).str();
    request.timeoutSeconds = kRequestTimeoutSeconds;
    authorize(request, *token, access.deviceID ? access.deviceID() : std::nullopt);
    // A failed transfer counts as no reply.
    auto reply = co_await attemptUnlessCancelled(access.transport->send(std::move(request)));
    if (reply.succeeded() && reply.value->second.status >= 200 && reply.value->second.status <= 299)
        co_return std::move(reply.value->first);
    co_return std::nullopt;
}

std::optional<RecordingManifest> ControllerRequests::keptCopy(const UUID& serverID) const {
    return hooks_.listedByServerID ? hooks_.listedByServerID(serverID) : std::nullopt;
}

Task<bool> ControllerRequests::rename(UUID id, std::string title) {
    // A recording kept here is renamed here first, whichever of its ids was given.
    if (!(hooks_.listed && hooks_.listed(id)))
        if (const std::optional<RecordingManifest> kept = keptCopy(id)) id = kept->id;
    const bool here = hooks_.listed && hooks_.listed(id);
    if (!here && hooks_.serviceTitle && hooks_.serviceTitle(id)) {
        TaskHandle<bool> there = tasks_.spawn(renameOnAccount(lastAccountRename_, id, std::move(title)));
        lastAccountRename_ = there;
        return there.value();
    }
    TaskHandle<std::optional<Renamed>> local = tasks_.spawn(renameHere(lastRename_, id, std::move(title)));
    lastRename_ = local;
    return tasks_.spawn(renameThere(local)).value();
}

Task<std::optional<ControllerRequests::Renamed>> ControllerRequests::renameHere(
    TaskHandle<std::optional<Renamed>> previous, UUID id, std::string title, std::optional<std::string> restoring) {
    if (previous.valid()) {
        try {
            co_await previous.value();
        } catch (...) {
            // Only its end matters here: this rename expects the title it left.
        }
        co_await checkCancelled();
    }
    auto listed = hooks_.listed ? hooks_.listed(id) : std::nullopt;
    if (!listed) co_return std::nullopt;
    // A title put back stands only over the title the service refused: a later rename's stays.
    if (restoring && listed->title != *restoring) co_return std::nullopt;
    std::string previousTitle = listed->title;
    // Refused (empty, too long, control characters, deleted here, changed meanwhile) or no store open.
    Attempt<RecordingManifest> renamed = co_await attemptUnlessCancelled(store_->perform<RecordingManifest>(
        [id, title, previousTitle](RecordingStore& store) { return store.renameTitle(id, title, previousTitle); }));
    if (!renamed.succeeded()) {
        if (hooks_.log) hooks_.log("rename of recording " + id.lowercase() + " refused on this computer");
        if (hooks_.notice && !restoring) hooks_.notice(kRenameFailed);
        co_return std::nullopt;
    }
    if (hooks_.applyManifest) hooks_.applyManifest(*renamed.value);
    co_return Renamed{std::move(*renamed.value), std::move(previousTitle)};
}

Task<bool> ControllerRequests::renameThere(TaskHandle<std::optional<Renamed>> local) {
    std::optional<Renamed> renamed = co_await local.value();
    if (!renamed) co_return false;
    if (!renamed->manifest.serverRecordingID) co_return true;
    if (!access_.admittedToken() || !access_.service) co_return true;
    // The title as the store keeps it (trimmed), so that the service and this computer agree on it and the
    // next rename's expected title matches there too.
    if (std::optional<std::string> why = co_await sendTitle(*renamed->manifest.serverRecordingID,
                                                            renamed->manifest.title, renamed->previousTitle)) {
        if (hooks_.log)
            hooks_.log("rename of recording " + renamed->manifest.serverRecordingID->lowercase() +
                       " refused by the service: " + *why);
        if (hooks_.notice) hooks_.notice(kRenameFailed);
        co_await restoreTitle(std::move(*renamed));
        co_return false;
    }
    if (hooks_.refreshLibrary) co_await hooks_.refreshLibrary();
    co_return true;
}

Task<bool> ControllerRequests::renameOnAccount(TaskHandle<bool> previous, UUID serverID, std::string title) {
    if (previous.valid()) {
        try {
            co_await previous.value();
        } catch (...) {
            // Only its end matters here: this rename expects the title it left.
        }
        co_await checkCancelled();
    }
    const std::string trimmed = text::trimWhitespace(title);
    // What the library lists now, the one before having been read again.
    const std::optional<std::string> listed = hooks_.serviceTitle ? hooks_.serviceTitle(serverID) : std::nullopt;
    std::optional<std::string> why;
    if (trimmed.empty()) {
        why = "an empty title";
    } else if (!listed || !access_.admittedToken() || !access_.service) {
        why = "no access to the account's library";
    } else if (trimmed == *listed) {
        co_return true;
    } else {
        why = co_await sendTitle(serverID, trimmed, *listed);
    }
    if (why) {
        if (hooks_.log) hooks_.log("rename of recording " + serverID.lowercase() + " refused: " + *why);
        if (hooks_.notice) hooks_.notice(kRenameFailed);
    }
    // The page, the list and the window's title show what the service holds now.
    if (hooks_.refreshLibrary) co_await hooks_.refreshLibrary();
    co_return !why;
}

Task<std::optional<std::string>> ControllerRequests::sendTitle(UUID serverID, std::string title,
                                                               std::string expected) {
    auto token = access_.admittedToken();
    if (!token || !access_.service) co_return std::string("no access to the account's library");
    try {  // a catch of its own: only a failure of ours may give the log its words
        co_await access_.service().renameRecording(serverID, std::move(title), std::move(expected), *token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& e) {
        // Its description only: the titles stay out of the log.
        const auto* described = dynamic_cast<const Error*>(&e);
        co_return std::string(described ? described->what() : "no answer it could read");
    }
    co_return std::nullopt;
}

Task<void> ControllerRequests::renamedOnAccount(UUID serverID, std::string title) {
    const std::optional<RecordingManifest> listed = keptCopy(serverID);
    if (listed && listed->title != title) {
        // Over the title it has now only: a rename here since then keeps its own.
        TaskHandle<std::optional<Renamed>> taken =
            tasks_.spawn(renameHere(lastRename_, listed->id, std::move(title), listed->title));
        lastRename_ = taken;
        co_await taken.value();
    }
    if (hooks_.refreshLibrary) co_await hooks_.refreshLibrary();
}

Task<void> ControllerRequests::restoreTitle(Renamed renamed) {
    // The title didn't change on the service: this computer shows what the service holds, so that the page,
    // the list and the sidebar name the recording alike. It takes its turn among the renames.
    if (hooks_.refreshLibrary) co_await hooks_.refreshLibrary();
    std::string title = renamed.previousTitle;
    if (hooks_.serviceTitle)
        if (std::optional<std::string> listed = hooks_.serviceTitle(*renamed.manifest.serverRecordingID))
            title = std::move(*listed);
    if (title == renamed.manifest.title) co_return;
    TaskHandle<std::optional<Renamed>> restore =
        tasks_.spawn(renameHere(lastRename_, renamed.manifest.id, std::move(title), renamed.manifest.title));
    lastRename_ = restore;
    co_await restore.value();
}

void ControllerRequests::linkChat(const RecordingManifest& manifest) {
    if (!manifest.serverRecordingID || linking_.contains(manifest.id)) return;
    RecordingOptionsStore* store = hooks_.options ? hooks_.options() : nullptr;
    if (!store) return;
    auto options = store->options(manifest.id);
    if (!options || !options->linkChat || options->linked) return;
    auto token = access_.admittedToken();
    if (!token || !access_.transport) return;
    // Marked before the task starts, so that a second publication meanwhile sends nothing.
    linking_.insert(manifest.id);
    tasks_.spawn(sendLink(manifest.id, *manifest.serverRecordingID, *token, *options->linkChat, store->url()));
}

Task<void> ControllerRequests::sendLink(UUID recording, UUID serverID, std::string token, std::string session,
                                        std::filesystem::path file) {
    struct Unmark {
        std::set<UUID>& linking;
        UUID id;
        ~Unmark() { linking.erase(id); }
    } unmark{linking_, recording};
    bool settled = false;
    if (auto address = access_.backend(lowerCaseRecordingPath(serverID, "/link"))) {
        HTTPRequest request;
        request.method = "PUT";
        request.url = address->str();
        request.timeoutSeconds = kLinkTimeoutSeconds;
        authorize(request, token, access_.deviceID ? access_.deviceID() : std::nullopt);
        request.headers.set("Content-Type", "application/json");
        request.body = toBytes(nlohmann::json{{"session_id", session}}.dump());
        // Lost in transfer: sent again at a later publication.
        auto reply = co_await attemptUnlessCancelled(access_.transport->send(std::move(request)));
        settled = reply.succeeded() && settlesLink(reply.value->second.status);
    }
    if (!settled) co_return;
    // Written only into the identity's store it was read from, and only while the recording still has options.
    RecordingOptionsStore* store = hooks_.options ? hooks_.options() : nullptr;
    if (!store || store->url() != file) co_return;
    auto it = store->items.find(recording);
    if (it == store->items.end()) co_return;
    it->second.linked = true;
    store->save();
}

}  // namespace orvan
