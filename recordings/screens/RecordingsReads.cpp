/*
 * Finds the manifest behind a library row by its local id; the pointer returned aims into the
 * caller's span, and a row without a local id gives null.
 */
#include "recordings/screens/RecordingsReads.h"

namespace orvan::RecordingsReads {

const RecordingManifest* localManifest(std::span<const RecordingManifest> recordings,
                                       const MeetingLibraryEntry& entry) {
    if (!entry.localID) return nullptr;
    for (const RecordingManifest& m : recordings) {
        if (m.id == *entry.localID) return &m;
    }
    return nullptr;
}

}  // namespace orvan::RecordingsReads
