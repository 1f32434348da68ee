/*
 * Holds one account's library in memory and answers queries by merging the chats, the service's
 * canvases and recordings, and recordings known elsewhere that the list lacks. Loads read page by
 * page and compare a generation number after waiting, so a reply that arrives after clear is
 * dropped. Edits send their request first and update the lists from the outcome, then reload or
 * ask for a refresh where needed; failures that concern the user become the problem text. refresh
 * gathers a burst of calls into one reload, and changed tells the observers that a query may now
 * answer differently.
 */
#include "windows/library/LibraryModel.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/PathSegment.h"
#include "launcher/foundation/SidebarRecordingFallback.h"
#include "windows/library/LibraryRules.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;
using Status = LibraryFilter::Status;

constexpr const char* kChangeFailed = "This couldn't be changed. Check your connection and try again.";
constexpr const char* kRenameFailed = "This couldn't be renamed. Check your connection and try again.";
constexpr const char* kDuplicateFailed = "This canvas couldn't be duplicated. Check your connection and try again.";
constexpr const char* kDeleteFailed = "This couldn't be deleted. Check your connection and try again.";
constexpr const char* kRestoreExpired = "This can't be restored any more: its 30 days are over.";
constexpr const char* kRestoreFailed = "This couldn't be restored. Check your connection and try again.";
constexpr const char* kEmptyFailed = "Not everything could be deleted. Check your connection and try again.";

// The most pages of deleted chats emptying reads before it purges them.
constexpr int kMaxChatPages = 20;

// Call this on the body of a request that already succeeded. A body that is no JSON is then
// reported as an invalid response, which callers catch like any other request failure.
nlohmann::json parseReply(const Bytes& body) {
    std::optional<nlohmann::json> json = tryParseJson(body);
    if (!json) throw OrvanAPIError::invalidResponse(200);
    return std::move(*json);
}

// Decodes the reply with `decode`, a reply that does not decode being the service's invalid response.
template <class F>
auto decodeReply(const Bytes& body, F decode) {
    const nlohmann::json json = parseReply(body);
    try {
        // Only decoding errors are translated; another exception from the decoder passes through
        // unchanged.
        return decode(json);
    } catch (const JsonError&) {
        throw OrvanAPIError::invalidResponse(200);
    }
}

// A chat that names no feature counts as one of the chat window's. Only a different name excludes
// it.
bool isChatOfTheChatWindow(const ChatSessionInfo& chat) { return !chat.feature || *chat.feature == "chat"; }

std::string kindSegment(Kind kind) { return std::string(toString(kind)); }

std::string lowercased(std::string_view text) { return text::lowercased(text, ""); }

}  // namespace

// The task group is built from the loop inside options_, so options_ has to be initialised first.
// Members are initialised in the order the class declares them, not in the order written here.
LibraryModel::LibraryModel(Options options) : options_(std::move(options)), tasks_(*options_.loop) {
    // The chats and this computer's recordings are read at every query: their changes are the library's.
    following_.push_back(options_.chats->changes().observe([this] { changed(); }));
    following_.push_back(options_.recordings->changes().observe([this] { changed(); }));
}

LibraryModel::~LibraryModel() = default;

// Observers are told even when the text is the same or is being cleared.
void LibraryModel::setProblem(std::optional<std::string> problem) {
    problem_ = std::move(problem);
    changed();
}

TimePoint LibraryModel::now() const { return options_.clock->wallNow(); }

std::optional<std::string> LibraryModel::deviceID() const {
    return options_.deviceID ? options_.deviceID() : std::nullopt;
}

// Collects plain pointers that do not own their scenes. Use them at once and do not keep them
// across a co_await, during which a window may close.
std::vector<WindowScene*> LibraryModel::scenes() const {
    std::vector<WindowScene*> out;
    if (!options_.openScenes) return out;
    for (const auto& scene : options_.openScenes()) {
        if (scene) out.push_back(scene.get());
    }
    return out;
}

// Decides whether the archived and deleted lists are worth reading: one window with that filter is
// enough.
bool LibraryModel::anyWindowFilters(Status status) const {
    for (WindowScene* scene : scenes()) {
        if (scene->sidebar().filter().status == status) return true;
    }
    return false;
}

// True if one window either stands in the recently deleted section or has the sidebar filter set
// to it.
bool LibraryModel::showsRecentlyDeleted() const {
    for (WindowScene* scene : scenes()) {
        if (scene->navigation().section() == MainNavigation::Section::recentlyDeleted ||
            scene->sidebar().filter().status == Status::recentlyDeleted)
            return true;
    }
    return false;
}

// --- loading ---

