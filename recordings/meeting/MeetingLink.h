#pragma once

// The app's link to a recording (optionally to one of its tasks), the recording named by the app's link or by
// the companion recordings client's, and one action item of a meeting as a task with a stable identity.

#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/meeting/MeetingExport.h"

namespace orvan {

struct MeetingLink {
    // "orvan://recording/<lower-case id>", with "?task=<key>" when a key is given.
    static std::string url(const UUID& recordingID, const std::optional<std::string>& taskKey);
    // The recording of "orvan://recording/<id>" or "ai.tallwick.parvels://meeting/<id>": no user or password,
    // one path segment that is a UUID; any query or fragment ignored.
    static std::optional<UUID> recordingID(std::string_view link);
};

struct MeetingTaskExport {
    std::string id;  // 64 lower-case hexadecimal digits
    std::string title;
    std::string owner;
    std::optional<TimePoint> dueDate;
    std::optional<std::string> suggestedDue;

    MeetingTaskExport() = default;
    // The identity is the SHA-256 of scope, recording, index, title, owner and due text joined by NUL.
    MeetingTaskExport(const MeetingExport::Action& action, std::int64_t index, const UUID& recordingID,
                      std::string_view scope);

    // A "yyyy-MM-dd" text that names a real calendar day, as the start of that day in the current time zone.
    static std::optional<TimePoint> calendarDate(const std::optional<std::string>& text);
    bool valid() const;

    bool operator==(const MeetingTaskExport&) const = default;
};

}  // namespace orvan
