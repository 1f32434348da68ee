/*
 * Works out what the home list shows as plain functions over one HomeFacts, keeping nothing
 * between calls. The entries first go through visibleEntries, and that result feeds both groups
 * and previewEntry. The manifests go through offlineRecordings, whose result groups also needs, so
 * that a recording on the offline card gets no second row. The header and notice texts are worked
 * out apart from that path.
 */
#include "recordings/screens/RecordingsHomeModel.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include "base/Text.h"
#include "recordings/controller/RecordingsShown.h"

namespace orvan {

std::string_view rawValue(HomeFilter filter) {
    switch (filter) {
        case HomeFilter::all: return "All";
        case HomeFilter::attention: return "Needs attention";
        case HomeFilter::shared: return "Shared";
        case HomeFilter::translated: return "Translated";
    }
    return "All";
}

// Compares against rawValue itself, so the two directions cannot drift apart. Text that matches no
// case, such as "all" in lower case, gives none.
std::optional<HomeFilter> homeFilterNamed(std::string_view text) {
    for (const HomeFilter filter : kHomeFilters) {
        if (rawValue(filter) == text) return filter;
    }
    return std::nullopt;
}

// An effective state found under the local id wins over one found under the server id. The entry's
// own state counts only when neither id is in the map.
MeetingLibraryEntry::State HomeFacts::stateOf(const MeetingLibraryEntry& entry) const {
    if (entry.localID) {
        if (auto found = effective.find(*entry.localID); found != effective.end()) return found->second;
    }
    if (entry.serverID) {
        if (auto found = effective.find(*entry.serverID); found != effective.end()) return found->second;
    }
    return entry.state;
}

namespace RecordingsHome {

namespace {

// The pointer leads into facts.serverRecordings and is good only while that vector stands
// unchanged.
const ServerRecording* serverRow(const HomeFacts& facts, const UUID& id) {
    for (const ServerRecording& r : facts.serverRecordings) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

bool passesFilter(const HomeFacts& facts, const MeetingLibraryEntry& entry, HomeFilter filter) {
    switch (filter) {
        case HomeFilter::all: return true;
        case HomeFilter::attention: return needsAttention(facts.stateOf(entry));
        case HomeFilter::shared: {
            if (!entry.serverID) return false;
            const ServerRecording* row = serverRow(facts, *entry.serverID);
            if (!row || !row->creatorID) return false;
            // With no known user there is nobody to compare with, so any server recording that
            // names a creator passes as shared.
            if (!facts.me) return true;
            // Both sides are lowercased before comparing, since the id is written here in upper
            // case. The fixed locale keeps the result independent of the person's language: under
            // Turkish rules "I" would not become "i".
            return text::asciiLowercased(row->creatorID->uppercase()) != text::lowercased(*facts.me, "en_US_POSIX");
        }
        case HomeFilter::translated: {
            if (!entry.serverID || !facts.windows) return false;
            const auto window = facts.windows->find(*entry.serverID);
            if (window == facts.windows->end()) return false;
            // One segment with a translation is enough. Only segments held in the window are
            // looked at, so a recording without a window has already failed above.
            return std::any_of(window->second.segments.begin(), window->second.segments.end(),
                               [](const ServerSegment& s) { return s.translations && !s.translations->empty(); });
        }
    }
    return true;
}

// ICU takes a time as a double of milliseconds since the epoch.
double millisOf(TimePoint time) { return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count(); }

struct Week {
    int year = 0;
    int week = 0;
    bool operator==(const Week&) const = default;
};

// Moves the given calendar to `millis` and leaves it there. ICU calls do nothing once the status
// has failed, so one check at the end covers all three.
std::optional<Week> weekOf(icu::Calendar& calendar, double millis) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(millis, status);
    // The year that belongs to the week number, not the calendar year. 30 December 2024 lies in
    // week 1 of 2025; paired with 2024 it would equal the first week of January 2024.
    const int year = calendar.get(UCAL_YEAR_WOY, status);
    const int week = calendar.get(UCAL_WEEK_OF_YEAR, status);
    if (U_FAILURE(status)) return std::nullopt;
    return Week{year, week};
}

}  // namespace

std::vector<MeetingLibraryEntry> visibleEntries(const HomeFacts& facts, std::string_view search, HomeFilter filter) {
    std::set<UUID> serverIDs;
    for (const ServerRecording& r : facts.serverRecordings) serverIDs.insert(r.id);
    const bool includesMe =
        facts.people && facts.me && facts.people->contains(text::lowercased(*facts.me, "en_US_POSIX"));
    std::vector<MeetingLibraryEntry> result;
    for (const MeetingLibraryEntry& entry : facts.entries) {
        if (!search.empty() && !text::localizedContains(entry.title, search, facts.locale)) continue;
        // With people chosen, a row known to the service stays only if facts.serverRecordings
        // holds it, and a row without a server id stays only if the signed-in user is among the
        // chosen. Creators are not compared here.
        if (facts.people) {
            if (entry.serverID ? !serverIDs.contains(*entry.serverID) : !includesMe) continue;
        }
        if (!passesFilter(facts, entry, filter)) continue;
        result.push_back(entry);
    }
    return result;
}

// Returns pointers into the caller's span, so the manifests must outlive the result. An unset
// recordedOffline or serverCompletionConfirmed counts as false.
std::vector<const RecordingManifest*> offlineRecordings(std::span<const RecordingManifest> recordings) {
    std::vector<const RecordingManifest*> result;
    for (const RecordingManifest& m : recordings) {
        if (m.recordedOffline.value_or(false) && m.capture == CaptureState::stopped && !m.deletedLocally &&
            !m.localAudioRemoved && !m.serverCompletionConfirmed.value_or(false)) {
            result.push_back(&m);
        }
    }
    return result;
}

std::vector<HomeGroup> groups(const std::vector<MeetingLibraryEntry>& visible,
                              const std::vector<const RecordingManifest*>& offline, TimePoint now,
                              std::string_view locale) {
    HomeGroup thisWeek{"This week", {}}, lastWeek{"Last week", {}}, earlier{"Earlier", {}};
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(std::string(locale).c_str());
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(where, status));
    std::optional<Week> current, previous;
    if (U_SUCCESS(status) && calendar) {
        current = weekOf(*calendar, millisOf(now));
        // weekOf takes any time, so the calendar is set to now again before stepping back.
        // Stepping by a week, rather than taking one off the week number, carries over the new
        // year: from week 1 of 2025 it reaches the last week of 2024, not week 0.
        calendar->setTime(millisOf(now), status);
        calendar->add(UCAL_WEEK_OF_YEAR, -1, status);
        if (U_SUCCESS(status)) previous = weekOf(*calendar, calendar->getTime(status));
    }
    for (const MeetingLibraryEntry& entry : visible) {
        const UUID id = entry.id();
        if (std::any_of(offline.begin(), offline.end(), [&](const RecordingManifest* m) { return m->id == id; })) {
            continue;
        }
        const std::optional<Week> week = calendar ? weekOf(*calendar, millisOf(entry.date)) : std::nullopt;
        if (week && current && *week == *current) {
            thisWeek.entries.push_back(entry);
        } else if (week && previous && *week == *previous) {
            lastWeek.entries.push_back(entry);
        } else {
            // Takes whatever matches neither week, including rows whose week could not be worked
            // out. If ICU gives no calendar, every row lands here and the list still shows.
            earlier.entries.push_back(entry);
        }
    }
    std::vector<HomeGroup> result;
    // Fixes the order of the groups and drops empty ones, so no title stands without rows. Within
    // a group the rows keep the order of `visible`.
    for (HomeGroup* group : {&thisWeek, &lastWeek, &earlier}) {
        if (!group->entries.empty()) result.push_back(std::move(*group));
    }
    return result;
}

std::optional<MeetingLibraryEntry> previewEntry(const std::vector<MeetingLibraryEntry>& visible,
                                                const std::optional<UUID>& selected) {
    if (visible.empty()) return std::nullopt;
    // A selection that the search or a filter has hidden is not an error: the choice falls through
    // to the defaults below.
    if (selected) {
        for (const auto& entry : visible) {
            if (entry.id() == *selected) return entry;
        }
    }
    for (const auto& entry : visible) {
        if (entry.state != MeetingLibraryEntry::State::recording) return entry;
    }
    return visible.front();
}

std::string weekTotalText(double seconds) {
    // Zero, negative and NaN input all become 0, since none of them is greater than 0. Fractions
    // of a second are cut off.
    const auto s = seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
    // 7500 seconds are 125 whole minutes, which leaves 5 here, and 7500 / 3600 gives 2: "2 h 5 m".
    // 3599 seconds stay below the hour and read "59 m".
    const std::int64_t m = (s / 60) % 60;
    if (s > 3599) return std::to_string(s / 3600) + " h " + std::to_string(m) + " m";
    return std::to_string(m) + " m";
}

std::optional<std::string> accessEndedNotice(const RecordingsShown& model) {
    if (model.grant().get() || model.offlineIdentity().get()) return std::nullopt;
    return model.notice().get();
}

std::optional<std::string> homeNotice(const RecordingsShown& model, bool dialogShown) {
    // Comes before the dialog test, so a dialog never hides the reason why access ended.
    if (!model.grant().get() && !model.offlineIdentity().get()) return model.notice().get();
    if (dialogShown) return std::nullopt;
    return model.notice().get();
}

std::string headerSubtitle(const HomeFacts& facts) {
    const std::size_t count = facts.entries.size();
    double week = 0;
    // Seven days back from now, not the calendar week that groups uses, so a recording listed
    // under "Last week" can still count towards this total.
    const TimePoint since = facts.now - std::chrono::seconds(604'800);
    for (const RecordingManifest& m : facts.recordings) {
        if (m.deletedLocally || !(m.createdAt > since)) continue;
        // A recording with no elapsed value adds nothing to the total. The count below, by
        // contrast, takes in all entries, whatever the search or filter hides.
        if (auto found = facts.elapsed.find(m.id); found != facts.elapsed.end()) week += found->second;
    }
    return "Meetings, voice notes and imported audio \u2014 transcribed, translatable, and ready for actions. " +
           std::to_string(count) + " recording" + (count == 1 ? "" : "s") + " \u00b7 " + weekTotalText(week) +
           " this week.";
}

std::string emptyText(std::string_view search) {
    if (search.empty()) return "No recordings yet. Record a meeting or import audio to start.";
    return "No recording matches \u201c" + std::string(search) + "\u201d.";
}

std::string peopleLabel(const std::optional<std::set<std::string>>& people) {
    if (!people) return "People: everyone";
    return "People: " + std::to_string(people->size()) + " chosen";
}

}  // namespace RecordingsHome
}  // namespace orvan