void LibraryModel::refresh() {
    // A call while the last one still waits moves its reload back rather than cancelling it: a cancelled wait
    // ends by unwinding, which reads the program's unwind tables, and the account's first changes at start
    // call this several times within a moment. A reload already under way is cancelled and made again.
    ++refreshesAsked_;
    // The due time is shared with the waiting task, which reads it again after each sleep. Moving
    // it is therefore all a further call has to do.
    refreshDue_ = options_.clock->continuousNow() + refreshDelay;
    if (refreshTask_ && refreshWaiting_) return;
    if (refreshTask_) refreshTask_->cancel();
    // Set before the task is spawned, so that a call arriving before the task first runs already
    // finds it waiting.
    refreshWaiting_ = true;
    refreshTask_ = tasks_.spawn(refreshAfterDelay());
}

// Sleeps until the due time stops moving, then reloads unless another reload has already answered.
// With a delay of 250 ms and calls at 0 and 100 ms, the first sleep ends at 250, finds 100 ms
// left, sleeps again and goes on at 350.
Task<void> LibraryModel::refreshAfterDelay() {
    try {  // a catch of its own: a cancelled wait ends the refresh quietly
        for (Duration left = refreshDelay; left > Duration::zero();
             left = refreshDue_ - options_.clock->continuousNow())
            co_await sleepFor(*options_.clock, left, ClockKind::continuous);
    } catch (const CancellationError&) {
        // refreshWaiting_ is left as it is, because it may already describe the task that replaced
        // this one. After clear the task handle is empty, so the next refresh starts anew whatever
        // the flag says.
        co_return;
    }
    // From here on a new refresh cancels this task and starts another, since moving the due time
    // would no longer have an effect.
    refreshWaiting_ = false;
    // A cancellation may have come without the sleep reporting it; this stops the reload before
    // its first request.
    if (co_await isCancelled()) co_return;
    // A reload begun since the last call read what changed (at start the sidebar's, as it first shows, comes
    // right after the sign-in's call).
    if (refreshesAnswered_ == refreshesAsked_) co_return;
    co_await reload();
}

// Forgets the account's lists and makes loads under way worthless: they hold the old generation
// and drop their results when they see the new one.
void LibraryModel::clear() {
    if (refreshTask_) {
        refreshTask_->cancel();
        refreshTask_.reset();
    }
    ++generation_;
    items_.clear();
    deleted_.clear();
    archivedChats_.clear();
    overlays_.clear();
    // Without resetting these two, a first load for the next account that stopped early would be
    // refused as a step back from a whole list.
    itemsLoaded_ = false;
    overlaysLoaded_ = false;
    changed();
}

// Reads the list and then the overlays, storing each as soon as it arrives so that items show
// without waiting for the pins. Signed out, or without a way to tell, it sends nothing and leaves
// the lists alone.
Task<void> LibraryModel::reload() {
    if (!options_.signedIn || !options_.signedIn()) co_return;
    // Both numbers are copied before the first wait. A refresh asked while the pages are being
    // read raises the counter past this copy and so still gets a reload of its own.
    const std::uint64_t generation = generation_;
    const std::uint64_t asked = refreshesAsked_;
    std::optional<Fetched> fetched = co_await fetchPage(false);
    if (generation != generation_) co_return;
    // A load that stopped early replaces only a list that was never loaded whole.
    if (fetched && (fetched->complete || !itemsLoaded_)) {
        items_ = std::move(fetched->items);
        // Once set, the flag survives partial loads; clear resets it.
        itemsLoaded_ = itemsLoaded_ || fetched->complete;
        changed();
    }
    std::optional<FetchedOverlays> overlays = co_await fetchOverlays();
    if (generation != generation_) co_return;
    if (overlays && (overlays->complete || !overlaysLoaded_)) {
        overlays_ = std::move(overlays->overlays);
        overlaysLoaded_ = overlaysLoaded_ || overlays->complete;
        changed();
    }
    // Both lists must have been read whole before the waiting refresh may be skipped. The maximum
    // keeps a slower reload that began earlier from lowering the number a later one has stored.
    if (fetched && fetched->complete && overlays && overlays->complete)
        refreshesAnswered_ = std::max(refreshesAnswered_, asked);
    if (anyWindowFilters(Status::archived)) {
        co_await reloadArchivedChats();
        // The account may have been cleared during the archived read, and the deleted items should
        // then not be read on its behalf.
        if (generation != generation_) co_return;
    }
    if (anyWindowFilters(Status::recentlyDeleted)) co_await reloadDeleted();
}

