#pragma once

// The replies the library reads from the account backend (the library pages, the chat overlays, the canvas
// fork, one patched entry) and the conversions of each source into library items.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

struct ChatSessionInfo;

// One entry of GET "api/v1/library". Keys absent or null are absent; a present key of the wrong type fails
// the decoding of the whole page.
struct LibraryEntry {
    std::string kind;
    std::string id;
    std::optional<std::string> title;
    std::optional<std::int64_t> revision;
    std::optional<bool> pinned;
    std::optional<bool> archived;
    std::optional<std::string> activityState;  // "activity"."state"
    struct Summary {
        std::optional<std::int64_t> conversations;
        std::optional<bool> published;
        std::optional<std::string> folder;    // "folder"."name"
        std::optional<std::int64_t> visuals;  // "visuals"."count"
        std::optional<LibraryItem::Restores> restores;
        std::optional<double> durationSeconds;
    };
    std::optional<Summary> summary;
    // Timestamps as sent; one that does not read as a date counts as absent.
    std::optional<std::string> createdAt, lastActivityAt, deletedAt, purgeAt;
};

// The chat overlay of one chat: its pin on the account.
struct LibraryOverlay {
    std::string sessionID;
    bool pinned = false;
    std::int64_t revision = 0;
    bool operator==(const LibraryOverlay&) const = default;
};

// One page of a list: "items" required, "next_cursor" a string or absent (an empty string is a cursor).
template <class Element>
struct LibraryPage {
    std::vector<Element> items;
    std::optional<std::string> nextCursor;
};

// Each throws JsonError for a reply that does not decode.
void from_json(const nlohmann::json& j, LibraryEntry& entry);
void from_json(const nlohmann::json& j, LibraryOverlay& overlay);
LibraryPage<LibraryEntry> decodeLibraryPage(const nlohmann::json& j);
LibraryPage<LibraryOverlay> decodeOverlayPage(const nlohmann::json& j);
// The new canvas's id of a fork reply {"data": {"canvas": {"id": …}}}.
std::string decodeForkReply(const nlohmann::json& j);

// A backend timestamp: an internet date-time with or without fractional seconds; none for anything else.
std::optional<TimePoint> readLibraryTimestamp(const std::optional<std::string>& text);

// Days a deleted chat stays restorable.
inline constexpr std::chrono::seconds kRestoreWindow{30 * 86400};

// A canvas or recording entry as an item; none for a chat entry or an unknown kind.
std::optional<LibraryItem> libraryItem(const LibraryEntry& entry);
// A platform chat as an item, pinned as told.
LibraryItem libraryItem(const ChatSessionInfo& chat, bool pinned);
// A server recording that the library list does not hold yet.
LibraryItem fallbackRecordingItem(const UUID& id, const std::string& title, TimePoint created);

}  // namespace orvan
