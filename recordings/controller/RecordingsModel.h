#pragma once

// The recordings controller: the one object that knows every recording of the open store on this computer and
// drives it. Bound to one signed-in account at a time, it opens the sealed store of the account's identity
// (key in the keychain), loads and repairs the recordings in it, confirms access with the recordings service,
// and starts, pauses and finishes captures, explaining every stop.
//
// Main loop only. Every published value tells its observers of every write, also of an equal value; readers
// get and observe it, and only the controller's operations write it. Made only by create(): the
// callbacks it hands to the capture engine hold it weakly, and the tasks it starts are kept in its task scope
// (windDown() cancels them before the owner lets it go).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/jobs/DeliverySteps.h"
#include "launcher/foundation/OrvanKeychain.h"
#include "os/permissions/Permissions.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/CoreAudioDevices.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/StoreOpening.h"
#include "recordings/capture/StoreWork.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/capture/UploadQueue.h"
#include "recordings/controller/CaptureControl.h"
#include "recordings/controller/RecordingDelivery.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingOptions.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/controller/ServiceAccess.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/live/LiveLane.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/meeting/MeetingPublicLink.h"
#include "recordings/meeting/MeetingView.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/UploadRecords.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/RecordingProgress.h"

namespace orvan {

class ActionTemplates;
class StreamTransport;
class AudioImporter;
class VideoAudioExtractor;
class ControllerRequests;
class MeetingTranslation;
class PublicLinks;
class RecordingChatOpener;
class CopyTable;
class ForegroundTransfers;
class UploadDelivery;
class HTTPTransport;
class LiveDelivery;
class RecordingTranslation;
class ServerLibrary;
class LiveFirst;
class LiveStreaming;
class NetworkPathMonitor;
class RecordingIndicator;
class RepeatingTimer;
class SleepWakeSource;
class RecordingStore;
class RunLoop;
class UserDefaults;

class RecordingsModel;

namespace testing {
class RecordingsModelStage;
}

class RecordingsModel final : public std::enable_shared_from_this<RecordingsModel>,
                              public RecordingsShown,
                              public CaptureControl,
                              public RecordingOperations,
                              public RecordingDelivery {
public:
    // The account's capture activity on the service. Wire keys: "active_meeting", "uploads", "upload_limit",
    // "can_record" (required); a meeting's "id" is required too.
    struct CaptureActivity {
        using Meeting = CaptureActivityMeeting;
        std::optional<Meeting> activeMeeting;
        std::optional<std::int64_t> uploads;
        std::optional<std::int64_t> uploadLimit;
        bool canRecord = false;
        bool operator==(const CaptureActivity&) const = default;
    };

    // Makes an audio source of one kind; the microphone's preferred device may be given.
    using SourceFactory =
        std::function<std::shared_ptr<AudioSource>(SourceKind, const std::optional<AudioDeviceID>& microphone)>;

    struct Options {
        RunLoop* main = nullptr;     // the loop every operation runs on (its clock gives time)
        std::filesystem::path root;  // "Orvan/Recordings" in the user's application data
        // The shared keychain; made off the main loop the first time it is needed (making it may probe the
        // desktop's secret store).
        std::function<std::shared_ptr<OrvanKeychain>()> keychain;
        UserDefaults* defaults = nullptr;                              // the standard user defaults
        std::shared_ptr<HTTPTransport> session;                        // the process's shared transport
        std::shared_ptr<StreamTransport> streams;                      // the service's streams (feeds, runs, chat)
        std::string backendURL;                                        // the build environment's backend base address
        std::string storageSuffix;                                     // ".production" in production, else ""
        std::string deletedOnServerKey;                                // "orvan.recordings.deletedOnServer" + suffix
        MacCapture::FreeSpace freeSpace;                               // free bytes of the recordings' volume
        SourceFactory makeSource;                                      // the capture sources
        std::function<Task<bool>()> requestMicrophone;                 // asks for microphone access
        std::function<SystemAudioPermission()> systemAudioPermission;  // read without asking
        std::string locale = "en_US";               // ICU locale of the texts that hold dates and times
        std::function<void(std::string_view)> log;  // one line for the log (no secrets)
        RecordingIndicator* indicator = nullptr;    // kept in step with the active recording
        NetworkPathMonitor* network = nullptr;      // the network path, followed from the first account on
        SleepWakeSource* sleepWake = nullptr;       // system sleep and wake
        std::function<bool()> isActive;             // whether the app is the active one (always, when none)
        std::function<void()> signInAgain;          // re-authenticates the current account
        Executor* feeds = nullptr;     // where the server library's followed feeds run (the main loop when none)
        Executor* blocking = nullptr;  // keychain and folder work (blockingExecutor() when none)
        // The app's status-text table, or null when it is missing (CopyTable::sharedIfLoaded() when unset).
        std::function<const CopyTable*()> copyTable;
        // Where a video's sound is extracted before it is imported (the system's temporary folder when empty).
        std::filesystem::path temporaryFolder;
    };

    // Keychain base service of the recordings' items.
    static constexpr std::string_view kKeychainBase = "ai.tallwick.orvan.recordings";
    static constexpr std::string_view kMeetingAudioAllowedKey = "orvan.recordings.meetingAudioAllowed";
    static constexpr std::int64_t kLiveRangeSamples = 16000;
    static constexpr std::int64_t kLocalRangeSamples = 8000;
    static constexpr Duration kTickInterval = std::chrono::milliseconds(250);
    // A capture that is not live and has no end time stops four hours after it was created.
    static constexpr std::chrono::seconds kLengthLimit{14'400};

    static std::shared_ptr<RecordingsModel> create(Options options);
    ~RecordingsModel() override;
    RecordingsModel(const RecordingsModel&) = delete;
    RecordingsModel& operator=(const RecordingsModel&) = delete;

    // Cancels the tasks the controller started and waits for them (running the loop meanwhile), and finishes a
    // running capture's store work; the owner calls it before letting the controller go.
    void windDown();

    // ---- Published state: read and observed here, changed only by the operations below ----
    const ObservableValue<std::vector<RecordingManifest>>& recordings() const override { return recordings_; }
    const ObservableValue<std::optional<UUID>>& activeID() const override { return activeID_; }
    const ObservableValue<bool>& startingRecording() const override { return startingRecording_; }
    const ObservableValue<std::optional<AccessGrant>>& grant() const override { return grant_; }
    const ObservableValue<std::optional<Identity>>& offlineIdentity() const override { return offlineIdentity_; }
    const ObservableValue<bool>& liveAvailable() const { return liveAvailable_; }
    const ObservableValue<bool>& networkAllowed() const { return networkAllowed_; }
    const ObservableValue<std::optional<std::string>>& notice() const override { return notice_; }
    // Whether the notice's way on is signing in again (the service refused the sign-in); false without a notice.
    const ObservableValue<bool>& noticeOffersSignIn() const override { return noticeOffersSignIn_; }
    const ObservableValue<std::optional<RecordOfflineOffer>>& offerRecordOffline() const override {
        return offerRecordOffline_;
    }
    const ObservableValue<std::map<UUID, MeetingView::Result>>& laneViews() const override { return laneViews_; }
    const ObservableValue<std::map<UUID, LiveLane::Status>>& laneStatuses() const override { return laneStatuses_; }
    const ObservableValue<std::optional<TimePoint>>& sleptAt() const override { return sleptAt_; }
    const ObservableValue<std::optional<TimePoint>>& wokeAt() const override { return wokeAt_; }
    const ObservableValue<std::optional<MacCapture::Telemetry>>& telemetry() const override { return telemetry_; }
    const ObservableValue<std::map<UUID, RecorderStop>>& stops() const override { return stops_; }
    const ObservableValue<std::map<UUID, std::pair<std::string, TimePoint>>>& switched() const override {
        return switched_;
    }
    const ObservableValue<std::map<UUID, std::string>>& safetyUnavailable() const { return safetyUnavailable_; }
    const ObservableValue<std::map<UUID, RemoteCoverage::LiveCheckpointInfo>>& liveHolds() const override {
        return liveHolds_;
    }
    const ObservableValue<std::optional<CaptureActivity>>& captureActivity() const { return captureActivity_; }
    const ObservableValue<bool>& sending() const override { return sending_; }
    const ObservableValue<std::optional<UUID>>& sendingID() const override { return sendingID_; }
    const ObservableValue<std::map<UUID, UploadQueue::State>>& uploadStates() const override { return uploadStates_; }
    const ObservableValue<std::map<UUID, std::set<UUID>>>& sentParts() const { return sentParts_; }
    const ObservableValue<std::optional<ImportProgress>>& importing() const override { return importing_; }
    const ObservableValue<TimePoint>& now() const override { return now_; }
    const ObservableValue<std::shared_ptr<ServerLibrary>>& library() const override { return library_; }
    const ObservableValue<std::shared_ptr<ActionTemplates>>& actions() const override { return actions_; }
    const ObservableValue<std::shared_ptr<RecordingTranslation>>& translations() const { return translations_; }
    // Told of every change of the server library, so that views of the whole controller redraw.
    const Observable& changed() const override { return changed_; }
    const ObservableValue<std::vector<SourceKind>>& activeSources() const override { return activeSources_; }
    const ObservableValue<std::set<UUID>>& deletedOnServer() const { return deletedOnServer_; }
    // The end of access cut a running capture short: its audio waits here for the next sign-in of its account.
    // Set when access ends during a capture, cleared when access is confirmed again.
    const ObservableValue<bool>& captureCutShort() const { return captureCutShort_; }

    // ---- Plain state that other parts read ----
    std::int64_t recordingsChanges() const { return recordingsChanges_; }
    const std::shared_ptr<MacCapture>& capture() const { return capture_; }
    const ServiceClient& service() const override { return service_; }
    const std::optional<std::string>& token() const override { return token_; }
    const std::optional<std::string>& deviceID() const override { return deviceID_; }
    const std::shared_ptr<RecordingStore>& store() const { return store_; }
    // The per-recording options of the open store's identity.
    RecordingOptionsStore* options() { return options_ ? &*options_ : nullptr; }
    const std::shared_ptr<LiveStreaming>& liveStreaming() const { return liveStreaming_; }
    const std::shared_ptr<LiveDelivery>& liveDelivery() const { return liveDelivery_; }
    const std::filesystem::path& root() const { return config_.root; }
    std::int64_t transferGeneration() const { return transferGeneration_; }
    bool networkSatisfied() const { return networkSatisfied_; }
    bool loading() const { return opening_ != nullptr; }
    // How many of the tasks the controller started still run.
    std::size_t runningTasks() const { return tasks_.size(); }

    // ---- Account binding ----
    void useSession(std::string token, std::optional<std::string> deviceID);
    Task<void> signedOut();
    Task<void> endAccess(bool quietly);
    // The service refused a request made under `refused` (none: under the access the account's services were
    // given): the access ends as endAccess(false) does, unless a newer token of a sign-in again is held whose own
    // check decides.
    Task<void> accessRefused(std::optional<std::string> refused);
    // Whether a refusal under `refused` (as accessRefused takes it) is set aside for a newer token; says so in the
    // log.
    bool refusalSetAside(std::optional<std::string> refused) const;
    Task<void> validateAccess() override;
    bool canWorkOffline() const;
    std::optional<RecordingManifest> activeRecording() const;
    // The active recording as listed (no copy: a long capture holds thousands of ranges); valid until the list
    // changes.
    const RecordingManifest* activeManifest() const override;
    Task<std::optional<Identity>> rememberedIdentity() const;
    Task<void> openStore(Identity identity);

    // ---- Store key ----
    Task<void> rememberIdentity(Identity identity) const;
    static bool identityFolderInUse(const std::filesystem::path& root, const Identity& identity);
    struct OpenedStore {
        std::shared_ptr<RecordingStore> store;
        std::filesystem::path root;     // the recordings root, or its sub-folder named by the key
        RecordingOptionsStore options;  // what the identity's options file holds
    };
    // Finds, moves or makes the identity's store key and creates its store. Blocking; throws KeychainError or
    // the store's error.
    static OpenedStore openIdentityStore(std::shared_ptr<OrvanKeychain> keychain, KeychainName name,
                                         std::filesystem::path root, Identity identity, TimePoint now);

    // ---- Grant and loading ----
    Task<void> applyGrant(AccessGrant grant, std::string token);
    Task<std::vector<RecordingManifest>> loadRecordings(std::shared_ptr<RecordingStore> store, Identity identity,
                                                        std::filesystem::path root);
    Task<void> reconcileRecordings();
    std::vector<UUID> liveRecordingsToResume() const;
    Task<void> runAccessCheck();
    void applyManifest(const RecordingManifest& manifest);

    // ---- Grant test and capture activity ----
    bool hasValidGrant() const;
    // When the valid access was confirmed (none without one): what the service said before it may be asked again.
    std::optional<TimePoint> accessConfirmedAt() const override;
    Task<void> refreshCaptureActivity();

    // ---- Captures ----
    Task<void> startRecording(std::optional<std::string> title, std::vector<SourceKind> sources, bool offline,
                              bool tryLiveAnyway, std::optional<std::string> linkChat,
                              std::optional<AudioDeviceID> microphone) override;
    Task<void> togglePause() override;
    Task<bool> finishRecording() override;
    Task<void> finishAfterCaptureFailure(std::exception_ptr error);
    Task<void> finishAfterSourceEnded(SourceKind kind, SourceEnd end);
    // True when the recording is empty and its removal is under way (it runs later, on the main loop).
    bool discardIfEmpty(const UUID& id, bool notify);
    // Whether the removal of the empty recording is under way.
    bool discarding(const UUID& id) const override { return discarding_.contains(id); }

    // ---- Live lanes ----
    Task<void> liveStreamDidStop(UUID id, std::string reason);
    Task<void> liveStreamDidBlock(UUID id);
    void liveStreamDidReportStatus(const UUID& id, const LiveLane::Status& status, bool slow);
    void performRecorderAction(const UUID& id, std::string_view action) override;
    // The lanes' credentials: only while the grant is valid and carries its native authorization.
    std::optional<URLSessionLaneTransport::Credentials> laneCredentials() const;

    // ---- Sending waiting audio ----
    Task<void> sendAudio(std::optional<UUID> recordingID) override;
    Task<void> sendQueuedOfflineAudio();
    Task<void> resumeUploads();
    void runUploadPass();
    Task<void> sendAfterReconnect();
    Task<void> resumeLiveAfterReconnect();
    Task<void> retryLiveRecording(UUID id) override;
    // "Retry all": live recordings whose audio waits here start their delivery again (their live error
    // cleared), then the upload queue resumes, failed uploads too.
    Task<void> retryAllUploads();
    std::vector<RecordingManifest> waitingUploads() const;
    std::optional<UploadQueue::ContextCheck> uploadContext();
    void setUploadProgress(const std::map<UUID, UploadQueue::State>& states,
                           const std::map<UUID, std::set<UUID>>& parts);
    const std::shared_ptr<UploadQueue>& uploads() const { return uploads_; }
    // Whether the account's upload limit is reached, from a fresh capture activity.
    Task<std::optional<UploadQueue::UploadLimitReached>> uploadLimitReached() {
        return uploadLimitOn(weak_from_this());
    }
    // The queue's word on one upload: `asked` when the person asked for it.
    Task<void> handleUploadOutcome(UploadDelivery::Outcome outcome, bool asked);
    // A delivered recording whose completion the service has not confirmed yet is asked about again, and its audio
    // leaves this computer once the service confirms it. After each delivery, and each answer that does not
    // confirm it complete, it is held back: 30 s after the first, twice as long after each further one, at most
    // 15 minutes; the periodic upload pass asks again then (askAboutDelivered).
    void noteUploadOutcome(const UUID& id, const UploadDelivery::Outcome& outcome);
    // Asks the service about each recording whose audio it holds whole and that is not held back: once its
    // coverage shows the upload taken (every range durable, sealed), that answer is stored as a receipt and the
    // upload is never sent again (complete, or held back until the next question); one that shows it not taken
    // goes back to the upload queue, which sends what is missing and seals it.
    Task<void> askAboutDelivered();
    static constexpr Duration kFirstConfirmationWait = std::chrono::seconds(30);
    static constexpr Duration kLongestConfirmationWait = std::chrono::minutes(15);

    // ---- Deleting and the transcription queue ----
    // True when the recording was deleted on this computer (or its delivered audio removed).
    Task<bool> deleteRecording(UUID id, bool alsoOnAccount) override;
    Task<bool> deleteFromAccount(UUID id);
    void markDeletedOnServer(const UUID& serverID, bool flag);
    Task<void> queueForTranscription(UUID id) override;
    Task<void> removeFromQueue(UUID id) override;

    // ---- Monitors ----
    void networkPathChanged(bool satisfied);
    void tick();
    // A screen that shows `now` is about to follow it: `now` is brought up to date and kept so (every quarter
    // second while it has observers).
    void followTime();
    std::vector<Observable::Subscription> follow(std::function<void()> changed, ShowsTime time) override;
    Task<void> willSleep();
    Task<void> didWake();
    Task<void> didBecomeActive();

    // ---- Local status ----
    // How long a recording is: the running capture's own clock, else its timeline without pauses and sleeps.
    double elapsedSeconds(const RecordingManifest& m) const override;
    // How many of its ranges the service holds durably or the upload queue sent.
    std::int64_t uploadProgress(const RecordingManifest& m) const override;
    // What this computer knows of a recording's delivery, for its delivery steps.
    DeliverySteps::Local localStatus(const RecordingManifest& m) const override;
    std::optional<DeliveryLine> audioDeliveryLine(const RecordingManifest& m) const override;
    // The account is confirmed without the authorization that audio uploads carry: nothing can be sent now.
    bool uploadsHeldBack() const;
    // The service's delivery report of the recording with that server id; none without a valid grant, on any
    // failure or when the reply has none. Never fails.
    Task<std::optional<DeliverySteps::Server>> loadDeliverySteps(UUID serverID) const override;
    // The rows of the recordings list: this computer's recordings (but those deleted on the account) and the
    // account's, merged, newest first.
    std::vector<MeetingLibraryEntry> libraryEntries() const override;
    // What a recording's ranges add up to. For a manifest of the published list (`recordings()`) it is worked
    // out once per write of that manifest, so that readers following every change (the list's rows, its merged
    // entries) do not walk the thousands of ranges of each stored recording each time; any other manifest is
    // added up on the spot. Main thread.
    RangeFacts rangeFacts(const RecordingManifest& m) const;
    // audioWaitsOnThisMac below, through rangeFacts.
    bool audioWaitsHere(const RecordingManifest& m) const override;
    // A recording of the account (by its service id) that the library is deleting: left out of the rows from
    // the start of the delete (true) until it ends (false), so it goes at once and comes back only if the
    // delete failed.
    void setRemoving(const UUID& serverID, bool removing);
    // The state a row shows: a transcribing row whose service recording needs attention shows attention, and so
    // does a recording on its way whose live delivery found that the service no longer has it.
    MeetingLibraryEntry::State entryState(const MeetingLibraryEntry& entry) const override;
    // Live delivery's last pass of the recording found that the service no longer has it.
    bool goneFromService(const RecordingManifest& m) const override;

    // ---- Own requests ----
    // GET of the account backend's `path` under the token and device id: the body of a 2xx reply, else none.
    Task<std::optional<Bytes>> authorizedRequest(std::string path, std::map<std::string, std::string> query) const;
    // Renames a listed recording here and on the service, or one only on the account there; a refusal sets the
    // notice and answers false (a title the service refused goes back to the service's here).
    Task<bool> rename(UUID id, std::string title) override;
    // The recording was renamed on the account elsewhere (the library's rename): this computer's copy and the
    // server library take the title.
    Task<void> renamedOnAccount(UUID serverID, std::string title);
    // The grant's user id, "|" and workspace id; none without a grant.
    std::optional<std::string> accountKey() const override;

    // ---- Meeting translation ----
    Task<TranslationDefaults> loadMeetingSettings() override;
    // The choice for the recording being captured, sent only when it differs from the defaults.
    Task<void> saveTranslationSettings(bool enabled, std::string targetLanguage) override;
    // The account's defaults for this member; true when the service took them.
    Task<bool> saveTranslationDefaults(bool enabled, std::string targetLanguage) override;
    // Translates a finished transcript as one batch; true when the service accepted it.
    Task<bool> translate(UUID id, std::string target, bool makeDefault) override;
    // The translation model of the last defaults read; none until one was.
    std::optional<std::string> translationModel() const;

    // ---- Public links ----
    Task<std::optional<MeetingPublicLink>> loadPublicLink(UUID recording) const override;
    Task<MeetingPublicLink> createPublicLink(UUID recording) const override;
    Task<void> turnOffPublicLink(UUID recording) const override;
    std::optional<std::string> publicLinkURL(std::string_view token) const override;

    // ---- Chat about a recording ----
    // The id of the chat that has the recording's transcript attached, or none (the notice says why).
    Task<std::optional<std::string>> chatAboutRecording(UUID recording) override;

    // ---- Imports ----
    // Whether a file may be imported (no refusal) and whether it is a video. Never fails: what cannot be read
    // counts as no tracks and no duration.
    struct ImportInspection {
        std::optional<RecordingImportLimit::Refusal> refusal;
        bool isVideo = false;
        bool operator==(const ImportInspection&) const = default;
    };
    Task<ImportInspection> inspectImport(std::filesystem::path file) const;
    // Why a file is refused; `name` is its name with its extension.
    static std::string importRefusal(RecordingImportLimit::Refusal refusal, const std::string& name);
    // Imports an audio or video file as a new recording of this computer, then starts sending it. Every outcome
    // ends in a notice or in the recording being sent; a change of account ends it quietly. It returns once the
    // audio is in the store: the sending goes on as the controller's own task. The caller decides on the
    // returned outcome, never on whatever notice stands when it ends.
    Task<ImportOutcome> importAudio(std::filesystem::path file, std::optional<std::string> translateTo,
                                    std::optional<std::string> runAction) override;
    // What the import dialog cancels a running import through.
    const std::shared_ptr<AudioImporter>& importer() const { return importer_; }
    const std::shared_ptr<VideoAudioExtractor>& videoExtractor() const { return videoExtractor_; }
    void cancelImport() override;

    // ---- Notices ----
    void setNotice(std::optional<std::string> text);
    // The notice was seen where it shows: it goes.
    void clearNotice() override;
    // The offer to record on this computer only was taken up or set aside: it goes.
    void dismissOfflineOffer() override;
    // The status-text table was read: every view of the whole controller redraws (`changed` tells).
    void statusTextsLoaded();
    void describeCaptureError(std::exception_ptr error, bool starting);
    // Signs the account in again (the launcher state's sign-in), as a notice that offers it asks.
    void signInAgain() override;

    // The clock every operation reads time from (the main loop's).
    Clock& clock() const override { return clock_; }

private:
    friend class testing::RecordingsModelStage;

    struct OfflineOpening {
        StoreOpening::Offline state;
        std::shared_ptr<StoreWork<std::vector<RecordingManifest>>> work;
        std::shared_ptr<const TaskHandle<void>> applying;  // the recovery, its list published, reconciled
    };

    explicit RecordingsModel(Options options);
    void bindCapture();
    void makeRequests();
    void makeImporters();
    // Whether the grant is valid now and still of that identity.
    bool sameAccount(const Identity& identity) const;
    // The identity in use: the grant's, else the one opened offline.
    std::optional<Identity> identityInUse() const;
    // What a start was begun for; it goes on only while all of it holds.
    struct StartedFor {
        Identity identity;
        std::optional<std::string> token;
        std::shared_ptr<RecordingStore> store;
        std::int64_t accountChanges = 0;
    };
    bool stillFor(const StartedFor& started) const;
    // Marks a change of account (another identity's store, the end of access) while it runs: a start refuses
    // meanwhile, and one begun before refuses at its next check.
    struct AccountChange {
        explicit AccountChange(RecordingsModel& model);
        ~AccountChange();
        AccountChange(const AccountChange&) = delete;
        AccountChange& operator=(const AccountChange&) = delete;
        RecordingsModel& model;
    };
    // Ends the capture for a change of account: a start whose capture engine is starting ends first (it stops
    // what it started in its own store), then the active recording is finished.
    static Task<void> finishForAccountChangeOn(std::shared_ptr<RecordingsModel> self);
    static Task<ImportOutcome> importOn(std::shared_ptr<RecordingsModel> self, std::filesystem::path file,
                                        std::optional<std::string> translateTo, std::optional<std::string> runAction);
    void endImport(const UUID& id);
    std::string importFailureText(const std::exception_ptr& failure, const std::string& name, bool extracting,
                                  const UUID& id) const;
    // What the controller's own requests read of it, asked at every call.
    ServiceAccess serviceAccess();
    void configureServices();
    void bindLiveCallbacks();
    void makeUploads();
    void uploadQueueChanged(const UploadQueue& queue);
    static Task<void> noWork();
    static Task<std::optional<UploadQueue::UploadLimitReached>> uploadLimitOn(std::weak_ptr<RecordingsModel> weak);
    static Task<void> sendAudioOn(std::shared_ptr<RecordingsModel> self, std::optional<UUID> recordingID);
    static Task<void> sendQueuedOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> resumeUploadsOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> uploadPassOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> reconnectOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> resumeLiveOn(std::shared_ptr<RecordingsModel> self);
    void kickLive(const UUID& id);
    static Task<void> afterActivationOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> retryLiveOn(std::shared_ptr<RecordingsModel> self, UUID id);
    static Task<void> retryAllOn(std::shared_ptr<RecordingsModel> self);
    // Clears the recording's live error in the store: the saved manifest, or none when that fails.
    static Task<std::optional<RecordingManifest>> clearLiveErrorOn(std::shared_ptr<MacCapture> capture, UUID id);
    std::shared_ptr<URLSessionLaneTransport> makeLaneTransport(bool withCredentials);
    std::shared_ptr<LiveStreaming> makeLiveStreaming(std::shared_ptr<URLSessionLaneTransport> transport,
                                                     std::shared_ptr<LiveFirst> liveFirst);
    static Task<void> storeLiveErrorOn(std::shared_ptr<RecordingsModel> self, UUID id, std::string text, bool update);
    static Task<void> liveBlockOn(std::shared_ptr<RecordingsModel> self, UUID id);
    static Task<void> liveStopOn(std::shared_ptr<RecordingsModel> self, UUID id, std::string reason);
    void startMonitoring();
    void publishRecordings(std::vector<RecordingManifest> list);
    double uptime() const;
    // True (and said once) when no lasting secret store keeps the store keys: then no store is opened.
    Task<bool> lacksLastingKeys();
    static Task<bool> lacksLastingKeysOn(std::shared_ptr<RecordingsModel> self);
    struct Keychain;
    Task<OpenedStore> openStoreOf(Identity identity);
    RecorderStop endedStop(std::string key, const RecordingManifest& m) const;
    KeychainName itemName(std::string account) const;
    template <class T>
    void spawnTask(Task<T> task) {
        tasks_.spawn(std::move(task));
    }

    // Captures.
    void captureDidUpdate(const RecordingManifest& m);
    void captureDidReportTelemetry(const UUID& id, const MacCapture::Telemetry& t);
    void captureDidReportSafety(const UUID& id, const std::optional<std::string>& state);
    void captureDidSwitchInput(SourceKind kind, const std::string& name);
    void updateRecordingIndicator();

    static Task<void> finishAtLimitOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> willSleepOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> didWakeOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> bindOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> openStoreOn(std::shared_ptr<RecordingsModel> self, Identity identity);
    static Task<void> signedOutOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> accessFailedOn(std::shared_ptr<RecordingsModel> self, std::exception_ptr failure);
    static Task<void> validateOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> accessCheckOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> applyGrantOn(std::shared_ptr<RecordingsModel> self, AccessGrant grant, std::string token);
    static Task<void> activateOn(std::shared_ptr<RecordingsModel> self, AccessGrant grant, std::string token,
                                 OpenedStore opened, double validatedUptime);
    static Task<std::vector<RecordingManifest>> loadingOn(std::shared_ptr<RecordingsModel> self,
                                                          std::shared_ptr<RecordingStore> store, Identity identity,
                                                          std::filesystem::path root);
    static Task<std::vector<RecordingManifest>> loadRecordingsOn(std::shared_ptr<RecordingsModel> self,
                                                                 std::shared_ptr<RecordingStore> store,
                                                                 Identity identity, std::filesystem::path root);
    static Task<void> applyOfflineOn(std::shared_ptr<RecordingsModel> self, std::shared_ptr<RecordingStore> store,
                                     std::shared_ptr<StoreWork<std::vector<RecordingManifest>>> work,
                                     std::int64_t changes);
    static Task<void> awaitHandle(TaskHandle<void> handle);
    static Task<void> clearOpeningOn(std::shared_ptr<RecordingsModel> self,
                                     std::shared_ptr<const TaskHandle<void>> waiter);
    static Task<void> refreshActivityOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> startOn(std::shared_ptr<RecordingsModel> self, std::optional<std::string> title,
                              std::vector<SourceKind> sources, bool offline, bool tryLiveAnyway,
                              std::optional<std::string> linkChat, std::optional<AudioDeviceID> microphone);
    static Task<void> startFailure(std::shared_ptr<RecordingsModel> self, std::exception_ptr error,
                                   std::optional<std::string> title, std::optional<UUID> startedID,
                                   std::int64_t accountChanges);
    // The capture engine starts the recording; when the account changed meanwhile, the capture stops again in
    // the store it began in, before any change of the engine's store, and `superseded` says so.
    static Task<void> startEngineOn(std::shared_ptr<RecordingsModel> self, StartedFor started,
                                    RecordingManifest manifest, std::vector<std::shared_ptr<AudioSource>> sources,
                                    std::int64_t rangeSamples, std::shared_ptr<bool> superseded);
    static Task<void> togglePauseOn(std::shared_ptr<RecordingsModel> self);
    static Task<bool> finishOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> finishAfterFailureOn(std::shared_ptr<RecordingsModel> self, std::exception_ptr error);
    static Task<void> finishAfterSourceOn(std::shared_ptr<RecordingsModel> self, SourceKind kind, SourceEnd end);
    std::optional<RecordingManifest> listed(const UUID& id) const;
    bool busyWith(const UUID& id) const;
    static Task<bool> deleteOn(std::shared_ptr<RecordingsModel> self, UUID id, bool alsoOnAccount);
    static Task<void> giveUpOn(ServiceClient service, RecordingManifest m, std::string token,
                               std::string authorization);
    static Task<bool> deleteFromAccountOn(std::shared_ptr<RecordingsModel> self, UUID id);
    static Task<void> queueOn(std::shared_ptr<RecordingsModel> self, UUID id);
    static Task<void> unqueueOn(std::shared_ptr<RecordingsModel> self, UUID id);
    static Task<void> refreshLibraryOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> removeEmptyOn(std::shared_ptr<RecordingsModel> self, UUID id, RecordingManifest m, bool notify);
    static Task<void> endAccessOn(std::shared_ptr<RecordingsModel> self, bool quietly);
    static Task<void> reconcileOn(std::shared_ptr<RecordingsModel> self);

    // The published state, read through the accessors above; every write tells its observers.
    ObservableValue<std::vector<RecordingManifest>> recordings_;
    ObservableValue<std::optional<UUID>> activeID_;
    ObservableValue<bool> startingRecording_{false};
    ObservableValue<std::optional<AccessGrant>> grant_;
    ObservableValue<std::optional<Identity>> offlineIdentity_;
    ObservableValue<bool> liveAvailable_{true};
    ObservableValue<bool> networkAllowed_{false};
    ObservableValue<std::optional<std::string>> notice_;
    ObservableValue<bool> noticeOffersSignIn_{false};
    ObservableValue<std::optional<RecordOfflineOffer>> offerRecordOffline_;
    ObservableValue<std::map<UUID, MeetingView::Result>> laneViews_;
    ObservableValue<std::map<UUID, LiveLane::Status>> laneStatuses_;
    ObservableValue<std::optional<TimePoint>> sleptAt_;
    ObservableValue<std::optional<TimePoint>> wokeAt_;
    ObservableValue<std::optional<MacCapture::Telemetry>> telemetry_;
    ObservableValue<std::map<UUID, RecorderStop>> stops_;
    ObservableValue<std::map<UUID, std::pair<std::string, TimePoint>>> switched_;
    ObservableValue<std::map<UUID, std::string>> safetyUnavailable_;
    ObservableValue<std::map<UUID, RemoteCoverage::LiveCheckpointInfo>> liveHolds_;
    ObservableValue<std::optional<CaptureActivity>> captureActivity_;
    // When this computer finished or discarded each recording (by its local and its service id): a capture-activity
    // reply asked for before that never names it as the meeting captured elsewhere (endedHere).
    std::map<UUID, MonotonicTime> endedHere_;
    void endedHere(const RecordingManifest& m);
    bool endedSince(const CaptureActivityMeeting& meeting, MonotonicTime asked) const;
    ObservableValue<bool> sending_{false};
    ObservableValue<std::optional<UUID>> sendingID_;
    ObservableValue<std::map<UUID, UploadQueue::State>> uploadStates_;
    ObservableValue<std::map<UUID, std::set<UUID>>> sentParts_;
    ObservableValue<std::optional<ImportProgress>> importing_;
    ObservableValue<TimePoint> now_;
    ObservableValue<std::shared_ptr<ServerLibrary>> library_;
    ObservableValue<std::shared_ptr<ActionTemplates>> actions_;
    ObservableValue<std::shared_ptr<RecordingTranslation>> translations_;
    Observable changed_;
    ObservableValue<std::vector<SourceKind>> activeSources_;
    ObservableValue<std::set<UUID>> deletedOnServer_;
    ObservableValue<bool> captureCutShort_{false};

    Options config_;
    std::shared_ptr<Keychain> keychain_;  // the keychain, made on first use off the loop
    RunLoop& loop_;
    Clock& clock_;
    std::shared_ptr<MacCapture> capture_;
    ServiceClient service_;
    std::shared_ptr<LiveFirst> liveFirst_;
    std::shared_ptr<LiveStreaming> liveStreaming_;
    std::shared_ptr<LiveDelivery> liveDelivery_;
    std::vector<Observable::Subscription> liveDeliveryWatches_;  // of liveDelivery_'s waits, for `changed`
    Observable::Subscription libraryChanges_;
    std::shared_ptr<ForegroundTransfers> transfers_;
    std::shared_ptr<UploadDelivery> uploadDelivery_;
    std::shared_ptr<UploadQueue> uploads_;
    TimePoint lastPass_{};  // the distant past
    bool passRunning_ = false;
    std::optional<RecordingOptionsStore> options_;
    std::map<UUID, TimePoint> slowSnoozedUntil_;

    std::int64_t recordingsChanges_ = 0;
    // rangeFacts of the published manifests by id; a write of the list or of one manifest drops what it changed.
    mutable std::unordered_map<UUID, RangeFacts> rangeFacts_;
    std::shared_ptr<const TaskHandle<void>> opening_;  // compared by this pointer
    std::optional<OfflineOpening> offlineOpening_;
    std::shared_ptr<const TaskHandle<void>> validating_;
    std::int64_t accountChanges_ = 0;                         // begun so far (AccountChange)
    int changingAccount_ = 0;                                 // under way
    std::shared_ptr<const TaskHandle<void>> engineStarting_;  // a start's engine start, compared by this pointer
    std::shared_ptr<RecordingStore> store_;
    std::optional<std::string> token_;
    std::optional<std::string> grantToken_;  // the token grant_ was confirmed for, which the services were given
    std::optional<std::string> deviceID_;
    std::optional<double> validationUptime_;
    bool networkSatisfied_ = false;
    bool servicesConfigured_ = false;
    std::set<UUID> discarding_;
    std::set<UUID> removing_;  // setRemoving
    struct ConfirmationHold {
        MonotonicTime until;
        Duration wait;
    };
    std::map<UUID, ConfirmationHold> confirmationHolds_;  // noteUploadOutcome
    void holdForConfirmation(const UUID& id, std::string_view why);
    static Task<void> askAboutDeliveredOn(std::shared_ptr<RecordingsModel> self);
    static Task<void> askAboutOn(std::shared_ptr<RecordingsModel> self, RecordingManifest m, std::string token);
    // Recordings whose audio the service holds whole by this computer's count, but whose coverage showed the
    // upload not taken (not sealed, or a range missing there): the upload queue takes them up again.
    std::set<UUID> uploadsNotTaken_;
    std::set<UUID> askingAbout_;  // asked about now: a second question waits for the answer of the first
    std::int64_t transferGeneration_ = 0;
    bool captureStoppedDespiteStorageError_ = false;
    bool toldNoLastingKeys_ = false;
    bool networkStarted_ = false;
    bool sleepObserved_ = false;
    bool finishingAtLimit_ = false;
    TimePoint activityChecked_{};  // the distant past
    // The tick runs every quarter second while there is something to follow that often (a recording, a live
    // stream, a screen observing `now`); else the quarter timer stops and restTimer_ wakes it once, when the
    // next upload pass falls due, and not at all when none can. tickTriggers_ set the schedule again when what
    // decides it changes.
    void scheduleTicks();
    bool followsQuarterSeconds() const;
    std::optional<TimePoint> nextDueStep() const;
    // Whether the upload pass has anything to do: audio that waits, a live recording to resume, or a recording of
    // this computer that the service's list shows being transcribed.
    bool uploadPassHasWork() const;
    std::unique_ptr<RepeatingTimer> timer_;
    std::unique_ptr<RepeatingTimer> restTimer_;
    std::vector<Observable::Subscription> tickTriggers_;
    bool woundDown_ = false;
    std::unique_ptr<ControllerRequests> requests_;
    std::unique_ptr<MeetingTranslation> translation_;
    std::unique_ptr<PublicLinks> publicLinks_;
    std::unique_ptr<RecordingChatOpener> chatOpener_;
    std::shared_ptr<AudioImporter> importer_;
    std::shared_ptr<VideoAudioExtractor> videoExtractor_;
    // The import a stop was asked for: the stop holds also before the importer runs (while a video's sound is
    // taken, or just after), which forgets a cancel that came before its run.
    std::optional<UUID> importStopped_;

    TaskScope tasks_;  // last: its tasks go before the rest
};


void from_json(const nlohmann::json& j, CaptureActivityMeeting& meeting);
void from_json(const nlohmann::json& j, RecordingsModel::CaptureActivity& activity);

}  // namespace orvan