// Follows the cursors for canvases and recordings, deleted or not. The result is empty when the
// first page fails, incomplete when a later one does, and complete at the last page or at the page
// limit.
Task<std::optional<LibraryModel::Fetched>> LibraryModel::fetchPage(bool deleted) {
    Fetched out;
    // Remembers that a page was read even if it held no items, so that an empty first page
    // followed by a failure still counts as a partial load.
    bool any = false;
    std::optional<std::string> cursor;
    for (int sent = 0; sent < maxPages; ++sent) {
        AuthorizedRequest request{.method = "GET", .path = "api/v1/library"};
        request.query = {{"kinds", "canvas,recording"},
                         {"deleted", deleted ? "true" : "false"},
                         {"limit", std::to_string(pageLimit)}};
        // The presence of a cursor decides, not its text: an empty cursor is sent like any other.
        if (cursor) request.query.push_back({"cursor", *cursor});
        std::optional<LibraryPage<LibraryEntry>> page;
        try {  // a catch of its own: the read and its decoding fail as one, a cancellation as a failed page
            const Bytes body = co_await options_.request(std::move(request));
            page = decodeReply(body, decodeLibraryPage);
        } catch (const CancellationError&) {
            // cancelled with its refresh: handled as a failed request
        } catch (const std::exception&) {}
        if (!page) {
            if (any || !out.items.empty()) co_return out;
            co_return std::nullopt;
        }
        any = true;
        for (const LibraryEntry& entry : page->items) {
            // An entry that gives no item is skipped and does not spoil the rest of its page.
            if (std::optional<LibraryItem> item = libraryItem(entry)) out.items.push_back(std::move(*item));
        }
        if (!page->nextCursor) {
            out.complete = true;
            co_return out;
        }
        cursor = page->nextCursor;
    }
    out.complete = true;  // the page limit: as much as is ever read
    co_return out;
}

// Reads the chats' overlays into a map by chat. If a page fails, the overlays read so far are
// returned as incomplete, or nothing if there are none yet.
Task<std::optional<LibraryModel::FetchedOverlays>> LibraryModel::fetchOverlays() {
    FetchedOverlays out;
    std::optional<std::string> cursor;
    for (int sent = 0; sent < maxPages; ++sent) {
        AuthorizedRequest request{.method = "GET", .path = "api/v1/chats/overlays"};
        request.query = {{"limit", std::to_string(pageLimit)}};
        if (cursor) request.query.push_back({"cursor", *cursor});
        std::optional<LibraryPage<LibraryOverlay>> page;
        try {
            const Bytes body = co_await options_.request(std::move(request));
            page = decodeReply(body, decodeOverlayPage);
        } catch (const std::exception&) {}
        if (!page) {
            if (!out.overlays.empty()) co_return out;
            co_return std::nullopt;
        }
        for (LibraryOverlay& overlay : page->items) {
            // The id is copied first because the overlay that holds it is moved from in the next
            // call. A chat met again on a later page takes that page's values.
            const std::string id = overlay.sessionID;
            out.overlays.insert_or_assign(id, std::move(overlay));
        }
        if (!page->nextCursor) break;
        cursor = page->nextCursor;
    }
    // Reached after the last page and also at the page limit, which both count as a whole load.
    out.complete = true;
    co_return out;
}

// Reads a single page of archived chats and replaces the list in one step. Without a platform, or
// if the read fails, the previous list stays.
Task<void> LibraryModel::reloadArchivedChats() {
    std::optional<PlatformChat> platform = options_.chats->platform();
    if (!platform) co_return;
    const std::uint64_t generation = generation_;
    std::optional<Page<ChatSessionInfo>> page;
    try {
        page = co_await platform->sessions(std::nullopt, true, false, std::nullopt, chatPageLimit);
    } catch (const std::exception&) {
        co_return;
    }
    // The list belongs to the account that asked; after a clear this reply must not fill it again.
    if (generation != generation_) co_return;
    archivedChats_.clear();
    for (ChatSessionInfo& chat : page->items) {
        if (isChatOfTheChatWindow(chat)) archivedChats_.push_back(std::move(chat));
    }
    changed();
}

// --- queries ---

std::vector<LibraryItem> LibraryModel::allItems(const LibraryFilter& filter) const {
    // The order of joining decides which duplicate survives below: current chats, archived chats,
    // the service's list, then the filled-in recordings.
    std::vector<ChatSessionInfo> chats = options_.chats->sessions();
    if (filter.status == Status::archived) chats.insert(chats.end(), archivedChats_.begin(), archivedChats_.end());
    std::vector<LibraryItem> out;
    out.reserve(chats.size() + items_.size());
    for (const ChatSessionInfo& chat : chats) {
        // Pins of chats live in the overlays and not in the session, so a chat without an overlay
        // shows as unpinned.
        const auto overlay = overlays_.find(chat.id);
        out.push_back(libraryItem(chat, overlay != overlays_.end() && overlay->second.pinned));
    }
    out.insert(out.end(), items_.begin(), items_.end());
    std::vector<LibraryItem> fallback = fallbackRecordingItems();
    out.insert(out.end(), std::make_move_iterator(fallback.begin()), std::make_move_iterator(fallback.end()));
    std::set<std::string> seen;
    // Inserting a key already seen reports false, and that item is dropped. With a1 both current
    // and archived and k0 in the list, the result is a1, k0.
    std::erase_if(out, [&](const LibraryItem& item) { return !seen.insert(item.key()).second; });
    return out;
}

