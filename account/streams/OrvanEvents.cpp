/*
 * Follows the account's server-sent events and turns them into listener calls and store reloads.
 * connect() fixes the session's cursor key, address and owner and spawns follow(), which passes
 * what arrives to take(). Events go on to dispatch(), which unpacks the JSON, broadcasts the
 * forwarded kinds and then lets act() reload whatever the event touches; snapshots go to
 * handleSnapshot(). The task handle and the generation number together decide which stream is the
 * current one.
 */
#include "account/streams/OrvanEvents.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "account/session/EventStreamValues.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Cancellation.h"
#include "core/service/EventStreamFollower.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Being on this list only decides what listeners hear; act() looks at the kind separately.
// "job.changed" gets both treatments, while "settings.changed" only causes a reload. Keep the size
// equal to the number of entries: a larger size would leave empty strings at the end, and an empty
// kind would then count as forwarded.
constexpr std::array<std::string_view, 27> kForwardedKinds = {
    "canvas.created",     "canvas.updated",      "node.created",     "node.updated",        "layout.updated",
    "lifecycle.updated",  "turn.accepted",       "answer.delta",     "answer.updated",      "generation.preview",
    "work.progress",      "run.updated",         "artifact.updated", "document.updated",    "attachments.updated",
    "sources.updated",    "publication.updated", "models.updated",   "preferences.updated", "profile.updated",
    "account.suspension", "devices.updated",     "account.deleted",  "session.revoked",     "answer.tool_step",
    "answer.sources",     "job.changed",
};

// The result points into the object, so it is valid only while that object lives unchanged. A JSON
// value that isn't an object simply has no members.
const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* value = member(object, name);
    // A member of another type counts as absent, because get<std::string>() would throw on it.
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The request of one connection attempt: the stream's address under the account's current device token.
Task<HTTPRequest> accountEventsRequest(std::shared_ptr<StreamAccount> account, URL url, StreamOwner owner) {
    // The owner is checked before and after the token is awaited, because another person may sign
    // in meanwhile. Without the second check, a stream opened for one account could go out under
    // the token of another.
    owner.check(*account);
    HTTPRequest request;
    request.method = "GET";
    request.url = url.str();
    request.timeoutSeconds = 60;
    std::optional<std::string> token = co_await account->deviceToken();
    // Having no token ends the attempt as a cancellation and not as a network failure.
    if (!token) throw CancellationError();
    owner.check(*account);
    request.headers.set("Authorization", "Bearer " + *token);
    if (std::optional<CachedSession> session = account->session(); session && session->deviceID) {
        request.headers.set("X-Orvan-Device", *session->deviceID);
    }
    co_return request;
}

}  // namespace

std::span<const std::string_view> OrvanEvents::forwardedKinds() { return kForwardedKinds; }

bool OrvanEvents::isForwarded(std::string_view kind) {
    return std::find(kForwardedKinds.begin(), kForwardedKinds.end(), kind) != kForwardedKinds.end();
}

OrvanEvents::OrvanEvents(std::shared_ptr<StreamAccount> account, Neighbours neighbours, StreamSetup setup)
    : account_(std::move(account)), neighbours_(neighbours), setup_(std::move(setup)), tasks_(setup_.executor) {}

OrvanEvents::~OrvanEvents() { tasks_.close(); }

std::optional<std::string> OrvanEvents::cursorKey() const { return eventCursorKey(account_->session()); }

// Key, address, cursor and owner are all taken from the account here, before the task runs, so the
// stream stays tied to the session it was started for. A second call while a task is held changes
// nothing.
void OrvanEvents::connect() {
    if (task_.valid()) return;
    std::optional<CachedSession> session = account_->session();
    if (!session) return;
    std::string key = perAccountKey(kEventCursorPrefix, *session);
    URL url = account_->backendAddress().appendingPath(path);
    std::optional<std::int64_t> cursor = setup_.savedCursor(key);
    task_ = tasks_.spawn(follow(generation_, cursor, std::move(url), std::move(key), StreamOwner::of(*session)));
}

void OrvanEvents::disconnect() {
    // The handle is emptied at once, without waiting for the cancelled task to finish, so
    // connect() may follow directly, as restart() does.
    ++generation_;
    if (task_.valid()) task_.cancel();
    task_ = {};
}

void OrvanEvents::restart() {
    disconnect();
    connect();
}

