#pragma once

// What one row of the recordings list shows: its state tag, its subtitle and its avatar's colour. Plain
// functions of the entry and the controller's published facts; the row view draws them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/jobs/CopyRef.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/OrvanTone.h"

namespace orvan {

class CopyTable;

// The state tag of a recording: a keyed text, or a literal one shown as it stands.
struct StateTagLook {
    std::optional<CopyRef> key;
    std::string literal;  // when `key` is absent
    OrvanTone tone = OrvanTone::neutral;
    std::optional<OrvanColor> dot;
    bool pulse = false;

    // The text shown: the table's words for the key, the key itself without a table, else the literal.
    std::string text(const CopyTable* table) const;
    bool operator==(const StateTagLook&) const = default;
};

// `state` is the effective state; `elapsedSeconds` the recorded seconds of the local manifest (0 without
// one); `audioWaitsHere` whether the entry has a local manifest whose audio is not all durable on the service.
StateTagLook recordingStateTag(MeetingLibraryEntry::State state, double elapsedSeconds,
                               std::optional<std::int64_t> deliveryPercent, bool audioWaitsHere);

class RecordingsShown;

// The tag of `entry` as the controller holds it now: its effective state, and the running length and the audio
// waiting here of its recording on this computer.
StateTagLook entryStateTag(const RecordingsShown& shown, const MeetingLibraryEntry& entry);

// A recording made offline and queued, once the service has taken it: the tag of its entry among `entries` (sent,
// transcribing, ready…), which its row in the offline section shows in place of the queue's; none before, or
// while its entry is not listed.
std::optional<StateTagLook> takenOfflineTag(const RecordingsShown& shown, const RecordingManifest& m,
                                            std::span<const MeetingLibraryEntry> entries);

// Origin (with a local manifest), length, upload percent while sending, "on your account" without a local
// manifest; joined with " · ".
std::string recordingSubtitle(const MeetingLibraryEntry& entry, const RecordingManifest* local);

// The avatar's fill: madder while live, else one of five colours by the title's code sum.
OrvanColor avatarColor(std::string_view title, bool live);

}  // namespace orvan
