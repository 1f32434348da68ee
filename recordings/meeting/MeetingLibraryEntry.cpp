/*
 * Builds the meetings list by joining local manifests with service rows, and keeps the times at
 * which shared meetings were opened. The merge links both sides by service id, filters and sorts
 * light records of pointers, and only then makes the rows, taking each local row's state from
 * deriveState. These pointers lead into the two input lists, which therefore have to stay
 * unchanged until the merge returns. Names, labels and attention flags come from one table indexed
 * by state.
 */
#include "recordings/meeting/MeetingLibraryEntry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <unicode/locid.h>

#include "base/Collation.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

using State = MeetingLibraryEntry::State;

// The views point to string literals, so what toString() and label() return stays valid for the
// whole run of the program.
struct StateRow {
    State state;
    std::string_view name;
    std::string_view label;
    bool needsAttention;
};

// The rows have to stand in the order of the enumerators, because row() uses the state's value as
// the index: saved is 11 and reads the twelfth row. A new state needs its row at the same position
// and a larger array size.
constexpr std::array<StateRow, 13> kStates = {{
    {State::ready, "ready", "", false},
    {State::recording, "recording", "Recording", false},
    {State::paused, "paused", "Paused", false},
    {State::preparing, "preparing", "Preparing audio", false},
    {State::sending, "sending", "Sending audio", false},
    {State::transcribing, "transcribing", "Transcribing", false},
    {State::credit, "credit", "Waiting for credit", true},
    {State::connection, "connection", "Waiting for connection", false},
    {State::access, "access", "Check account access", true},
    {State::interrupted, "interrupted", "Recording interrupted", true},
    {State::attention, "attention", "Needs attention", true},
    {State::saved, "saved", "Saved on this computer", false},
    {State::empty, "empty", "Nothing recorded", true},
}};

