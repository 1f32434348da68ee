#pragma once

// PassageActions: what the menu of a transcript's passage offers and does over the recordings controller: Play
// from this computer's audio, Copy, and Rename speaker on the service. No Qt here. Main thread only.

#include <optional>
#include <string>

#include "base/UUID.h"
#include "recordings/screens/TranscriptModel.h"

namespace orvan {

struct RecordingsScreens;

class PassageActions {
public:
    // `recordingID`: the recording on the service (none: the passage offers Copy alone).
    PassageActions(RecordingsScreens& screens, std::optional<UUID> recordingID)
        : screens_(screens), recordingID_(recordingID) {}

    // The menu as it opens now.
    TranscriptModel::PassageMenu menu(const ServerSegment& segment) const;
    // Plays the passage from this computer's audio, decided again now: the list may have changed while the menu
    // was open.
    void play(const ServerSegment& segment) const;
    // Puts the passage's text on the clipboard.
    void copy(const ServerSegment& segment) const;
    // Sends the name typed for the passage's speaker (trimmed; nothing when nothing is left).
    void renameSpeaker(const ServerSegment& segment, const std::string& typed) const;

private:
    RecordingsScreens& screens_;
    std::optional<UUID> recordingID_;
};

}  // namespace orvan