std::vector<LibraryItem> LibraryModel::fallbackRecordingItems() const {
    // Starts from the account's recordings as the recordings model knows them and keeps those in
    // neither the list nor the deleted items. An unknown or empty set gives nothing.
    std::optional<std::vector<ServerRecordingFacts>> library = options_.recordings->serverLibrary();
    if (!library || library->empty()) return {};
    std::set<std::string> listed;
    std::set<std::string> deleted;
    for (const LibraryItem& item : items_) {
        if (item.kind == Kind::recording) listed.insert(item.id);
    }
    // Deleted ids have to be held out as well, or a recording just deleted would come back through
    // this path.
    for (const LibraryItem& item : deleted_) deleted.insert(item.id);
    std::vector<LibraryItem> out;
    for (const ServerRecordingFacts& recording : SidebarRecordingFallback::missing(
             *library, [](const ServerRecordingFacts& r) { return r.id.lowercase(); }, listed, deleted)) {
        out.push_back(fallbackRecordingItem(recording.id, recording.title, recording.created));
    }
    return out;
}

LibrarySections LibraryModel::sections(std::string_view search, const LibraryFilter& filter) const {
    return librarySections(allItems(filter), search, filter, {.now = now(), .locale = options_.locale});
}

int LibraryModel::count(Status status, const LibraryFilter& filter) const {
    // Counts the deleted list as it was last loaded; the filter's kinds play no part here.
    if (status == Status::recentlyDeleted) return static_cast<int>(deleted_.size());
    return libraryCount(allItems(filter), status, filter);
}

// Finds the listed recording whatever the case of its id, or makes an item for it with the given
// title, the lower-case id and the current time as last activity. The title passed in is not used
// when the list has an entry.
LibraryItem LibraryModel::recordingItem(const UUID& recording, const std::string& title) const {
    const std::string id = recording.lowercase();
    for (const LibraryItem& item : items_) {
        if (item.kind == Kind::recording && lowercased(item.id) == id) return item;
    }
    LibraryItem item;
    item.kind = Kind::recording;
    item.id = id;
    item.title = title;
    item.lastActivity = now();
    return item;
}

// Finds this computer's copy by the id it has on the account. Items of another kind, ids that are
// no UUID and copies without an account id give nothing.
std::optional<LocalRecording> LibraryModel::localManifest(const LibraryItem& item) const {
    if (item.kind != Kind::recording) return std::nullopt;
    const std::optional<UUID> id = UUID::parse(item.id);
    if (!id) return std::nullopt;
    for (const LocalRecording& recording : options_.recordings->recordings()) {
        if (recording.serverID == *id) return recording;
    }
    return std::nullopt;
}

// The active id is the local one, whereas the item carries the account's. The comparison therefore
// has to go through the local copy.
bool LibraryModel::isRecordingNow(const LibraryItem& item) const {
    const std::optional<UUID> active = options_.recordings->activeID();
    if (!active) return false;
    const std::optional<LocalRecording> local = localManifest(item);
    return local && local->id == *active;
}

// --- edits ---

Task<void> LibraryModel::reloadChatsQuietly() {
    // Runs after an edit that the service has already accepted, so a failed reload must not make
    // that edit look failed.
    try {
        co_await options_.chats->reload();
    } catch (const std::exception&) {}
}

// Canvases and recordings go through patch, while a chat is changed on the platform and its lists
// are read again. A failed request leaves the lists as they were and sets the problem.
Task<void> LibraryModel::archive(LibraryItem item, bool archived) {
    if (item.kind != Kind::chat) {
        try {
            co_await patch(item, {{"archived", archived}});
        } catch (const std::exception&) {
            setProblem(kChangeFailed);
        }
        co_return;
    }
    std::optional<PlatformChat> platform = options_.chats->platform();
    // Signed out of the platform there is nothing to change, so this ends without a problem.
    if (!platform) co_return;
    // An unarchive has a key of its own: the archive's replay must never answer it.
    const std::string key = std::string(archived ? "orvan:chat:archive:" : "orvan:chat:unarchive:") + item.id + ":" +
                            std::to_string(item.revision);
    try {
        // Chat c1 at revision 3 is archived under \"orvan:chat:archive:c1:3\". Trying again at the
        // same revision repeats that key, and a newer revision makes a new one.
        co_await platform->update(item.id, item.revision, std::nullopt, archived, std::nullopt, key);
    } catch (const std::exception&) {
        setProblem(kChangeFailed);
        co_return;
    }
    co_await reloadChatsQuietly();
    if (anyWindowFilters(Status::archived)) co_await reloadArchivedChats();
}

