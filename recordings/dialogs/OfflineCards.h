#pragma once

// What the cards of recordings made offline show: the recording page's card (tag, facts, first command) and
// the home section's header and rows (tag, button). Pure functions over a manifest and the controller's state.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "recordings/screens/RecordingRowModel.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

struct OfflinePageCard {
    std::string tag;
    bool queued = false;       // saffron tag and "Remove from the queue"; else neutral tag and the queue button
    std::string facts;         // "2 min · 4 MB on this computer · recorded offline Dec 19, 2026, 3:04 PM · ..."
    std::string firstCommand;  // "Remove from the queue" or the "offline.queue" text
    std::string deleteCommand;
};

OfflinePageCard offlinePageCard(const RecordingManifest& m, double elapsedSeconds, const CopyTable* copy,
                                std::string_view locale);

struct OfflineHomeRow {
    enum class Tone { neutral, saffron, madder };
    enum class Button { none, queue, retry };

    UUID id;
    std::string title;
    std::string subtitle;
    std::string tag;
    Tone tone = Tone::neutral;
    bool sendingDot = false;  // the pulsing amber dot of "Sending"
    // A queued recording the service has taken: the look of its entry's tag (its text in `tag`), in place of the
    // queue's.
    std::optional<StateTagLook> entryTag;
    Button button = Button::none;
    std::string buttonTitle;
    bool operator==(const OfflineHomeRow&) const = default;
};

// `entryTag`: the tag of the recording's entry once the service took it from the queue (takenOfflineTag).
OfflineHomeRow offlineHomeRow(const RecordingManifest& m, const std::optional<UUID>& sendingID, double elapsedSeconds,
                              const CopyTable* copy, std::string_view locale,
                              std::optional<StateTagLook> entryTag = std::nullopt);
// "2 · 5 MB": how many recordings are listed and the size of all their ranges.
std::string offlineHomeHeader(const std::vector<RecordingManifest>& recordings);

// The home section: its header and a row for each recording, in the list's order.
struct OfflineHomeSection {
    std::string header;
    std::vector<OfflineHomeRow> rows;
    bool operator==(const OfflineHomeSection&) const = default;
};
OfflineHomeSection offlineHomeSection(
    const std::vector<RecordingManifest>& recordings, const std::optional<UUID>& sendingID,
    const std::function<double(const RecordingManifest&)>& elapsedSeconds, const CopyTable* copy,
    std::string_view locale,
    const std::function<std::optional<StateTagLook>(const RecordingManifest&)>& entryTag = nullptr);

inline constexpr std::string_view kOfflineExplainer =
    "Queue for transcription sends the audio to your account and uses credit; the transcript and actions follow. "
    "Until then nothing is transcribed.";
inline constexpr std::string_view kQueuedTag = "Queued · waiting for a connection";

}  // namespace orvan
