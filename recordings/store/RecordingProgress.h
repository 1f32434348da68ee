#pragma once

// Small rules over recordings: whether a file may be imported, how much of a recording's audio is saved and
// confirmed, and how many recordings still wait on this machine.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/UUID.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

struct RecordingImportLimit {
    static constexpr double maximumSeconds = 14400.0;
    enum class Refusal { unreadable, noSound, tooLong };
    // Absent when a file with `soundTracks` sound tracks and `duration` seconds may be imported.
    static std::optional<Refusal> check(std::int64_t soundTracks, double duration);
};

struct RecordingProgress {
    double savedSeconds = 0;
    double sentFraction = 0;
    bool audioSent = false;

    static RecordingProgress of(const RecordingManifest& manifest);
    bool operator==(const RecordingProgress&) const = default;
};

struct SignOutImpact {
    // Recordings other than the active one whose audio still waits here, unconfirmed.
    static std::int64_t pendingRecordings(const std::vector<RecordingManifest>& manifests,
                                          const std::optional<UUID>& activeID);
};

}  // namespace orvan