// Sends the title where the kind keeps it, with a guard against overwriting someone else's change:
// a revision for chats, an If-Match header for canvases and the previous title for recordings.
// item.title must therefore still be the old title.
Task<void> LibraryModel::rename(LibraryItem item, std::string title) {
    try {
        switch (item.kind) {
            case Kind::chat: {
                std::optional<PlatformChat> platform = options_.chats->platform();
                // Leaves the whole method, so no refresh is asked for a rename that was never
                // sent.
                if (!platform) co_return;
                const std::string key = "orvan:chat:rename:" + item.id + ":" + std::to_string(item.revision);
                co_await platform->update(item.id, item.revision, title, std::nullopt, std::nullopt, key);
                co_await reloadChatsQuietly();
                break;
            }
            case Kind::canvas:
                co_await options_.request({.method = "PATCH",
                                           .path = "api/v1/canvases/" + pathSegment(item.id),
                                           .body = nlohmann::json{{"title", title}},
                                           .headers = {{"If-Match", "\"" + std::to_string(item.revision) + "\""}}});
                break;
            case Kind::recording:
                co_await options_.request({.method = "PUT",
                                           .path = recordingPath(item.id, "/title"),
                                           .body = nlohmann::json{{"title", title}, {"expected_title", item.title}}});
                // The recording's page, the recordings' home and the window's title name it anew too.
                if (options_.recordings != nullptr)
                    if (const std::optional<UUID> id = UUID::parse(item.id))
                        options_.recordings->renamedOnAccount(*id, title);
                break;
        }
    } catch (const std::exception&) {
        setProblem(kRenameFailed);
        // Returning here keeps the refresh below for renames that went through.
        co_return;
    }
    refresh();
}

// Returns the new canvas's id, or nothing for another kind or a failure.
Task<std::optional<std::string>> LibraryModel::duplicateCanvas(LibraryItem item) {
    if (item.kind != Kind::canvas) co_return std::nullopt;
    // The random part makes each call a request of its own, so duplicating a canvas twice can give
    // two copies. A key made from the revision would be the same both times.
    const std::string key = "orvan:canvas:duplicate:" + item.id + ":" + UUID::random().uppercase();
    std::string id;
    try {
        const Bytes body = co_await options_.request(
            {.method = "POST", .path = "api/v1/canvases/" + pathSegment(item.id) + "/forks", .idempotencyKey = key});
        // Decoding stays inside the try block: a reply without the new id must end as a failure
        // and not as an empty id.
        id = decodeReply(body, decodeForkReply);
    } catch (const std::exception&) {
        setProblem(kDuplicateFailed);
        co_return std::nullopt;
    }
    refresh();
    co_return id;
}

// Canvases and recordings carry the pin in their own entry. A chat's pin is kept in an overlay
// with a separate revision, so item.revision must not be sent for it.
Task<void> LibraryModel::setPinned(LibraryItem item, bool pinned) {
    try {
        if (item.kind != Kind::chat) {
            co_await patch(item, {{"pinned", pinned}});
            co_return;
        }
        const auto known = overlays_.find(item.id);
        // The number is copied before the wait, because the map may change while the request is
        // under way and the iterator must not be used after it. A chat without an overlay starts
        // from 0.
        const std::int64_t revision = known == overlays_.end() ? 0 : known->second.revision;
        const Bytes body =
            co_await options_.request({.method = "PUT",
                                       .path = "api/v1/chats/" + pathSegment(item.id) + "/overlay",
                                       .body = nlohmann::json{{"expected_revision", revision}, {"pinned", pinned}}});
        LibraryOverlay overlay =
            decodeReply(body, [](const nlohmann::json& j) { return jsonDecode<LibraryOverlay>(j); });
        // Storing the reply gives the next change its revision: after a reply with revision 5, the
        // next pin or unpin sends 5 as expected.
        overlays_.insert_or_assign(item.id, std::move(overlay));
        changed();
    } catch (const std::exception&) {
        setProblem(kChangeFailed);
    }
}

