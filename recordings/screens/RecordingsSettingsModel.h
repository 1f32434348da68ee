#pragma once

// The Recordings pane of the settings window, without Qt: what this computer records with and the audio that
// still waits here, live translation for new recordings (the account's defaults for this member), the
// account's meeting actions, and what the account allows around sharing and automation. It reads the
// controller, the capture choices and the account; every change outside the two capture and translation
// choices is made elsewhere (another pane, a main window's dialog, the account's web settings).
//
// The translation defaults are saved one at a time: a choice made while a save runs waits for it and then is
// saved (the latest choice only); a save the service did not take keeps the controls at what the person chose
// and says it did not change (a choice that waited for it is not sent). Main loop only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/capture/CoreAudioDevices.h"
#include "recordings/screens/LiveTranslation.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class AudioServer;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;
class UserDefaults;

// One of the account's meeting actions, with the words the actions model gives it.
struct RecordingsPaneAction {
    std::string id;
    std::string name;
    std::string owner;  // "Orvan", "Team", "Personal"
    std::string line;   // the one-line description for its place
    bool enabled = true;
    bool operator==(const RecordingsPaneAction&) const = default;
};

// What the pane is made over: the controller (the recordings and their uploads, the translation defaults), the
// capture choices, the account's reads, and the places it
// sends the person to.
struct RecordingsPaneServices {
    std::shared_ptr<RecordingsShown> shown;
    std::shared_ptr<RecordingDelivery> facts;            // the uploads' states
    std::shared_ptr<RecordingOperations> operations;  // the account's translation defaults
    UserDefaults* defaults = nullptr;
    std::shared_ptr<AudioServer> audio;  // none: no inputs
    RunLoop* main = nullptr;
    // An authorized GET of the account backend: the body of a 2xx reply; throws otherwise.
    std::function<Task<Bytes>(std::string path)> get;
    std::function<std::vector<RecordingsPaneAction>()> meetingActions;
    std::function<Observable::Subscription(std::function<void()>)> observeActions;
    std::function<Task<void>()> reloadActions;
    std::function<Task<void>()> refreshAccess;
    // The settings window's other panes, a main window's dialog, the account's web pages.
    std::function<void(const std::string& actionID)> editAction;
    std::function<void()> newAction;
    std::function<void()> allActions;
    std::function<void()> showIntegrations;
    std::function<void()> recoverUploads;
    std::function<void(const std::string& page)> openWebSettings;
};

class RecordingsSettingsModel {
public:
    // What the account allows around sharing and automation.
    struct SharingStatus {
        std::optional<bool> linksAllowed;  // absent until the policy was read
        bool canManageLinks = false;
        std::int64_t activeLinks = 0;  // in the first page of the list
        bool moreLinks = false;
        std::optional<std::int64_t> webhooks;  // absent until they were read
        bool canManageWebhooks = false;
        bool canManageDefaults = false;
        bool operator==(const SharingStatus&) const = default;
    };
    using Get = std::function<Task<Bytes>(std::string path)>;
    // The four reads, one after the other; a failed or invalid reply leaves its fields as they start. Never
    // fails.
    static Task<SharingStatus> loadSharingStatus(Get get);
    static std::string publicLinksNote(const SharingStatus& status);
    static std::string webhooksNote(const SharingStatus& status);
    static bool showsSharing(const SharingStatus& status) { return status.canManageLinks || status.canManageWebhooks; }

    using MeetingAction = RecordingsPaneAction;
    static std::string actionNote(const MeetingAction& action);

    // The waiting-audio line over this computer's recordings; `sentOrDurable` counts a recording's ranges that
    // the service holds or the current upload sent.
    static std::string waitingAudioNote(const std::vector<RecordingManifest>& recordings,
                                        const std::function<std::int64_t(const RecordingManifest&)>& sentOrDurable);

    using Services = RecordingsPaneServices;
    struct MicrophoneChoice {
        std::string title;
        bool checked = false;
        std::optional<AudioDeviceID> device;  // none: "System default"
        bool operator==(const MicrophoneChoice&) const = default;
    };

    explicit RecordingsSettingsModel(Services services);
    ~RecordingsSettingsModel();

    // ---- Capture ----
    std::string microphoneNote() const;
    // "System default", a separator (none), then the inputs.
    std::vector<std::optional<MicrophoneChoice>> microphoneChoices() const;
    void chooseMicrophone(const std::optional<AudioDeviceID>& device);
    // Meeting audio is recorded from the default output's monitor: allowed while there is one.
    bool meetingAudioAllowed() const;
    std::string waitingAudioNote() const;

    // ---- Translation ----
    const LiveTranslation& translation() const { return translation_; }
    bool saving() const { return saving_; }
    // Why the last save did not take, until the next choice.
    const std::optional<std::string>& saveProblem() const { return problem_; }
    void chooseLanguage(const std::string& code);
    void setTranslationEnabled(bool enabled);

    // ---- Load ----
    const SharingStatus& sharing() const { return sharing_; }
    // The pane came on screen: the defaults, the actions, the account's settings and the sharing are read.
    void appeared();
    void disappeared();

    // ---- Actions and the places the pane sends the person to ----
    std::vector<MeetingAction> meetingActions() const;
    void editAction(const std::string& id) const;
    void newAction() const;
    void allActions() const;
    void showIntegrations() const;
    // The main window's retry-upload dialog.
    void recoverUploads() const;
    // The account's web settings for recordings.
    void openWebSettings() const;

    static constexpr const char* kSaveFailed = "The translation default didn't change. Try again.";

    // Told when a value of the pane's own changes, and when the controller's recordings or uploads or the
    // account's actions change.
    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
    void choose(LiveTranslation value);
    Task<void> load();
    Task<void> save(LiveTranslation value);

    Services services_;
    std::unique_ptr<CoreAudioDevices> devices_;
    LiveTranslation translation_;
    bool saving_ = false;
    std::optional<LiveTranslation> waiting_;
    std::optional<std::string> problem_;
    SharingStatus sharing_;
    std::vector<Observable::Subscription> watches_;
    std::unique_ptr<TaskScope> loading_;
    TaskScope saves_;  // last: a save ends before the pane's state goes
};

}  // namespace orvan
