#pragma once

// Texts and figures shared by the recording dialogs and cards: status texts of the copy table, the size of
// audio kept on this computer, the detail line of an offline recording, and the server id of a dialog's entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

// The text of `key` with no parameters, or the key itself without a table.
std::string statusWords(const CopyTable* copy, std::string_view key);
// The first two " · " parts of a status text ("a · b · c" gives "a · b"; a text without one stays whole).
std::string firstTwoParts(std::string_view text);

// The stored samples of every range of `recordings` as 16-bit mono megabytes, rounded to the nearest whole
// number (halves away from zero).
std::int64_t offlineMegabytes(const std::vector<RecordingManifest>& recordings);
std::int64_t offlineMegabytes(const RecordingManifest& recording);
// Day and abbreviated month of the recording's start, its length and its size: "Dec 19 · 2 min · 4 MB".
std::string offlineRowDetail(const RecordingManifest& recording, double elapsedSeconds, std::string_view locale);

// The server recording id of a dialog's entry (a local id or a server id): the local recording's own server
// id, else that of the first meeting-list entry with the id, else none.
std::optional<UUID> entryServerID(const UUID& entry, const std::vector<RecordingManifest>& recordings,
                                  const std::vector<MeetingLibraryEntry>& entries);

}  // namespace orvan
