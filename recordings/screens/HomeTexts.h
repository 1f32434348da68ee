#pragma once

// The words a person reads on the recordings home list and the section's header, in one place. Texts keyed in
// the status-text table ("recorder.pill.recording", the state tags, "banner.low_disk") come from that table;
// the list's texts made of values (its subtitle, the empty lines) from RecordingsHomeModel.h; these are the
// others.

namespace orvan::HomeTexts {

// The header.
inline constexpr const char* section = "Recordings";
inline constexpr const char* importAudio = "Import audio";
inline constexpr const char* recordOffline = "Record offline";
inline constexpr const char* record = "Record";
inline constexpr const char* recordKeys = "Ctrl+Shift+R";

// The list.
inline constexpr const char* title = "Your recordings";
inline constexpr const char* searchPlaceholder = "Title, person or words said";
inline constexpr const char* searchName = "Find a recording";
inline constexpr const char* filters = "Filter";
inline constexpr const char* people = "People";
inline constexpr const char* everyone = "All";
inline constexpr const char* clearPeople = "Clear filter";
inline constexpr const char* openStorage = "Open Storage";
inline constexpr const char* deleteHere = "Delete from this computer\u2026";

}  // namespace orvan::HomeTexts
