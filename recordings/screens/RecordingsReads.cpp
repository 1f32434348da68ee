#include "recordings/screens/RecordingsReads.h"

#include <algorithm>

#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"

namespace orvan::RecordingsReads {

std::vector<MeetingLibraryEntry> libraryEntries(const std::vector<RecordingManifest>& recordings,
                                                const std::set<UUID>& deletedOnServer,
                                                const std::vector<ServerRecording>& remote) {
    std::vector<RecordingManifest> kept;
    kept.reserve(recordings.size());
    for (const RecordingManifest& m : recordings) {
        if (m.serverRecordingID && deletedOnServer.contains(*m.serverRecordingID)) continue;
        kept.push_back(m);
    }
    std::vector<MeetingLibraryEntry> entries = MeetingLibraryEntry::merge(kept, remote, {}, false);
    std::stable_sort(entries.begin(), entries.end(), [](const MeetingLibraryEntry& a, const MeetingLibraryEntry& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.id().uppercase() < b.id().uppercase();
    });
    return entries;
}

const std::vector<ServerRecording>& serverRecordings(const RecordingsModel& model) {
    static const std::vector<ServerRecording> none;
    const auto& library = model.library.get();
    return library ? library->recordings() : none;
}

std::vector<MeetingLibraryEntry> libraryEntries(const RecordingsModel& model) {
    return libraryEntries(model.recordings.get(), model.deletedOnServer.get(), serverRecordings(model));
}

MeetingLibraryEntry::State effectiveState(const MeetingLibraryEntry& entry,
                                          const std::vector<ServerRecording>& remote) {
    if (entry.state != MeetingLibraryEntry::State::transcribing || !entry.serverID) return entry.state;
    const auto found =
        std::find_if(remote.begin(), remote.end(), [&](const ServerRecording& r) { return r.id == *entry.serverID; });
    if (found != remote.end() && found->phase == "needs_attention") return MeetingLibraryEntry::State::attention;
    return entry.state;
}

MeetingLibraryEntry::State effectiveState(const RecordingsModel& model, const MeetingLibraryEntry& entry) {
    return effectiveState(entry, serverRecordings(model));
}

const RecordingManifest* localManifest(const std::vector<RecordingManifest>& recordings,
                                       const MeetingLibraryEntry& entry) {
    if (!entry.localID) return nullptr;
    for (const RecordingManifest& m : recordings) {
        if (m.id == *entry.localID) return &m;
    }
    return nullptr;
}

}  // namespace orvan::RecordingsReads