// Changes fields of a canvas or recording at the revision the item was read with. Request and
// decoding failures are thrown to archive and setPinned, which turn them into the problem text.
Task<void> LibraryModel::patch(LibraryItem item, nlohmann::json fields) {
    fields["expected_revision"] = item.revision;
    const Bytes body =
        co_await options_.request({.method = "PATCH",
                                   .path = "api/v1/library/" + kindSegment(item.kind) + "/" + pathSegment(item.id),
                                   .body = std::move(fields)});
    const LibraryEntry entry = decodeReply(body, [](const nlohmann::json& j) { return jsonDecode<LibraryEntry>(j); });
    if (std::optional<LibraryItem> updated = libraryItem(entry)) {
        const std::string key = updated->key();
        // The search comes after the wait and goes by key, since a reload may have replaced or
        // reordered the list in the meantime.
        const auto it =
            std::find_if(items_.begin(), items_.end(), [&](const LibraryItem& i) { return i.key() == key; });
        if (it != items_.end()) {
            *it = std::move(*updated);
            changed();
            co_return;
        }
    }
    // Reached when the entry gives no item or the list does not hold it: there is no place to put
    // the change, so everything is read again.
    co_await reload();
}

// --- deletion ---

void LibraryModel::removeKey(std::vector<LibraryItem>& list, const std::string& key) {
    // Observers are told only if an item was actually removed.
    if (std::erase_if(list, [&](const LibraryItem& i) { return i.key() == key; }) > 0) changed();
}

// Deletes on the service first and touches the list, the open windows and the chats only after
// success. Returns false if the item stays; a cancellation is passed on to the caller.
Task<bool> LibraryModel::remove(LibraryItem item) {
    // Set exactly while a removalStarted still awaits its removalEnded, which tells the catch
    // blocks whether there is something to let go.
    std::optional<UUID> removing;  // the recording whose rows are held back while it is deleted
    try {                          // several awaits that fail as one, with the held-back rows let go on every failure
        switch (item.kind) {
            case Kind::chat:
                co_await options_.request({.method = "DELETE", .path = "api/v1/chats/" + pathSegment(item.id)});
                break;
            case Kind::canvas:
                co_await options_.request({.method = "DELETE", .path = "api/v1/canvases/" + pathSegment(item.id)});
                break;
            case Kind::recording: {
                // The id may be stored in either case, so both sides are compared in lower case.
                const std::string id = lowercased(item.id);
                std::optional<LocalRecording> local;
                for (const LocalRecording& recording : options_.recordings->recordings()) {
                    if (recording.serverID && recording.serverID->lowercase() == id) {
                        local = recording;
                        break;
                    }
                }
                // The recording's rows go at once; they come back only when the delete fails.
                removing = UUID::parse(item.id);
                if (removing) options_.recordings->removalStarted(*removing);
                bool deleted = true;
                // A recording with a copy here is deleted through the recordings model, which
                // reports the outcome as a bool. Others are deleted by a plain request, which
                // reports failure by throwing.
                if (local) {
                    deleted = co_await options_.recordings->deleteFromAccount(*local);
                } else {
                    co_await options_.request(
                        {.method = "DELETE", .path = recordingPath(item.id)});
                }
                // The exchange empties removing before the call is made, so a catch block cannot
                // end the same removal a second time.
                if (removing) options_.recordings->removalEnded(*std::exchange(removing, std::nullopt), deleted);
                if (!deleted) co_return false;
                break;
            }
        }
    } catch (const CancellationError&) {
        // The held-back rows return, but no problem is set: a cancelled deletion is no failure to
        // report.
        if (removing) options_.recordings->removalEnded(*removing, false);
        throw;
    } catch (const std::exception&) {
        if (removing) options_.recordings->removalEnded(*removing, false);
        setProblem(kDeleteFailed);
        co_return false;
    }
    if (item.kind == Kind::chat) {
        // Leaves the deleted chat before the session list is read again.
        options_.chats->leaveChat(item.id);
        co_await reloadChatsQuietly();
    }
    removeKey(items_, item.key());
    leaveDeletedItem(item);
    refresh();
    co_return true;
}

// Moves windows that still show the deleted item to a page that exists. Windows showing something
// else are left where they are.
void LibraryModel::leaveDeletedItem(const LibraryItem& item) {
    for (WindowScene* scene : scenes()) {
        MainNavigation& navigation = scene->navigation();
        if (item.kind == Kind::canvas) {
            WindowCanvas& canvas = scene->canvas();
            // A canvas open in a reader is passed over here, even when its window is in the canvas
            // section.
            if (navigation.section() != MainNavigation::Section::canvas || canvas.reader()) continue;
            if (canvas.canvasID() != item.id) continue;
            navigation.setOverlay(std::nullopt);
            if (std::shared_ptr<WindowScene> owner = navigation.scene())
                owner->canvas().showCanvas({{"view", "home"}, {"tab", "library"}});
        } else if (item.kind == Kind::recording) {
            const MainNavigation::Page& page = navigation.page();
            if (navigation.section() != MainNavigation::Section::recordings ||
                page.kind != MainNavigation::Page::Kind::recording)
                continue;
            const std::optional<LocalRecording> local = localManifest(item);
            // The page may name the recording by its local id or by its account id, so both are
            // tried. The second also works when no local copy is found.
            if ((local && local->id == page.recording) || page.recording.lowercase() == lowercased(item.id))
                navigation.setPage(MainNavigation::Page::home());
        }
    }
}

