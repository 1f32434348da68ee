#pragma once

// The derived values of the recordings home list, computed again from the controller's facts at each render:
// which entries pass the search, the people filter and the status filter, the week groups, the previewed
// entry, the header's subtitle and the recordings shown in the offline card. Plain functions; no Qt.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

// The status filters of the home list, in chip order.
enum class HomeFilter { all, attention, shared, translated };
inline constexpr HomeFilter kHomeFilters[] = {HomeFilter::all, HomeFilter::attention, HomeFilter::shared,
                                              HomeFilter::translated};
// "All", "Needs attention", "Shared", "Translated": the chip's text and the case's raw value.
std::string_view rawValue(HomeFilter filter);
// The case of exactly one of those texts (case counts).
std::optional<HomeFilter> homeFilterNamed(std::string_view text);

// The facts one render reads.
struct HomeFacts {
    std::vector<MeetingLibraryEntry> entries;  // the merged rows, newest first
    std::span<const RecordingManifest> recordings;  // the controller's published list, read in place
    bool hasLibrary = false;
    std::vector<ServerRecording> serverRecordings;
    const std::map<UUID, TranscriptWindow>* windows = nullptr;  // the library's transcript windows
    std::optional<std::set<std::string>> people;                // absent: everyone
    std::optional<std::string> me;                              // the signed-in user's id
    std::map<UUID, double> elapsed;                             // recorded seconds by local id
    std::map<UUID, MeetingLibraryEntry::State> effective;       // effective states that differ from the entry's
    TimePoint now;
    std::string locale = "en_US";

    MeetingLibraryEntry::State stateOf(const MeetingLibraryEntry& entry) const;
};

struct HomeGroup {
    std::string title;  // "This week", "Last week" or "Earlier"
    std::vector<MeetingLibraryEntry> entries;
};

class RecordingsShown;

namespace RecordingsHome {

std::vector<MeetingLibraryEntry> visibleEntries(const HomeFacts& facts, std::string_view search, HomeFilter filter);

// Offline recordings stopped here whose audio the service has not confirmed.
std::vector<const RecordingManifest*> offlineRecordings(std::span<const RecordingManifest> recordings);

// By the locale's weeks (its first weekday) in the process's time zone; offline recordings left out.
std::vector<HomeGroup> groups(const std::vector<MeetingLibraryEntry>& visible,
                              const std::vector<const RecordingManifest*>& offline, TimePoint now,
                              std::string_view locale);

// The selected entry, else the first not being recorded, else the first; none for an empty list.
std::optional<MeetingLibraryEntry> previewEntry(const std::vector<MeetingLibraryEntry>& visible,
                                                const std::optional<UUID>& selected);

// "Meetings, voice notes ... 12 recordings · 1 h 5 m this week."
std::string headerSubtitle(const HomeFacts& facts);
// The controller's notice while access has ended (no grant and no store open): what the empty list owes the
// person; none otherwise.
std::optional<std::string> accessEndedNotice(const RecordingsShown& model);
// The controller's notice as the home shows it: while access has ended, accessEndedNotice; otherwise the notice
// itself (a recording discarded as empty, a retry refused) unless a dialog over the section is shown, which shows
// it in its own place.
std::optional<std::string> homeNotice(const RecordingsShown& model, bool dialogShown);

// "42 m", "2 h 5 m".
std::string weekTotalText(double seconds);

// The empty list's text for a search.
std::string emptyText(std::string_view search);

// The people menu's accessibility label: "People: everyone" or "People: 2 chosen".
std::string peopleLabel(const std::optional<std::set<std::string>>& people);

}  // namespace RecordingsHome
}  // namespace orvan
