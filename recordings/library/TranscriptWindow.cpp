/*
 * Builds a window from a first page and extends it with later ones. An extension is checked in
 * full before any field of the window changes, so a refused page leaves the window as it was.
 */
#include "recordings/library/TranscriptWindow.h"

#include <iterator>
#include <unordered_set>
#include <utility>

#include "recordings/service/ServiceError.h"

namespace orvan {

bool hasUniqueSegmentIDs(const std::vector<ServerSegment>& segments) {
    std::unordered_set<UUID> seen;
    seen.reserve(segments.size());
    for (const ServerSegment& segment : segments)
        if (!seen.insert(segment.id).second) return false;
    return true;
}

// Segment ids are taken as they come, so callers that need them unique check the page first.
TranscriptWindow::TranscriptWindow(ServerTranscriptPage page)
    : canStop(page.canStop.value_or(false)),
      glance(page.glance),
      createdAt(page.createdAt),
      title(std::move(page.title)),
      phase(std::move(page.phase)),
      watermark(page.watermark),
      canEdit(page.canEdit),
      canAssistantRead(page.canAssistantRead.value_or(false)),
      segments(std::move(page.segments)),
      nextOffset(page.nextOffset),
      live(std::move(page.live)),
      replacement(UUID::random()) {
    // Reads the member, not the page, whose segments have been moved out by now.
    if (!nextOffset) recorderVitals = RecorderVitals::of(segments);
}

void TranscriptWindow::append(ServerTranscriptPage page, std::int64_t offset) {
    std::unordered_set<UUID> seen;
    seen.reserve(segments.size() + page.segments.size());
    for (const ServerSegment& segment : segments) seen.insert(segment.id);
    append(std::move(page), offset, seen);
}

void TranscriptWindow::append(ServerTranscriptPage page, std::int64_t offset, std::unordered_set<UUID>& seen) {
    // The page's own next offset must lie beyond the one asked for. At offset 200 a next offset of
    // 300 or none passes, while 200 is refused, as a reader following it would never advance.
    bool continues = page.watermark == watermark && nextOffset && *nextOffset == offset &&
                     (!page.nextOffset || *page.nextOffset > offset);
    if (continues) {
        // Lists only the ids this page put into the set, so that undoing them cannot remove an id
        // that belongs to the window.
        std::vector<UUID> added;
        added.reserve(page.segments.size());
        for (const ServerSegment& segment : page.segments) {
            if (!seen.insert(segment.id).second) {
                continues = false;
                break;
            }
            added.push_back(segment.id);
        }
        // A refused page leaves the set as it found it.
        if (!continues)
            for (const UUID& id : added) seen.erase(id);
    }
    if (!continues) throw ServiceError::snapshotChanged();

    createdAt = page.createdAt;
    glance = page.glance;
    // A draft of equal or higher revision replaces the held one, and a page without a draft clears
    // it.
    if (!live || !page.live || page.live->hypothesisRevision >= live->hypothesisRevision) live = std::move(page.live);
    segments.insert(segments.end(), std::make_move_iterator(page.segments.begin()),
                    std::make_move_iterator(page.segments.end()));
    // Has to follow the insertion, because the vitals are taken over the whole transcript, last
    // page included.
    recorderVitals = page.nextOffset ? std::nullopt : std::optional<RecorderVitals>(RecorderVitals::of(segments));
    nextOffset = page.nextOffset;
    phase = std::move(page.phase);
    canEdit = page.canEdit;
    canAssistantRead = page.canAssistantRead.value_or(false);
}

}  // namespace orvan
