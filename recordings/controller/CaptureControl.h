#pragma once

// Capture control as the new-recording sheet and the recorder use it: starting a recording (and the offer to
// record on this computer only that a start may turn into), pausing and finishing it, and what the recorder
// shows of the running capture (its levels, its live lanes and their holds, its inputs, the last sleep and
// wake). Main thread only; the tasks it hands out run on the main loop.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/live/LiveLane.h"
#include "recordings/meeting/MeetingView.h"
#include "recordings/service/UploadRecords.h"

namespace orvan {

// The meeting another device captures now, as the capture-activity reply names it.
struct CaptureActivityMeeting {
    UUID id;
    std::optional<std::string> title;
    std::optional<std::string> captureDeviceId;
    std::optional<std::string> captureDevicePlatform;
    bool operator==(const CaptureActivityMeeting&) const = default;
};

// An offer to record on this computer only.
struct RecordOfflineOffer {
    enum class Kind { elsewhere, offline, noConnection, unreachable };
    struct Reason {
        Kind kind = Kind::offline;
        std::optional<CaptureActivityMeeting> meeting;  // elsewhere only
        static Reason elsewhere(CaptureActivityMeeting m) { return {Kind::elsewhere, std::move(m)}; }
        static Reason of(Kind kind) { return {kind, std::nullopt}; }
        bool operator==(const Reason&) const = default;
    };
    std::optional<std::string> title;
    Reason reason;
    bool operator==(const RecordOfflineOffer&) const = default;
};

class CaptureControl {
public:
    virtual ~CaptureControl() = default;

    // ---- Starting ----
    // True from a start's beginning until it recorded, failed or turned into an offer.
    virtual const ObservableValue<bool>& startingRecording() const = 0;
    // Starts a recording of `sources` (on this computer only when `offline`; live even where the service said
    // another device records, when `tryLiveAnyway`), linked to a chat and with a preferred microphone when
    // given. A refusal or failure sets the notice or the offer, never throws.
    virtual Task<void> startRecording(std::optional<std::string> title, std::vector<SourceKind> sources, bool offline,
                                      bool tryLiveAnyway, std::optional<std::string> linkChat,
                                      std::optional<std::string> microphone) = 0;
    // The offer a refused start made to record on this computer only; none when there is none.
    virtual const ObservableValue<std::optional<RecordOfflineOffer>>& offerRecordOffline() const = 0;
    // The offer was taken up or set aside: it goes.
    virtual void dismissOfflineOffer() = 0;
    // Whether the notice's way on is signing in again (the service refused the sign-in); false without a notice.
    virtual const ObservableValue<bool>& noticeOffersSignIn() const = 0;
    // Signs the account in again, as a notice that offers it asks.
    virtual void signInAgain() = 0;
    // The live translation chosen for the recording being captured, sent only when it differs from the
    // account's defaults.
    virtual Task<void> saveTranslationSettings(bool enabled, std::string targetLanguage) = 0;

    // ---- The running capture ----
    virtual Task<void> togglePause() = 0;
    // Finishes the active recording; true when one was finished (an empty one is discarded instead).
    virtual Task<bool> finishRecording() = 0;
    // Whether the removal of the empty recording is under way.
    virtual bool discarding(const UUID& id) const = 0;
    // Asks the service about access again (the recorder's "Try again" after access failed).
    virtual Task<void> validateAccess() = 0;
    // Starts the recording's live delivery again.
    virtual Task<void> retryLiveRecording(UUID id) = 0;
    // One of the recorder's lane actions on the recording ("continue_offline", "go_live", "stay_live",
    // "sign_in_again", ...).
    virtual void performRecorderAction(const UUID& id, std::string_view action) = 0;

    // The running capture's stored length, level and per-source levels; none while nothing records.
    virtual const ObservableValue<std::optional<MacCapture::Telemetry>>& telemetry() const = 0;
    // Each live recording's lane: what the service made of it so far, and how its delivery goes.
    virtual const ObservableValue<std::map<UUID, MeetingView::Result>>& laneViews() const = 0;
    virtual const ObservableValue<std::map<UUID, LiveLane::Status>>& laneStatuses() const = 0;
    // The live checkpoint the service holds back, by recording.
    virtual const ObservableValue<std::map<UUID, RemoteCoverage::LiveCheckpointInfo>>& liveHolds() const = 0;
    // The last input a recording switched to, by recording: its name and when.
    virtual const ObservableValue<std::map<UUID, std::pair<std::string, TimePoint>>>& switched() const = 0;
    // The sources the running capture records.
    virtual const ObservableValue<std::vector<SourceKind>>& activeSources() const = 0;
    // When the system last went to sleep and woke.
    virtual const ObservableValue<std::optional<TimePoint>>& sleptAt() const = 0;
    virtual const ObservableValue<std::optional<TimePoint>>& wokeAt() const = 0;
};

}  // namespace orvan
