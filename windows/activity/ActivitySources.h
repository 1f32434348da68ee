#pragma once

// ActivitySources: everything the activity model reads and reaches outside itself, behind one interface:
// the job manager's registry, the account backend, this computer's device id and status texts, the local
// work of the recordings controller, the folder work host and the clipboard sync outbox, and the effects
// a row's Open, Stop and Retry have on them. The app implements it over its modules; tests over fakes.

#include <optional>
#include <string>
#include <vector>

#include "account/session/AuthorizedBackend.h"
#include "base/Bytes.h"
#include "base/async/AsyncStream.h"
#include "base/async/Task.h"
#include "core/jobs/Job.h"
#include "windows/activity/ActivityRecords.h"

namespace orvan {

class CopyTable;

// One recording as the rows read it.
struct ActivityRecording {
    enum class Capture { recording, paused, interrupted, importing, stopped };

    UUID id;
    std::string title;
    Capture capture = Capture::stopped;
    bool recordedOffline = false;
    bool liveCapture = false;
    bool deletedLocally = false;
    bool localAudioRemoved = false;
    bool queuedForTranscription = false;
    std::int64_t parts = 0;    // the ranges its audio is kept in
    bool audioUnsent = false;  // some of them the service does not hold durably yet
    std::optional<UUID> serverRecordingID;
    TimePoint createdAt;
    std::optional<JobState> deliveryJob;  // the delivery facts' job, when they carry one
    std::int64_t uploadProgress = 0;      // parts already sent
    bool operator==(const ActivityRecording&) const = default;
};

// This computer's local work, read from the stores in memory (never files or the network).
struct ActivityLocalWork {
    struct Recorder {
        std::optional<UUID> activeID;
        bool meetingAudio = false;     // the active sources include the meeting's audio
        double elapsedSeconds = 0;     // of the active recording
        std::optional<bool> laneHeld;  // the live lane's status: none while there is none
        bool operator==(const Recorder&) const = default;
    };
    struct Import {
        UUID id;
        std::string name;
        double fraction = 0;
        bool lastStep = false;  // past its last chance to stop: the recording is being made
        bool operator==(const Import&) const = default;
    };
    struct Folder {
        enum class Phase { reading, counting, queued, indexed, failed };
        std::string sourceID;
        std::string label;
        std::optional<std::string> canvasID;
        std::optional<std::string> canvasTitle;  // the library's canvas of that id, when it holds one
        Phase phase = Phase::queued;
        std::int64_t files = 0;
        std::int64_t total = 0;
        bool operator==(const Folder&) const = default;
    };
    struct Clip {
        std::string id;
        bool image = false;
        TimePoint copiedAt;
        std::optional<std::int64_t> byteCount;  // of its clipboard history record, while there is one
        bool sending = false;
        bool operator==(const Clip&) const = default;
    };

    Recorder recorder;
    std::vector<ActivityRecording> recordings;
    std::optional<Import> importing;
    std::vector<Folder> folders;
    std::vector<Clip> outbox;
    int folderQuestionsAllowed = 2;
};

class ActivitySources {
public:
    virtual ~ActivitySources() = default;

    // The job manager of the signed-in account: its jobs, and every change notice after the call.
    virtual Task<std::vector<Job>> jobs() = 0;
    virtual Task<AsyncStream<JobEvent>> jobEvents() = 0;
    // The account backend under the device's credentials; fails on a non-success answer.
    virtual Task<Bytes> request(AuthorizedRequest request) = 0;

    // The signed-in session's device id (as stored; compared lower-cased), none while signed out.
    virtual std::optional<std::string> deviceID() const = 0;
    // The app's status-text table; none while it is absent.
    virtual const CopyTable* copy() const = 0;
    virtual ActivityLocalWork localWork() const = 0;
    // The title of a chat session, when the session list has one with a title.
    virtual std::optional<std::string> chatTitle(const std::string& chatID) const = 0;
    // Time of day without seconds in the user's locale ("14:05"), and a byte count as a file size.
    virtual std::string timeOfDay(TimePoint time) const = 0;
    virtual std::string fileSize(std::int64_t bytes) const = 0;

    // What rows do.
    virtual void open(const ActivityRecords::Target& target) = 0;
    virtual void removeFromQueue(UUID recording) = 0;
    virtual Task<void> stopIndex(std::string source) = 0;
    virtual void keepOnThisMac(std::string clip) = 0;
    virtual void cancelImport() = 0;
    virtual Task<void> cancelChatTurn(std::optional<std::string> chatID, std::optional<std::string> operationID) = 0;
    // False while the recordings controller has no server library.
    virtual bool canRetryTranscription() const = 0;
    virtual Task<void> retryTranscription(UUID recording) = 0;
};

}  // namespace orvan
