#pragma once

// The guidance tips of the recordings client: the eight kinds with their texts, the local record of an
// identity's guidance (what the user did that makes a tip worth showing, which tips were used, shown or
// dismissed, when one was last shown), the rule that picks the one tip to show now, and the record's storage
// in the user defaults ("parvels.tips." + storage id). Tip names from a newer client are kept as they stand
// through storage and never chosen.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class UserDefaults;

enum class MeetingTip { share, outputs, chat, speakers, translate, search, minimise, wifi };

inline constexpr std::array<MeetingTip, 8> allMeetingTips{
    MeetingTip::share,     MeetingTip::outputs, MeetingTip::chat,     MeetingTip::speakers,
    MeetingTip::translate, MeetingTip::search,  MeetingTip::minimise, MeetingTip::wifi};

std::string_view rawValue(MeetingTip tip);
std::optional<MeetingTip> meetingTip(std::string_view rawValue);
std::string_view message(MeetingTip tip);
std::string_view guide(MeetingTip tip);

struct MeetingTipState {
    struct Context {
        std::int64_t meetingCount = 0;
        bool readyMeeting = false;
        bool unnamedSpeakers = false;
        bool foreignTranscript = false;
        bool recording = false;
        bool otherHint = false;

        bool operator==(const Context&) const = default;
    };

    // Each id set keeps the first two distinct ids.
    std::set<UUID> manualImports;
    std::set<UUID> openedMeetings;
    std::set<UUID> wifiWaits;
    // Tips by raw value; a name this client does not know is kept, never chosen.
    std::set<std::string> used;
    std::set<std::string> shown;
    std::set<std::string> dismissed;
    std::optional<TimePoint> lastShownAt;
    std::optional<bool> observedUnnamedSpeakers;
    std::optional<bool> observedForeignTranscript;
    std::optional<std::string> lastWhatsNewVersion;
    std::optional<std::string> pendingWhatsNewVersion;
    std::optional<std::int64_t> serverGeneration;
    bool hasRecorded = false;

    void recordManualImport(UUID id);
    void recordOpenedMeeting(UUID id);
    void recordWifiWait(UUID id);
    // Records the recording when uploads wait for Wi-Fi and it still has audio the service does not hold.
    void recordWifiWait(const RecordingManifest& manifest, bool wifiOnly, bool usingWifi, bool mobileOverride);
    void markShown(MeetingTip tip, TimePoint now);
    void markUsed(MeetingTip tip);
    void dismiss(MeetingTip tip);

    // None within a session that showed a tip, while recording or another hint shows, after three dismissals,
    // or within seven days of the last tip; else the first tip not used, shown or dismissed whose trigger holds.
    std::optional<MeetingTip> next(const Context& context, bool sessionHasShownTip, TimePoint now) const;

    bool operator==(const MeetingTipState&) const = default;
};

namespace MeetingTipPreferences {

std::string key(const Identity& identity);
// The stored state, or the empty one when there is none or it does not read.
MeetingTipState load(const Identity& identity, const UserDefaults& defaults);
void save(const MeetingTipState& state, const Identity& identity, UserDefaults& defaults);
void reset(const Identity& identity, UserDefaults& defaults);

}  // namespace MeetingTipPreferences

}  // namespace orvan
