#pragma once

// The library's values that a window's sidebar keeps: the list filter (stored across launches), one
// library entry and the pending delete of one.

#include <chrono>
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

// One entry of the library: a chat, canvas or recording.
struct LibraryItem {
    enum class Kind { chat, canvas, recording };

    Kind kind = Kind::chat;
    std::string id;  // for a recording the service's recording UUID as text
    std::string title;
    bool pinned = false;
    bool archived = false;
    bool published = false;
    std::optional<std::string> folder;
    std::optional<std::string> activityState;  // the state of its service activity, when it has one
    std::optional<std::string> runningOperationID;
    std::optional<std::chrono::system_clock::time_point> lastActivity;
    std::optional<std::chrono::system_clock::time_point> created;

    bool operator==(const LibraryItem&) const = default;
};

// The pending delete of one library entry; now: delete for good at once.
struct DeleteRequest {
    LibraryItem item;
    bool now = false;
    bool operator==(const DeleteRequest&) const = default;
};

}  // namespace orvan
