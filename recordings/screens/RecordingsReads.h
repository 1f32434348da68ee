#pragma once

// What the recording screens read of the recordings controller's published state, each read computed again
// on every render (nothing is kept): the merged rows of the recordings list and the state a row shows.

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/UUID.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class RecordingsModel;
class ServerLibrary;

namespace RecordingsReads {

// The recordings here (less those deleted on the service) merged with the loaded server rows; newest first,
// equal dates by the id's text.
std::vector<MeetingLibraryEntry> libraryEntries(const std::vector<RecordingManifest>& recordings,
                                                const std::set<UUID>& deletedOnServer,
                                                const std::vector<ServerRecording>& remote);
std::vector<MeetingLibraryEntry> libraryEntries(const RecordingsModel& model);

// The entry's own state, except that `transcribing` reads `attention` when its server recording's phase is
// "needs_attention" in the loaded rows.
MeetingLibraryEntry::State effectiveState(const MeetingLibraryEntry& entry, const std::vector<ServerRecording>& remote);
MeetingLibraryEntry::State effectiveState(const RecordingsModel& model, const MeetingLibraryEntry& entry);

// The local manifest of an entry: the first recording whose id is the entry's localID.
const RecordingManifest* localManifest(const std::vector<RecordingManifest>& recordings,
                                       const MeetingLibraryEntry& entry);

// The loaded server rows of the model's library (empty without one).
const std::vector<ServerRecording>& serverRecordings(const RecordingsModel& model);

}  // namespace RecordingsReads
}  // namespace orvan
