#pragma once

// The library's values that a window's sidebar keeps: the list filter (stored across launches), one
// library entry and the pending delete of one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace orvan {

// The sidebar's filter of the library list. Its enumerations are stored by their case names.
struct LibraryFilter {
    enum class Kinds { all, chats, canvases, recordings };
    // recentlyDeleted marks a window that shows Recently deleted; it is never stored.
    enum class Status { all, running, recording, needsAttention, done, archived, recentlyDeleted };
    enum class Activity { all, today, week, month };
    enum class Grouping { date, type, none };
    enum class Sorting { lastActivity, created, title };

    Kinds kinds = Kinds::all;
    bool publishedOnly = false;
    bool withFolder = false;
    Status status = Status::all;
    Activity activity = Activity::all;
    Grouping grouping = Grouping::date;
    Sorting sorting = Sorting::lastActivity;

    bool operator==(const LibraryFilter&) const = default;

    // No refinement beyond the kinds: both flags off, status and activity all, grouped by date, sorted by
    // last activity.
    bool isUnrefined() const;

    // One compact JSON object with the seven keys in field order.
    Bytes encoded() const;
    // Every key required with a known value; anything else gives none.
    static std::optional<LibraryFilter> decode(const Bytes& data);
};

std::string_view toString(LibraryFilter::Kinds value) noexcept;
std::string_view toString(LibraryFilter::Status value) noexcept;
std::string_view toString(LibraryFilter::Activity value) noexcept;
std::string_view toString(LibraryFilter::Grouping value) noexcept;
std::string_view toString(LibraryFilter::Sorting value) noexcept;

// One entry of the library: a chat, canvas or recording. Lists are keyed by key() (the kind's name, ":" and
// the id); the fields after `id` may be replaced by edits.
struct LibraryItem {
    enum class Kind { chat, canvas, recording };

    // What a restore from Recently deleted brings back, as the service describes it.
    struct Restores {
        std::optional<std::string> audio;  // "kept", "expired", ...
        std::optional<bool> transcript;
        std::optional<std::int64_t> actionResults;
        std::optional<std::int64_t> attachedChats;
        std::optional<bool> wasPublished;
        bool operator==(const Restores&) const = default;
    };

    Kind kind = Kind::chat;
    std::string id;  // for a recording the service's recording UUID as text
    std::string title;
    std::int64_t revision = 0;
    std::optional<std::chrono::system_clock::time_point> created;
    // Absent counts as the distant past.
    std::optional<std::chrono::system_clock::time_point> lastActivity;
    bool pinned = false;
    bool archived = false;
    std::optional<std::chrono::system_clock::time_point> deletedAt;
    std::optional<std::chrono::system_clock::time_point> purgeAt;
    std::optional<std::string> activityState;  // the state of its service activity, when it has one
    std::optional<std::string> runningOperationID;
    std::optional<std::int64_t> messageCount;
    std::optional<std::int64_t> conversations;
    bool published = false;  // absent counts as not published
    std::optional<std::string> folder;
    std::optional<std::int64_t> visuals;
    std::optional<double> durationSeconds;
    std::optional<Restores> restores;

    // "chat:<id>", "canvas:<id>", "recording:<id>".
    std::string key() const;

    bool operator==(const LibraryItem&) const = default;
};

std::string_view toString(LibraryItem::Kind kind) noexcept;

// The pending delete of one library entry; now: delete for good at once.
struct DeleteRequest {
    LibraryItem item;
    bool now = false;
    // The item's key, with ":now" for a delete for good.
    std::string id() const { return item.key() + (now ? ":now" : ""); }
    bool operator==(const DeleteRequest&) const = default;
};

}  // namespace orvan