void LibraryModel::cleanUpLocally(const LibraryItem& item) {
    if (item.kind != Kind::recording) return;
    // This is a copy of the entry, so its account id can still be read after the recording is
    // deleted on the next lines.
    const std::optional<LocalRecording> local = localManifest(item);
    if (!local) return;
    options_.recordings->deleteRecording(local->id);  // a refusal (being captured or imported) keeps the copy
    // Takes back the mark that reloadDeleted set while the recording was among the deleted items.
    if (local->serverID) options_.recordings->markDeletedOnServer(*local->serverID, false);
}

// Deletes one item for good and returns whether that worked. Chats go to the platform and the
// other kinds to the library service; the row leaves the deleted list only after success.
Task<bool> LibraryModel::purge(LibraryItem item) {
    if (item.kind == Kind::chat) {
        std::optional<PlatformChat> platform = options_.chats->platform();
        if (!platform) co_return false;
        try {
            // The key depends on the id alone, so a repeated purge of the same chat is sent as the
            // same request.
            co_await platform->deleteSession(item.id, true, "orvan:chat:purge:" + item.id);
        } catch (const std::exception&) {
            setProblem(kDeleteFailed);
            co_return false;
        }
        removeKey(deleted_, item.key());
        co_return true;
    }
    try {
        co_await options_.request({.method = "DELETE",
                                   .path = "api/v1/library/" + kindSegment(item.kind) + "/" + pathSegment(item.id),
                                   .query = {{"now", "true"}},
                                   .idempotencyKey = UUID::random().lowercase()});
    } catch (const std::exception&) {
        setProblem(kDeleteFailed);
        co_return false;
    }
    // Follows the service's success, because a failed purge must leave this computer's copy in
    // place.
    cleanUpLocally(item);
    removeKey(deleted_, item.key());
    co_return true;
}

Task<bool> LibraryModel::restore(LibraryItem item) {
    // The error is taken by reference, which keeps its real type for the cast. Two codes mean that
    // the time to restore is over; anything else gets the general message.
    const auto failed = [this](const std::exception& error) {
        const auto* api = dynamic_cast<const OrvanAPIError*>(&error);
        const bool expired = api && (api->code() == "restore_expired" || api->code() == "RETENTION_EXPIRED");
        setProblem(expired ? kRestoreExpired : kRestoreFailed);
    };
    if (item.kind == Kind::chat) {
        std::optional<PlatformChat> platform = options_.chats->platform();
        if (!platform) co_return false;
        // The deletion time is part of the key, so a chat deleted again after a restore gets a new
        // one. Fractions are cut off: 60.9 seconds after the epoch gives
        // \"orvan:chat:restore:c1:60\", and an unknown time gives 0.
        const std::int64_t seconds =
            item.deletedAt
                ? std::chrono::duration_cast<std::chrono::seconds>(item.deletedAt->time_since_epoch()).count()
                : 0;
        try {
            co_await platform->restore(item.id, "orvan:chat:restore:" + item.id + ":" + std::to_string(seconds));
        } catch (const std::exception& error) {
            failed(error);
            co_return false;
        }
        co_await reloadChatsQuietly();
        // The row goes before the reload, so it disappears at once and not only after all pages
        // have been read.
        removeKey(deleted_, item.key());
        co_await reload();
        co_return true;
    }
    try {
        co_await options_.request(
            {.method = "POST",
             .path = "api/v1/library/" + kindSegment(item.kind) + "/" + pathSegment(item.id) + "/restore",
             .body = nlohmann::json{{"expected_revision", item.revision}},
             .idempotencyKey = UUID::random().lowercase()});
    } catch (const std::exception& error) {
        failed(error);
        co_return false;
    }
    if (item.kind == Kind::recording) {
        // The local copy was marked as deleted on the server while it was in the list; the restore
        // clears that.
        if (std::optional<UUID> id = UUID::parse(item.id)) options_.recordings->markDeletedOnServer(*id, false);
    }
    removeKey(deleted_, item.key());
    co_await reload();
    co_return true;
}

