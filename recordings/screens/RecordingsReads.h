#pragma once

// What the recording screens read of the recordings controller's published state besides its own reads (its
// merged rows and the state a row shows): the local manifest of a row.

#include <span>

#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan::RecordingsReads {

// The local manifest of an entry: the first recording whose id is the entry's localID.
const RecordingManifest* localManifest(std::span<const RecordingManifest> recordings,
                                       const MeetingLibraryEntry& entry);

}  // namespace orvan::RecordingsReads