void OrvanEvents::addListener(UUID id, Listener listener) {
    // An id has at most one listener. Adding it again replaces the old one and moves it to the end
    // of the calling order.
    removeListener(id);
    listeners_.emplace_back(id, std::move(listener));
}

void OrvanEvents::removeListener(const UUID& id) {
    std::erase_if(listeners_, [&id](const auto& entry) { return entry.first == id; });
}

Task<void> OrvanEvents::follow(std::uint64_t generation, std::optional<std::int64_t> cursor, URL url, std::string key,
                               StreamOwner owner) {
    std::shared_ptr<StreamAccount> account = account_;
    co_await followToEnd(setup_.follower().followInto(
                             cursor,
                             [account, url, owner](std::optional<std::int64_t>, bool) {
                                 // Called for each connection attempt, so a reconnect asks for the
                                 // device token again and doesn't reuse an old one.
                                 return accountEventsRequest(account, url, owner);
                             },
                             [this, key](const StreamEventView& view) {
                                 take(view, key);
                                 return false;
                             }),
                         account, "account events");
    // Only a stream that ended by itself and is still the current one clears the handle, which
    // lets connect() start another. Say stream 0 is cancelled and stream 1 started: when 0
    // finishes late, its number differs from generation_ and the handle of stream 1 stays.
    if (!co_await isCancelled() && generation == generation_) task_ = {};
}

void OrvanEvents::take(const StreamEventView& view, const std::string& key) {
    switch (view.kind) {
        case StreamEvent::Kind::event:
            // Saved before the event is handled, so the resume point also moves past events that
            // dispatch() drops as malformed. An event without an id leaves it where it was.
            if (view.event.id) setup_.saveCursor(key, *view.event.id);
            dispatch(view.event);
            break;
        case StreamEvent::Kind::snapshot: handleSnapshot(view.event.data, key); break;
        case StreamEvent::Kind::reconnecting:
        case StreamEvent::Kind::connected:
        case StreamEvent::Kind::caughtUp: break;
    }
}

// Acts only on a snapshot with "resync" set to true and a whole number in "head".
// {"resync":true,"head":42} saves 42 and sends listeners "resync_required" with cursor 42 and
// empty data; without a usable head the snapshot is ignored, as there would be no place to resume
// from.
void OrvanEvents::handleSnapshot(std::string_view text, const std::string& key) {
    std::optional<nlohmann::json> snapshot = decodeEventPayload(text);
    if (!snapshot) return;
    const nlohmann::json* resync = member(*snapshot, "resync");
    const nlohmann::json* headValue = member(*snapshot, "head");
    if (resync == nullptr || !resync->is_boolean() || !resync->get<bool>() || headValue == nullptr) return;
    std::optional<std::int64_t> head = exactInteger(*headValue);
    if (!head) return;
    setup_.saveCursor(key, *head);
    broadcast(*head, std::string(resyncKind), "{}");
    // Canvases may have changed in the events that were skipped, so the library callback runs as
    // well.
    if (onLibraryChanged_) onLibraryChanged_();
}

void OrvanEvents::dispatch(const ServerEventView& event) {
    std::optional<nlohmann::json> payload = decodeEventPayload(event.data);
    if (!payload) {
        // Malformed, or nested deeper than the reader takes: the whole event goes. Its text may be anything, so
        // only its size is told.
        streamLog().debug("dropped an account event: its %{public}u bytes of data are not a JSON object",
                          static_cast<unsigned>(event.data.size()));
        return;
    }
    // The kind inside the payload wins over the event's own name. With id 7 and a payload of
    // {"kind":"settings.changed","cursor":8}, the kind is "settings.changed" and the cursor 8.
    const std::string kind = stringMember(*payload, "kind").value_or(std::string(event.kind));
    std::int64_t cursor = event.id.value_or(0);
    // A cursor that isn't an exact integer falls back to the event's id, and to 0 if there is
    // none. This value is only passed to listeners; the saved one is set in take().
    if (const nlohmann::json* value = member(*payload, "cursor")) cursor = exactInteger(*value).value_or(cursor);
    nlohmann::json data = nlohmann::json::object();
    auto found = payload->find("data");
    // Listeners and act() can count on an object: data that is missing or of another type becomes
    // {}.
    if (found != payload->end() && found->is_object()) data = std::move(*found);

    if (isForwarded(kind)) broadcast(cursor, kind, writeJson(data));
    act(kind, data);
}