const StateRow& row(State state) { return kStates[static_cast<std::size_t>(state)]; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a part of the caller's text without copying it, so the text has to outlive the result.
// Text made only of blanks gives an empty view.
std::string_view trimmedQuery(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The server pointer is null when the service did not list the recording. The row then has the
// manifest's title, and its state is derived without a phase.
MeetingLibraryEntry localRow(const RecordingManifest& m, const ServerRecording* server, const RangeFacts& facts) {
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.serverID = m.serverRecordingID;
    entry.title = server ? server->title : m.title;
    entry.date = m.createdAt;
    entry.state = MeetingLibraryEntry::deriveState(
        m, server ? std::optional<std::string>(server->phase) : std::nullopt, facts);
    const auto total = static_cast<double>(facts.samples);
    const auto durable = static_cast<double>(facts.durableSamples);
    // At 16000 samples a second, 32000 samples give 2.0 seconds. A rate of zero gives 0 instead of
    // a division by zero.
    entry.savedSeconds = m.sampleRate > 0 ? total / static_cast<double>(m.sampleRate) : 0;
    entry.hasSavedAudio = !m.ranges.empty();
    entry.sharedSourceBytes = m.sharedSourceBytes;
    entry.justShared = m.sharedSourceBytes.has_value() && !m.sharedOpenedAt.has_value();
    // The fraction is cut off, not rounded: 24000 durable samples of 32000 give 75, and 2999 of
    // 3000 give 99. Without samples the value stays unset, which is different from 0, where audio
    // exists but none of it is durable.
    if (!m.ranges.empty() && total >= 1)
        entry.deliveryPercent = static_cast<std::int64_t>(std::clamp(durable / total * 100.0, 0.0, 100.0));
    return entry;
}

}  // namespace

std::string_view toString(State state) { return row(state).name; }
std::string_view label(State state) { return row(state).label; }
bool needsAttention(State state) { return row(state).needsAttention; }

// Compares exactly, upper and lower case included, so "Ready" is not found.
std::optional<State> parseMeetingLibraryState(std::string_view text) {
    for (const StateRow& r : kStates)
        if (r.name == text) return r.state;
    return std::nullopt;
}

UUID MeetingLibraryEntry::id() const { return localID ? *localID : serverID.value_or(UUID()); }

State MeetingLibraryEntry::deriveState(const RecordingManifest& m, const std::optional<std::string>& phase) {
    // The ranges are added up only when the state turns on them.
    const bool onRanges = m.capture == CaptureState::stopped && m.serverRecordingID && !m.ranges.empty();
    return deriveState(m, phase, onRanges ? rangeFactsOf(m) : RangeFacts{});
}

State MeetingLibraryEntry::deriveState(const RecordingManifest& m, const std::optional<std::string>& phase,
                                       const RangeFacts& facts) {
    // A capture that is not stopped decides alone: a recording still running stays in that state
    // even when the phase is "complete".
    switch (m.capture) {
        case CaptureState::recording: return State::recording;
        case CaptureState::paused: return State::paused;
        case CaptureState::interrupted: return State::interrupted;
        case CaptureState::importing: return State::preparing;
        case CaptureState::stopped: break;
    }
    // From here the first match wins, so the order is the rule. Waiting for the network ranks
    // below "pending_credit" but above "complete": with the latter phase the row still shows
    // connection.
    if (m.processing == ProcessingState::needsAttention || m.liveError) return State::attention;
    if (m.processing == ProcessingState::waitingForAccess) return State::access;
    if (m.processing == ProcessingState::waitingForCredit) return State::credit;
    if (phase == "pending_credit") return State::credit;
    if (m.processing == ProcessingState::waitingForNetwork) return State::connection;
    if (phase == "complete") return State::ready;
    if (m.serverCompletionConfirmed.value_or(false)) return State::ready;
    // An import without ranges is not empty, since its source exists. It goes on to the checks
    // below and is saved as long as it has no service id.
    if (m.ranges.empty() && !m.importedSourceName) return State::empty;
    if (!m.serverRecordingID) return State::saved;
    return facts.allDurable ? State::transcribing : State::sending;
}

std::vector<MeetingLibraryEntry> MeetingLibraryEntry::merge(const std::vector<RecordingManifest>& local,
                                                            const std::vector<ServerRecording>& remote,
                                                            std::string_view query, bool remoteMatchesQuery,
                                                            std::string_view locale,
                                                            const std::function<RangeFacts(const RecordingManifest&)>&
                                                                rangeFacts) {
    // Ids compared as their bytes are, which is also the order of their upper-case text.
    const auto before = [](const UUID& a, const UUID& b) {
        return std::memcmp(a.bytes.data(), b.bytes.data(), 16) < 0;
    };
    // The service rows the local recordings link to, looked up in a sorted list (thousands of service rows make
    // no table of their own); each keeps the first service row of its id.
    struct Link {
        UUID id;
        const ServerRecording* server = nullptr;
    };
    std::vector<const RecordingManifest*> kept;
    std::vector<Link> links;
    for (const RecordingManifest& m : local) {
        // Skipped before the links are collected, so the service row of a recording deleted here
        // finds no link and appears as a row of its own.
        if (m.deletedLocally || m.localAudioRemoved) continue;
        kept.push_back(&m);
        if (m.serverRecordingID) links.push_back({*m.serverRecordingID});
    }
    const auto byID = [&](const Link& a, const Link& b) { return before(a.id, b.id); };
    // Sorting has to come first: unique removes only neighbours, and linkOf searches by halves
    // with this same comparison. Two manifests with one service id share a single link.
    std::sort(links.begin(), links.end(), byID);
    links.erase(std::unique(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.id == b.id; }),
                links.end());
    const auto linkOf = [&](const UUID& id) -> Link* {
        const auto at = std::lower_bound(links.begin(), links.end(), Link{id}, byID);
        return at != links.end() && at->id == id ? &*at : nullptr;
    };

    // Each row's source, ordered before any row is made: every row is then made once, in its place.
    struct Source {
        TimePoint date;
        UUID id;  // the row's id: the local id, else the service id
        const RecordingManifest* local = nullptr;
        const ServerRecording* server = nullptr;
    };
    std::vector<Source> sources;
    sources.reserve(kept.size() + remote.size());
    std::vector<bool> linkedRow(remote.size(), false);
    for (std::size_t i = 0; i < remote.size(); ++i) {
        Link* link = linkOf(remote[i].id);
        if (!link) continue;
        // Only the first service row of an id supplies the data, but each one is marked as linked.
        // A repeated row of a linked id therefore disappears, while repeated rows without a local
        // recording are all listed.
        if (!link->server) link->server = &remote[i];
        linkedRow[i] = true;
    }
    for (const RecordingManifest* m : kept) {
        // The link is found for every manifest that has a service id, since the loop above added
        // those ids. Its server pointer is still null if the service did not list the row.
        const ServerRecording* server = m->serverRecordingID ? linkOf(*m->serverRecordingID)->server : nullptr;
        sources.push_back({m->createdAt, m->id, m, server});
    }
    for (std::size_t i = 0; i < remote.size(); ++i)
        if (!linkedRow[i]) sources.push_back({remote[i].createdAt, remote[i].id, nullptr, &remote[i]});

    if (const std::string_view q = trimmedQuery(query); !q.empty()) {
        const std::string localeName = locale.empty() ? icu::Locale::getDefault().getName() : std::string(locale);
        // Secondary strength ignores case but not accents: "CAFÉ" finds "Café planning" and "cafe"
        // does not.
        const auto collator = text::Collator::shared(localeName, {.strength = text::CollationStrength::secondary});
        std::erase_if(sources, [&](const Source& source) {
            const std::string& title = source.server ? source.server->title : source.local->title;
            if (collator->contains(title, q)) return false;
            // A row the service listed (a local one linked to a listed service row) matched there already.
            return !(remoteMatchesQuery && source.server);
        });
    }
    // Stable, so service rows with the same date and the same id keep the order in which the
    // service sent them.
    std::stable_sort(sources.begin(), sources.end(), [&](const Source& a, const Source& b) {
        if (a.date != b.date) return a.date > b.date;
        return before(a.id, b.id);
    });

    std::vector<MeetingLibraryEntry> rows;
    rows.reserve(sources.size());
    for (const Source& source : sources) {
        if (source.local) {
            // Comes after the filter, so the ranges of recordings that the query removed are not
            // added up.
            rows.push_back(localRow(*source.local, source.server,
                                    rangeFacts ? rangeFacts(*source.local) : rangeFactsOf(*source.local)));
            continue;
        }
        const ServerRecording& r = *source.server;
        MeetingLibraryEntry& entry = rows.emplace_back();
        entry.serverID = r.id;
        entry.title = r.title;
        entry.date = r.createdAt;
        // Any other phase, "recording" among them, shows as transcribing.
        entry.state = r.phase == "complete"         ? State::ready
                      : r.phase == "pending_credit" ? State::credit
                                                    : State::transcribing;
    }
    return rows;
}

// The identity is part of the key, so a meeting opened under one identity stays unopened under
// another. Marks already stored are found only while this text keeps its form.
std::string SharedMeetingReadState::key(const UUID& recording, const Identity& identity) {
    return "parvels.shared.opened." + identity.storageID() + "." + recording.uppercase();
}

// Writes without looking for an earlier mark, so a second call replaces the time of the first.
void SharedMeetingReadState::mark(const UUID& recording, const Identity& identity, UserDefaults& defaults,
                                  TimePoint now) {
    defaults.set(key(recording, identity), DefaultsValue(DefaultsValue::Date(now)));
}

std::optional<TimePoint> SharedMeetingReadState::opened(const UUID& recording, const Identity& identity,
                                                        const UserDefaults& defaults) {
    // A stored value that is not a date, such as a plain string, counts as not opened.
    auto date = defaults.date(key(recording, identity));
    if (!date) return std::nullopt;
    return std::chrono::time_point_cast<TimePoint::duration>(*date);
}

}  // namespace orvan
