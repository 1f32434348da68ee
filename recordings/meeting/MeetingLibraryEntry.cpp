#include "recordings/meeting/MeetingLibraryEntry.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include <unicode/locid.h>

#include "base/Collation.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

using State = MeetingLibraryEntry::State;

struct StateRow {
    State state;
    std::string_view name;
    std::string_view label;
    bool needsAttention;
};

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

std::int64_t rangeSamples(const AudioRange& range) { return range.endSample - range.startSample; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmedQuery(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

MeetingLibraryEntry localRow(const RecordingManifest& m, const ServerRecording* server) {
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.serverID = m.serverRecordingID;
    entry.title = server ? server->title : m.title;
    entry.date = m.createdAt;
    entry.state =
        MeetingLibraryEntry::deriveState(m, server ? std::optional<std::string>(server->phase) : std::nullopt);
    double total = 0;
    double durable = 0;
    for (const AudioRange& range : m.ranges) {
        const double samples = static_cast<double>(rangeSamples(range));
        total += samples;
        if (m.durableRangeIDs.contains(range.id)) durable += samples;
    }
    entry.savedSeconds = m.sampleRate > 0 ? total / static_cast<double>(m.sampleRate) : 0;
    entry.hasSavedAudio = !m.ranges.empty();
    entry.sharedSourceBytes = m.sharedSourceBytes;
    entry.justShared = m.sharedSourceBytes.has_value() && !m.sharedOpenedAt.has_value();
    if (!m.ranges.empty() && total >= 1)
        entry.deliveryPercent = static_cast<std::int64_t>(std::clamp(durable / total * 100.0, 0.0, 100.0));
    return entry;
}

}  // namespace

std::string_view toString(State state) { return row(state).name; }
std::string_view label(State state) { return row(state).label; }
bool needsAttention(State state) { return row(state).needsAttention; }

std::optional<State> parseMeetingLibraryState(std::string_view text) {
    for (const StateRow& r : kStates)
        if (r.name == text) return r.state;
    return std::nullopt;
}

UUID MeetingLibraryEntry::id() const { return localID ? *localID : serverID.value_or(UUID()); }

State MeetingLibraryEntry::deriveState(const RecordingManifest& m, const std::optional<std::string>& phase) {
    switch (m.capture) {
        case CaptureState::recording: return State::recording;
        case CaptureState::paused: return State::paused;
        case CaptureState::interrupted: return State::interrupted;
        case CaptureState::importing: return State::preparing;
        case CaptureState::stopped: break;
    }
    if (m.processing == ProcessingState::needsAttention || m.liveError) return State::attention;
    if (m.processing == ProcessingState::waitingForAccess) return State::access;
    if (m.processing == ProcessingState::waitingForCredit) return State::credit;
    if (phase == "pending_credit") return State::credit;
    if (m.processing == ProcessingState::waitingForNetwork) return State::connection;
    if (phase == "complete") return State::ready;
    if (m.serverCompletionConfirmed.value_or(false)) return State::ready;
    if (m.ranges.empty() && !m.importedSourceName) return State::empty;
    if (!m.serverRecordingID) return State::saved;
    const bool allDurable = std::all_of(m.ranges.begin(), m.ranges.end(),
                                        [&m](const AudioRange& range) { return m.durableRangeIDs.contains(range.id); });
    return allDurable ? State::transcribing : State::sending;
}

std::vector<MeetingLibraryEntry> MeetingLibraryEntry::merge(const std::vector<RecordingManifest>& local,
                                                            const std::vector<ServerRecording>& remote,
                                                            std::string_view query, bool remoteMatchesQuery,
                                                            std::string_view locale) {
    std::vector<const RecordingManifest*> kept;
    std::set<UUID> linked;
    for (const RecordingManifest& m : local) {
        if (m.deletedLocally || m.localAudioRemoved) continue;
        kept.push_back(&m);
        if (m.serverRecordingID) linked.insert(*m.serverRecordingID);
    }
    std::unordered_map<UUID, const ServerRecording*> index;
    index.reserve(remote.size());
    for (const ServerRecording& r : remote) index.try_emplace(r.id, &r);

    std::vector<MeetingLibraryEntry> rows;
    rows.reserve(kept.size() + remote.size());
    for (const RecordingManifest* m : kept) {
        const ServerRecording* server = nullptr;
        if (m->serverRecordingID) {
            if (auto it = index.find(*m->serverRecordingID); it != index.end()) server = it->second;
        }
        rows.push_back(localRow(*m, server));
    }
    for (const ServerRecording& r : remote) {
        if (linked.contains(r.id)) continue;
        MeetingLibraryEntry entry;
        entry.serverID = r.id;
        entry.title = r.title;
        entry.date = r.createdAt;
        entry.state = r.phase == "complete"         ? State::ready
                      : r.phase == "pending_credit" ? State::credit
                                                    : State::transcribing;
        rows.push_back(std::move(entry));
    }

    const std::string_view q = trimmedQuery(query);
    if (!q.empty()) {
        const std::string localeName = locale.empty() ? icu::Locale::getDefault().getName() : std::string(locale);
        const auto collator = text::Collator::shared(localeName, {.strength = text::CollationStrength::secondary});
        std::erase_if(rows, [&](const MeetingLibraryEntry& entry) {
            if (collator->contains(entry.title, q)) return false;
            return !(remoteMatchesQuery && entry.serverID && index.contains(*entry.serverID));
        });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MeetingLibraryEntry& a, const MeetingLibraryEntry& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.id().uppercase() < b.id().uppercase();
    });
    return rows;
}

std::string SharedMeetingReadState::key(const UUID& recording, const Identity& identity) {
    return "parvels.shared.opened." + identity.storageID() + "." + recording.uppercase();
}

void SharedMeetingReadState::mark(const UUID& recording, const Identity& identity, UserDefaults& defaults,
                                  TimePoint now) {
    defaults.set(key(recording, identity), DefaultsValue(DefaultsValue::Date(now)));
}

std::optional<TimePoint> SharedMeetingReadState::opened(const UUID& recording, const Identity& identity,
                                                        const UserDefaults& defaults) {
    auto date = defaults.date(key(recording, identity));
    if (!date) return std::nullopt;
    return std::chrono::time_point_cast<TimePoint::duration>(*date);
}

}  // namespace orvan
