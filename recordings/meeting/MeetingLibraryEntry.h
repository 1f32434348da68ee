#pragma once

// The rows of the meetings list: each recording stored here, known only to the service, or both, with its
// state, the audio saved here and how much of it the service holds. Also the marks of shared meetings opened
// for the first time, kept in the user defaults.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class UserDefaults;

struct MeetingLibraryEntry {
    enum class State {
        ready,
        recording,
        paused,
        preparing,
        sending,
        transcribing,
        credit,
        connection,
        access,
        interrupted,
        attention,
        saved,
        empty,
    };

    std::optional<UUID> localID;
    std::optional<UUID> serverID;
    std::string title;
    TimePoint date;
    State state = State::ready;
    std::optional<double> savedSeconds;
    bool hasSavedAudio = false;
    std::optional<std::int64_t> sharedSourceBytes;
    bool justShared = false;
    std::optional<std::int64_t> deliveryPercent;

    // localID when present, else serverID.
    UUID id() const;

    // The whole list: local recordings (not deleted here, audio not removed) linked to their service rows,
    // then the service rows no local recording links to; filtered by `query` (trimmed; case ignored in
    // `locale`, the process's locale when empty) unless `remoteMatchesQuery` says the service already matched
    // it; newest first, equal dates by id text. `rangeFacts` gives a local recording's range facts (none: they
    // are added up here; a caller that keeps them spares a pass over every range of every recording).
    static std::vector<MeetingLibraryEntry> merge(
        const std::vector<RecordingManifest>& local, const std::vector<ServerRecording>& remote,
        std::string_view query, bool remoteMatchesQuery, std::string_view locale = {},
        const std::function<RangeFacts(const RecordingManifest&)>& rangeFacts = {});
    // The state of a local recording given its service phase (and its range facts, when the caller has them).
    static State deriveState(const RecordingManifest& manifest, const std::optional<std::string>& phase);
    static State deriveState(const RecordingManifest& manifest, const std::optional<std::string>& phase,
                             const RangeFacts& facts);

    bool operator==(const MeetingLibraryEntry&) const = default;
};

std::string_view toString(MeetingLibraryEntry::State state);
std::optional<MeetingLibraryEntry::State> parseMeetingLibraryState(std::string_view text);
std::string_view label(MeetingLibraryEntry::State state);
bool needsAttention(MeetingLibraryEntry::State state);

// When a shared meeting was first opened, per identity and recording, under
// "parvels.shared.opened." + storageID + "." + the upper-case recording id.
struct SharedMeetingReadState {
    static std::string key(const UUID& recording, const Identity& identity);
    static void mark(const UUID& recording, const Identity& identity, UserDefaults& defaults, TimePoint now);
    static std::optional<TimePoint> opened(const UUID& recording, const Identity& identity,
                                           const UserDefaults& defaults);
};

}  // namespace orvan
