#pragma once

// The loaded part of one recording's transcript, as the server library keeps it per recording: built from a
// first page, extended by the pages that continue it (same watermark, the offset it asked for), and replaced
// whole by a reload or a live update.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/store/RecorderVitals.h"

namespace orvan {

struct TranscriptWindow {
    bool canStop = false;
    std::optional<RecorderVitals> recorderVitals;  // exactly when the window holds the whole transcript
    std::optional<MeetingGlance> glance;
    std::optional<TimePoint> createdAt;
    std::string title;
    std::string phase;
    std::int64_t watermark = 0;
    bool canEdit = false;
    bool canAssistantRead = false;
    std::vector<ServerSegment> segments;
    std::optional<std::int64_t> nextOffset;
    std::optional<ServerLiveDraft> live;
    bool stale = false;
    UUID replacement;  // new whenever a window is built; views tell a replaced text by it

    TranscriptWindow() = default;
    // A window of a first page (its segments are taken over).
    explicit TranscriptWindow(ServerTranscriptPage page);

    // Adds a page asked for at `offset`; ServiceError::snapshotChanged, the window unchanged, when the page
    // does not continue it (another watermark, offsets out of step, a segment id repeated). The page's segments
    // are taken over.
    void append(ServerTranscriptPage page, std::int64_t offset);
    // The same, for a reader that appends page after page: `seen` holds the ids of the window's segments and
    // takes the page's, so that each page is checked against it alone (the window's ids are not gathered
    // again for every page).
    void append(ServerTranscriptPage page, std::int64_t offset, std::unordered_set<UUID>& seen);

    bool complete() const { return !nextOffset.has_value(); }
    bool operator==(const TranscriptWindow&) const = default;
};

// Whether the page's segment ids are pairwise different.
bool hasUniqueSegmentIDs(const std::vector<ServerSegment>& segments);

}  // namespace orvan