// Builds the deleted list from two reads, canvases and recordings from the library and chats from
// the platform, and puts it in place in one step at the end. loadingDeleted_ is true in between
// and has to be reset on both ways out.
Task<void> LibraryModel::reloadDeleted() {
    const std::uint64_t generation = generation_;
    loadingDeleted_ = true;
    changed();
    std::vector<LibraryItem> list;
    std::optional<Fetched> fetched = co_await fetchPage(true);
    // A load that broke off is taken only if nothing is shown yet, for then a part is better than
    // an empty list.
    if (fetched && (fetched->complete || deleted_.empty())) {
        list = std::move(fetched->items);
    } else {
        // Keep the canvases and recordings shown before.
        for (const LibraryItem& item : deleted_) {
            // Chats are left out because the platform read below adds them afresh; keeping them
            // would list them twice.
            if (item.kind != Kind::chat) list.push_back(item);
        }
    }
    if (std::optional<PlatformChat> platform = options_.chats->platform()) {
        try {
            Page<ChatSessionInfo> page =
                co_await platform->sessions(std::nullopt, std::nullopt, true, std::nullopt, chatPageLimit);
            for (const ChatSessionInfo& chat : page.items) {
                if (isChatOfTheChatWindow(chat)) list.push_back(libraryItem(chat, false));
            }
        } catch (const std::exception&) {}
    }
    // The result of a cleared account is dropped, but the loading flag must still go back or the
    // list would seem to load for ever.
    if (generation != generation_) {
        loadingDeleted_ = false;
        changed();
        co_return;
    }
    std::stable_sort(list.begin(), list.end(), [](const LibraryItem& a, const LibraryItem& b) {
        // Newest deletion first. An item without a time is given the earliest possible one and
        // ends up last, and equal times keep the order in which they were read.
        return a.deletedAt.value_or(TimePoint::min()) > b.deletedAt.value_or(TimePoint::min());
    });
    deleted_ = std::move(list);
    for (const LibraryItem& item : deleted_) {
        if (item.kind != Kind::recording) continue;
        const std::optional<UUID> id = UUID::parse(item.id);
        // Only recordings with a copy on this computer need the mark; restore and cleanUpLocally
        // take it back.
        if (id && localManifest(item)) options_.recordings->markDeletedOnServer(*id, true);
    }
    loadingDeleted_ = false;
    changed();
}

// Empties the library service first, then purges the chats one by one, then removes local copies.
// If the first request fails, neither chats nor copies are touched.
Task<void> LibraryModel::emptyRecentlyDeleted() {
    const bool emptied =
        (co_await attemptUnlessCancelled(options_.request({.method = "DELETE",
                                                           .path = "api/v1/library",
                                                           .query = {{"deleted", "true"}, {"now", "true"}},
                                                           .idempotencyKey = UUID::random().lowercase()})))
            .succeeded();
    if (!emptied) setProblem(kEmptyFailed);
    if (emptied) {
        if (std::optional<PlatformChat> platform = options_.chats->platform()) {
            // Every deleted chat, not only those of the first page the list shows.
            std::vector<std::string> chats;
            // Keeps chats of the shown list from being added again when the pages below return
            // them.
            std::set<std::string> seen;
            for (const LibraryItem& item : deleted_) {
                if (item.kind == Kind::chat && seen.insert(item.id).second) chats.push_back(item.id);
            }
            std::optional<std::string> cursor;
            // The ids are gathered before the first purge, so deleting does not shift the pages
            // still to be read. With the 50 chats a page that the tests see, 20 pages cover 1000.
            for (int page = 0; page < kMaxChatPages; ++page) {
                Page<ChatSessionInfo> read;
                try {
                    read = co_await platform->sessions(std::nullopt, std::nullopt, true, cursor, chatPageLimit);
                } catch (const std::exception&) {
                    // The chats found so far are still purged when a later page cannot be read.
                    break;
                }
                for (const ChatSessionInfo& chat : read.items) {
                    if (isChatOfTheChatWindow(chat) && seen.insert(chat.id).second) chats.push_back(chat.id);
                }
                // An empty page ends the reading even if it names another cursor.
                if (!read.nextCursor || read.items.empty()) break;
                cursor = read.nextCursor;
            }
            // One chat that cannot be purged does not stop the ones after it.
            for (const std::string& id : chats) {
                // the chat stays and shows again after the reload
                co_await failureDropped(platform->deleteSession(id, true, "orvan:chat:purge:" + id));
            }
        }
        // Only once the service let go of them: a failed request keeps this machine's copies too.
        for (const LibraryItem& item : std::vector<LibraryItem>(deleted_)) cleanUpLocally(item);
    }
    // Runs after a failure as well, so that the list shows what the service still holds.
    co_await reloadDeleted();
}

}  // namespace orvan
