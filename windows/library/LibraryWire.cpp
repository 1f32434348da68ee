/*
 * Turns backend JSON into plain records and then into the LibraryItem the rest of the library
 * works with. Data takes two steps: the from_json overloads and decodePage check shape and types
 * and throw on a mismatch, then libraryItem chooses fallbacks and reads dates without throwing for
 * odd content. Platform chats and recordings not yet in the list skip the first step and are
 * converted directly. No state is kept between calls.
 */
#include "windows/library/LibraryWire.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/platform/ChatSessionInfo.h"

namespace orvan {
namespace {

// The object under `key`, when present and not null; anything else there than an object fails.
const nlohmann::json* optionalObject(const nlohmann::json& j, const char* key) {
    // Absent and null both give nullptr, so callers need a single test. The pointer returned below
    // leads into `j` and is good only while `j` lives.
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw JsonError::wrongType(key, "object");
    return &*it;
}

// No key is required here: an empty object yields a Restores with each field empty, which still
// counts as present in the summary.
LibraryItem::Restores readRestores(const nlohmann::json& j) {
    LibraryItem::Restores r;
    r.audio = jsonOptional<std::string>(j, "audio");
    r.transcript = jsonOptional<bool>(j, "transcript");
    r.actionResults = jsonOptional<std::int64_t>(j, "action_results");
    r.attachedChats = jsonOptional<std::int64_t>(j, "attached_chats");
    r.wasPublished = jsonOptional<bool>(j, "was_published");
    return r;
}

LibraryEntry::Summary readSummary(const nlohmann::json& j) {
    LibraryEntry::Summary s;
    s.conversations = jsonOptional<std::int64_t>(j, "conversations");
    s.published = jsonOptional<bool>(j, "published");
    // A folder object without a name leaves `folder` empty, while a folder sent as plain text
    // throws from optionalObject.
    if (const nlohmann::json* folder = optionalObject(j, "folder"))
        s.folder = jsonOptional<std::string>(*folder, "name");
    if (const nlohmann::json* visuals = optionalObject(j, "visuals"))
        s.visuals = jsonOptional<std::int64_t>(*visuals, "count");
    if (const nlohmann::json* restores = optionalObject(j, "restores")) s.restores = readRestores(*restores);
    s.durationSeconds = jsonOptional<double>(j, "duration_seconds");
    return s;
}

// Shared by both lists. Converting the vector runs the from_json overload of the element type, so
// one bad element throws and no partial page is returned.
template <class Element>
LibraryPage<Element> decodePage(const nlohmann::json& j) {
    requireJsonObject(j);
    LibraryPage<Element> page;
    page.items = jsonRequire<std::vector<Element>>(j, "items");
    page.nextCursor = jsonOptional<std::string>(j, "next_cursor");
    return page;
}

}  // namespace

// Only `kind` and `id` are required at the top level. The kind's value is not checked here, so an
// entry of an unknown kind decodes and is dropped later by libraryItem.
void from_json(const nlohmann::json& j, LibraryEntry& entry) {
    requireJsonObject(j);
    entry.kind = jsonRequire<std::string>(j, "kind");
    entry.id = jsonRequire<std::string>(j, "id");
    entry.title = jsonOptional<std::string>(j, "title");
    entry.revision = jsonOptional<std::int64_t>(j, "revision");
    entry.pinned = jsonOptional<bool>(j, "pinned");
    entry.archived = jsonOptional<bool>(j, "archived");
    // `activity` may be missing, but once it is there it must carry a `state`; unlike a nameless
    // folder, an activity without one fails.
    if (const nlohmann::json* activity = optionalObject(j, "activity"))
        entry.activityState = jsonRequire<std::string>(*activity, "state");
    if (const nlohmann::json* summary = optionalObject(j, "summary")) entry.summary = readSummary(*summary);
    // Dates stay text at this stage, so one that cannot be read does not fail the page;
    // libraryItem parses them.
    entry.createdAt = jsonOptional<std::string>(j, "created_at");
    entry.lastActivityAt = jsonOptional<std::string>(j, "last_activity_at");
    entry.deletedAt = jsonOptional<std::string>(j, "deleted_at");
    entry.purgeAt = jsonOptional<std::string>(j, "purge_at");
}

// All three keys are required, so the defaults in the struct never stand in for a missing pin or
// revision.
void from_json(const nlohmann::json& j, LibraryOverlay& overlay) {
    requireJsonObject(j);
    overlay.sessionID = jsonRequire<std::string>(j, "session_id");
    overlay.pinned = jsonRequire<bool>(j, "pinned");
    overlay.revision = jsonRequire<std::int64_t>(j, "revision");
}

LibraryPage<LibraryEntry> decodeLibraryPage(const nlohmann::json& j) { return decodePage<LibraryEntry>(j); }
LibraryPage<LibraryOverlay> decodeOverlayPage(const nlohmann::json& j) { return decodePage<LibraryOverlay>(j); }

// Each level is checked to be an object before its key is read, so a reply of another shape ends
// in JsonError.
std::string decodeForkReply(const nlohmann::json& j) {
    requireJsonObject(j);
    const nlohmann::json& data = jsonRequire<nlohmann::json>(j, "data");
    requireJsonObject(data);
    const nlohmann::json& canvas = jsonRequire<nlohmann::json>(data, "canvas");
    requireJsonObject(canvas);
    return jsonRequire<std::string>(canvas, "id");
}

std::optional<TimePoint> readLibraryTimestamp(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return tryParseRFC3339(*text);
}

std::optional<LibraryItem> libraryItem(const LibraryEntry& entry) {
    LibraryItem item;
    if (entry.kind == "canvas") {
        item.kind = LibraryItem::Kind::canvas;
    } else if (entry.kind == "recording") {
        item.kind = LibraryItem::Kind::recording;
    } else {
        return std::nullopt;  // chats come from the platform
    }
    item.id = entry.id;
    // Only a missing or empty title gets the fallback; a title of blanks is kept as it is.
    if (entry.title && !entry.title->empty()) {
        item.title = *entry.title;
    } else {
        item.title = item.kind == LibraryItem::Kind::canvas ? "Untitled canvas" : "Untitled recording";
    }
    item.revision = entry.revision.value_or(0);
    item.pinned = entry.pinned.value_or(false);
    item.archived = entry.archived.value_or(false);
    // Creation is read before the last activity because it serves as its fallback. If neither
    // reads as a date, both stay absent.
    item.created = readLibraryTimestamp(entry.createdAt);
    item.lastActivity = readLibraryTimestamp(entry.lastActivityAt);
    if (!item.lastActivity) item.lastActivity = item.created;
    item.deletedAt = readLibraryTimestamp(entry.deletedAt);
    item.purgeAt = readLibraryTimestamp(entry.purgeAt);
    item.activityState = entry.activityState;
    // Without a summary the item keeps its own defaults. With one, `published` becomes false when
    // not sent, while the counts stay optional so that unknown differs from zero.
    if (entry.summary) {
        const LibraryEntry::Summary& s = *entry.summary;
        item.conversations = s.conversations;
        item.published = s.published.value_or(false);
        item.folder = s.folder;
        item.visuals = s.visuals;
        item.durationSeconds = s.durationSeconds;
        item.restores = s.restores;
    }
    return item;
}

LibraryItem libraryItem(const ChatSessionInfo& chat, bool pinned) {
    LibraryItem item;
    item.kind = LibraryItem::Kind::chat;
    item.id = chat.id;
    item.title = chat.title && !chat.title->empty() ? *chat.title : "Chat";
    item.revision = chat.revision;
    item.created = chat.createdAt;
    // A chat without a turn yet is dated by its last update.
    item.lastActivity = chat.lastTurnAt ? *chat.lastTurnAt : chat.updatedAt;
    item.pinned = pinned;
    item.archived = chat.archived;
    item.deletedAt = chat.deletedAt;
    // The purge time is computed from the deletion, not taken from the chat's own `purgeAt`:
    // deleted on 11 December, it ends on 10 January.
    if (chat.deletedAt) item.purgeAt = *chat.deletedAt + kRestoreWindow;
    item.runningOperationID = chat.runningOperationID;
    item.messageCount = chat.messageCount;
    return item;
}

LibraryItem fallbackRecordingItem(const UUID& id, const std::string& title, TimePoint created) {
    LibraryItem item;
    item.kind = LibraryItem::Kind::recording;
    // Lower case gives one recording the same id, and so the same key(), however its UUID was
    // written.
    item.id = id.lowercase();
    item.title = title.empty() ? "Untitled recording" : title;
    item.created = created;
    item.lastActivity = created;
    return item;
}

}  // namespace orvan