void OrvanEvents::broadcast(std::int64_t cursor, const std::string& kind, const std::string& data) {
    // A listener may add or remove listeners: call the ones there were when the event came.
    const std::vector<std::pair<UUID, Listener>> listeners = listeners_;
    // A listener removed by an earlier one in this round is still called for this event, and one
    // added during it first hears the next.
    for (const auto& [id, listener] : listeners) listener(cursor, kind, data);
}

void OrvanEvents::libraryChanged() {
    if (onLibraryChanged_) onLibraryChanged_();
}

// Kinds without a branch here are ignored, so a new kind from the backend does no harm to the
// stores.
void OrvanEvents::act(const std::string& kind, const nlohmann::json& data) {
    if (kind == "job.changed") {
        const nlohmann::json* job = member(data, "job");
        if (job != nullptr && job->is_object() && stringMember(*job, "kind") == "local_run") {
            std::optional<std::string> device = stringMember(*job, "device_id");
            std::optional<std::string> mine;
            if (std::optional<CachedSession> session = account_->session()) mine = session->deviceID;
            // Device ids may differ in case between the event and the session, so both are lowered
            // first: "Dev-7" and "dev-7" are the same machine.
            if (device) device = text::asciiLowercased(*device);
            if (mine) mine = text::asciiLowercased(*mine);
            if (device == mine) tasks_.spawn(loggingFailure(neighbours_.folderWork.claimNow(), "folder work claim"));
        }
        // Activity is told of every job change, whatever the kind of job and whichever device it
        // belongs to.
        neighbours_.activity.apply(data);
    } else if (kind == "library.item_changed" || kind == "library.item_removed") {
        // The callback is for canvases only, while the library is refreshed for any kind of item.
        // The deleted list is reloaded only while a window shows it.
        if (stringMember(data, "kind") == "canvas") libraryChanged();
        neighbours_.library.refresh();
        if (neighbours_.windows.showsRecentlyDeleted()) {
            tasks_.spawn(loggingFailure(neighbours_.library.reloadDeleted(), "recently deleted reload"));
        }
    } else if (kind == "chat_overlay.changed") {
        neighbours_.library.refresh();
    } else if (kind == "settings.changed") {
        tasks_.spawn(loggingFailure(neighbours_.settings.reloadSettings(), "settings reload"));
    } else if (kind == "actions.changed") {
        std::vector<std::string> places;
        if (const nlohmann::json* value = member(data, "places"); value != nullptr && value->is_array()) {
            // The list is taken whole or not at all, because converting an element that isn't text
            // would throw. One bad entry leaves places empty, which reloadActions() treats as a
            // change that may concern this machine.
            const bool allTexts =
                std::all_of(value->begin(), value->end(), [](const auto& p) { return p.is_string(); });
            if (allTexts) places = value->get<std::vector<std::string>>();
        }
        tasks_.spawn(reloadActions(std::move(places), stringMember(data, "platform") == "macos"));
    } else if (kind == "canvas.created" || kind == "lifecycle.updated") {
        libraryChanged();
    } else if (kind == "session.revoked") {
        // The event alone doesn't end the session: the account is asked to confirm it, with
        // "revoked" as the reason to fall back on.
        tasks_.spawn(account_->verifySession(PlatformTokenBroker::EndReason::revoked));
    }
}

Task<void> OrvanEvents::reloadActions(std::vector<std::string> places, bool forThisPlatform) {
    // Capturing by reference works across the awaits below because places is a by-value parameter
    // and lives in the coroutine frame.
    auto has = [&places](std::string_view place) {
        return std::find(places.begin(), places.end(), place) != places.end();
    };
    // Awaited first, so that the launcher refreshes only after the actions have been reloaded.
    co_await loggingFailure(neighbours_.actions.reloadActions(), "actions reload");
    // An empty list means the places are unknown, so the launcher is refreshed to be sure. With
    // only "meetings" and another platform, the refresh is skipped and just the notice is posted.
    if (places.empty() || has("mac") || forThisPlatform) {
        co_await loggingFailure(neighbours_.launcher.refreshActionLibrary(), "action library refresh");
    }
    if (has("meetings")) neighbours_.notices.post(meetingActionsChanged);
}

}  // namespace orvan
