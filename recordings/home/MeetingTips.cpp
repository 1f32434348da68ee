/*
 * Turns what a user did into at most one tip to show, and keeps that record per identity as a JSON
 * text in the user defaults. The record, mark and dismiss calls change a MeetingTipState in memory
 * only. next reads it together with the caller's Context and changes nothing, so a tip that was
 * shown has to be reported through markShown, and the state written with save, for either to count
 * later. rawValue ties the enum to the names held in the state's sets and in storage. load gives
 * back a whole record or an empty state, never a part of one.
 */
#include "recordings/home/MeetingTips.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

// These texts are stored in the used, shown and dismissed sets. Changing one would leave earlier
// marks unmatched, and next could choose that tip again.
std::string_view rawValue(MeetingTip tip) {
    switch (tip) {
        case MeetingTip::share: return "share";
        case MeetingTip::outputs: return "outputs";
        case MeetingTip::chat: return "chat";
        case MeetingTip::speakers: return "speakers";
        case MeetingTip::translate: return "translate";
        case MeetingTip::search: return "search";
        case MeetingTip::minimise: return "minimise";
        case MeetingTip::wifi: return "wifi";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new enumerator has no text.
    return {};
}

// Searches through rawValue, so the two directions cannot drift apart. The match is exact and
// case-sensitive: "wifi" is found, while "WiFi" and an empty text give nullopt.
std::optional<MeetingTip> meetingTip(std::string_view text) {
    for (MeetingTip tip : allMeetingTips)
        if (rawValue(tip) == text) return tip;
    return std::nullopt;
}

// The views point at string literals, so callers may keep them for as long as the program runs.
std::string_view message(MeetingTip tip) {
    switch (tip) {
        case MeetingTip::share: return "Share voice notes from WhatsApp or Voice Memos straight to Orvan.";
        case MeetingTip::outputs: return "Turn a meeting into minutes in Outputs.";
        case MeetingTip::chat: return "Ask Chat what was decided.";
        case MeetingTip::speakers: return "Tap a speaker name to rename them.";
        case MeetingTip::translate: return "Translate a transcript with Translate.";
        case MeetingTip::search: return "Search looks inside transcripts too.";
        case MeetingTip::minimise: return "Swipe the recorder down to browse.";
        case MeetingTip::wifi: return "Change Upload over Wi-Fi only in Settings.";
    }
    return {};
}

std::string_view guide(MeetingTip tip) {
    switch (tip) {
        case MeetingTip::share: return "Share from other apps";
        case MeetingTip::outputs: return "Create outputs";
        case MeetingTip::chat: return "Read and chat";
        case MeetingTip::speakers: return "Rename speakers";
        case MeetingTip::translate: return "Translate a transcript";
        case MeetingTip::search: return "Search meetings";
        case MeetingTip::minimise: return "Record a meeting";
        case MeetingTip::wifi: return "Uploads and recovery";
    }
    return {};
}

namespace {

// next asks only whether two distinct ids were seen, so a third would change nothing. The ids 1,
// 1, 2, 3 leave {1, 2}.
void capped(std::set<UUID>& ids, UUID id) {
    if (ids.size() < 2) ids.insert(id);
}

}  // namespace

void MeetingTipState::recordManualImport(UUID id) { capped(manualImports, id); }
void MeetingTipState::recordOpenedMeeting(UUID id) { capped(openedMeetings, id); }
void MeetingTipState::recordWifiWait(UUID id) { capped(wifiWaits, id); }

void MeetingTipState::recordWifiWait(const RecordingManifest& manifest, bool wifiOnly, bool usingWifi,
                                     bool mobileOverride) {
    // Audio counts as waiting for Wi-Fi only when the setting holds it back right now: no Wi-Fi in
    // use and no override for mobile data.
    if (!wifiOnly || usingWifi || mobileOverride) return;
    if (manifest.deletedLocally || manifest.localAudioRemoved || manifest.capture == CaptureState::importing) return;
    if (manifest.ranges.empty()) return;
    // One range missing from durableRangeIDs is enough: with ranges 1 and 2 and only 1 durable,
    // the recording still waits.
    const bool undelivered = std::any_of(manifest.ranges.begin(), manifest.ranges.end(), [&](const AudioRange& range) {
        return !manifest.durableRangeIDs.contains(range.id);
    });
    // Stores the recording's id, not the range's, so one recording that waits many times counts
    // once and the wifi tip needs two different recordings.
    if (undelivered) recordWifiWait(manifest.id);
}

// Has two effects on next: the name takes this tip out of the choice, and the time starts the
// seven-day pause for all tips.
void MeetingTipState::markShown(MeetingTip tip, TimePoint now) {
    shown.insert(std::string(rawValue(tip)));
    lastShownAt = now;
}

// Leaves lastShownAt alone, so using a feature rules out its tip without delaying the others.
void MeetingTipState::markUsed(MeetingTip tip) { used.insert(std::string(rawValue(tip))); }
// Dismissing the same tip twice adds one name, and so counts once towards the three that silence
// all tips.
void MeetingTipState::dismiss(MeetingTip tip) { dismissed.insert(std::string(rawValue(tip))); }

std::optional<MeetingTip> MeetingTipState::next(const Context& context, bool sessionHasShownTip, TimePoint now) const {
    if (sessionHasShownTip || context.recording || context.otherHint) return std::nullopt;
    // Counts stored names, including ones this client does not know.
    if (dismissed.size() >= 3) return std::nullopt;
    // Exactly 604,800 s after the last tip the pause is over; at 604,799 s it is not. A
    // lastShownAt in the future gives a negative difference, which also blocks, until a week after
    // that time.
    if (lastShownAt && now - *lastShownAt < std::chrono::seconds(604'800)) return std::nullopt;
    // The order of allMeetingTips is the priority: when both share and wifi qualify, share wins.
    for (MeetingTip tip : allMeetingTips) {
        const std::string name(rawValue(tip));
        if (used.contains(name) || shown.contains(name) || dismissed.contains(name)) continue;
        bool trigger = false;
        switch (tip) {
            case MeetingTip::share: trigger = manualImports.size() >= 2; break;
            case MeetingTip::outputs: trigger = context.readyMeeting; break;
            case MeetingTip::chat: trigger = openedMeetings.size() >= 2; break;
            case MeetingTip::speakers: trigger = context.meetingCount >= 3 && context.unnamedSpeakers; break;
            case MeetingTip::translate: trigger = context.foreignTranscript; break;
            case MeetingTip::search: trigger = context.meetingCount >= 5; break;
            case MeetingTip::minimise: trigger = hasRecorded; break;
            case MeetingTip::wifi: trigger = wifiWaits.size() >= 2; break;
        }
        if (trigger) return tip;
    }
    return std::nullopt;
}

namespace MeetingTipPreferences {
namespace {

// An item that is no string or no UUID throws, which makes load drop the whole record rather than
// the one id.
std::set<UUID> idsOf(const nlohmann::json& array) {
    std::set<UUID> out;
    for (const nlohmann::json& item : array) {
        std::optional<UUID> id = UUID::parse(item.get<std::string>());
        if (!id) throw std::invalid_argument("not a UUID");
        out.insert(*id);
    }
    return out;
}

// Names are not checked against meetingTip, which is how unknown ones survive a load followed by a
// save.
std::set<std::string> namesOf(const nlohmann::json& array) {
    std::set<std::string> out;
    for (const nlohmann::json& item : array) out.insert(item.get<std::string>());
    return out;
}

// An absent key and a null both mean "not set"; a value of an unfitting type makes get throw.
template <class T>
std::optional<T> optionalOf(const nlohmann::json& json, const char* key) {
    // The contains test has to come first, since operator[] on a const json must not be given a
    // missing key.
    if (!json.contains(key) || json[key].is_null()) return std::nullopt;
    return json[key].get<T>();
}

// Without the array test, a range-for would take a bare string as a single item and null as an
// empty list. The reference points into json, which has to outlive it.
const nlohmann::json& arrayAt(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    if (!value.is_array()) throw std::invalid_argument("not an array");
    return value;
}

}  // namespace

std::string key(const Identity& identity) { return "parvels.tips." + identity.storageID(); }

MeetingTipState load(const Identity& identity, const UserDefaults& defaults) {
    const std::optional<Bytes> data = defaults.data(key(identity));
    if (!data) return {};
    try {
        const nlohmann::json json = parseJson(*data);
        MeetingTipState state;
        state.manualImports = idsOf(arrayAt(json, "manualImports"));
        state.openedMeetings = idsOf(arrayAt(json, "openedMeetings"));
        state.wifiWaits = idsOf(arrayAt(json, "wifiWaits"));
        state.used = namesOf(arrayAt(json, "used"));
        state.shown = namesOf(arrayAt(json, "shown"));
        state.dismissed = namesOf(arrayAt(json, "dismissed"));
        if (const auto seconds = optionalOf<double>(json, "lastShownAt")) {
            if (!json["lastShownAt"].is_number()) return {};
            state.lastShownAt = fromReferenceSeconds(*seconds);
        }
        // get<std::int64_t> would cut a fraction such as 7.5 down to 7, so anything but an integer
        // is turned away before the read below.
        if (json.contains("serverGeneration") && !json["serverGeneration"].is_null() &&
            !json["serverGeneration"].is_number_integer())
            return {};
        state.observedUnnamedSpeakers = optionalOf<bool>(json, "observedUnnamedSpeakers");
        state.observedForeignTranscript = optionalOf<bool>(json, "observedForeignTranscript");
        state.lastWhatsNewVersion = optionalOf<std::string>(json, "lastWhatsNewVersion");
        state.pendingWhatsNewVersion = optionalOf<std::string>(json, "pendingWhatsNewVersion");
        state.serverGeneration = optionalOf<std::int64_t>(json, "serverGeneration");
        // Required, unlike the optional fields above: save writes it each time, and a record
        // without it is rejected.
        state.hasRecorded = json.at("hasRecorded").get<bool>();
        return state;
    } catch (const std::exception&) {
        // Fields already read are lost with the local state, so callers never see a half-filled
        // record.
        return {};
    }
}

void save(const MeetingTipState& state, const Identity& identity, UserDefaults& defaults) {
    nlohmann::ordered_json json;
    const auto ids = [](const std::set<UUID>& set) {
        // Starting from array() makes an empty set come out as [] and not as null, which arrayAt
        // would reject on the next load.
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const UUID& id : set) out.push_back(id.uppercase());
        return out;
    };
    const auto names = [](const std::set<std::string>& set) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const std::string& name : set) out.push_back(name);
        return out;
    };
    json["manualImports"] = ids(state.manualImports);
    json["openedMeetings"] = ids(state.openedMeetings);
    json["wifiWaits"] = ids(state.wifiWaits);
    json["used"] = names(state.used);
    json["shown"] = names(state.shown);
    json["dismissed"] = names(state.dismissed);
    // Unset optionals get no key at all, and optionalOf reads that absence back as unset.
    if (state.lastShownAt) json["lastShownAt"] = toReferenceSeconds(*state.lastShownAt);
    if (state.observedUnnamedSpeakers) json["observedUnnamedSpeakers"] = *state.observedUnnamedSpeakers;
    if (state.observedForeignTranscript) json["observedForeignTranscript"] = *state.observedForeignTranscript;
    if (state.lastWhatsNewVersion) json["lastWhatsNewVersion"] = *state.lastWhatsNewVersion;
    if (state.pendingWhatsNewVersion) json["pendingWhatsNewVersion"] = *state.pendingWhatsNewVersion;
    if (state.serverGeneration) json["serverGeneration"] = *state.serverGeneration;
    json["hasRecorded"] = state.hasRecorded;
    std::string text;
    try {
        text = json.dump();
    } catch (const std::exception&) {
        return;  // a text that is no UTF-8: the earlier record stays
    }
    defaults.set(key(identity), toBytes(text));
}

void reset(const Identity& identity, UserDefaults& defaults) { defaults.remove(key(identity)); }

}  // namespace MeetingTipPreferences

}  // namespace orvan
