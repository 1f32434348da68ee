/*
 * Holds the state behind the recordings settings pane and turns stored choices, devices, uploads
 * and account replies into the texts and choices it shows. Each change ends in changed_.notify(),
 * upon which an observer reads the model again. Reads run in loading_, which is replaced when the
 * pane goes away, while translation saves run in saves_ and so outlast a closed pane as long as
 * the model lives. The two meet in saving_: a load that finishes during a save leaves the person's
 * choice alone. Many services are optional, and an action without its service does nothing.
 */
#include "recordings/screens/RecordingsSettingsModel.h"

#include <algorithm>

#include "base/CountText.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "os/audio/AudioServer.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/controller/RecordingDelivery.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/screens/NewRecordingSheetModel.h"
#include "recordings/service/SharingReplies.h"

namespace orvan {

namespace {

// The body of one read, or none when it failed.
Task<std::optional<Bytes>> read(RecordingsSettingsModel::Get get, std::string path) {
    // Both arguments are taken by value, so the coroutine owns them across the wait. A failed read
    // leaves the reply's value empty, which the callers take as no answer.
    Attempt<Bytes> reply = co_await attemptUnlessCancelled(get(std::move(path)));
    co_return std::move(reply.value);
}

}  // namespace

// Makes four reads one after another, each filling its own fields. A read that fails or a body
// that does not parse leaves just those fields at their defaults: with no links reply, for
// example, the webhook count is still filled in.
Task<RecordingsSettingsModel::SharingStatus> RecordingsSettingsModel::loadSharingStatus(Get get) {
    SharingStatus status;
    if (!get) co_return status;
    const std::optional<Bytes> policyBody = co_await read(get, "api/v1/public-link-policy");
    if (const auto policy = policyBody ? SharingReplies::policy(*policyBody) : std::nullopt) {
        status.linksAllowed = policy->allowed;
        status.canManageLinks = policy->canManage;
    }
    const std::optional<Bytes> linksBody = co_await read(get, "api/v1/public-links");
    if (const auto links = linksBody ? SharingReplies::links(*linksBody) : std::nullopt) {
        status.activeLinks = links->count;
        status.moreLinks = links->more;
    }
    const std::optional<Bytes> hooksBody = co_await read(get, "api/v1/webhooks");
    if (const auto hooks = hooksBody ? SharingReplies::hooks(*hooksBody) : std::nullopt) {
        status.webhooks = hooks->count;
        status.canManageWebhooks = hooks->canManage;
    }
    const std::optional<Bytes> defaultsBody = co_await read(get, "api/v1/meeting-settings");
    if (const auto defaults = defaultsBody ? SharingReplies::defaults(*defaultsBody) : std::nullopt)
        status.canManageDefaults = defaults->canManage;
    co_return status;
}

std::string RecordingsSettingsModel::publicLinksNote(const SharingStatus& status) {
    // linksAllowed has three states, and the one without a value must be ruled out before the next
    // line dereferences it.
    if (!status.linksAllowed) return "Reading the policy\u2026";
    if (!*status.linksAllowed) return "Turned off \u00b7 nobody can make a public link";
    // The plus sign tells that the count is a lower bound: 50 links with more to come read as "50+
    // active".
    return "Allowed \u00b7 " + std::to_string(status.activeLinks) + (status.moreLinks ? "+" : "") + " active";
}

std::string RecordingsSettingsModel::webhooksNote(const SharingStatus& status) {
    return "When a transcript is ready or an action finishes \u00b7 " + std::to_string(status.webhooks.value_or(0)) +
           " configured";
}

std::string RecordingsSettingsModel::actionNote(const MeetingAction& action) {
    std::string note = action.owner + " \u00b7 " + action.line;
    if (!action.enabled) note += " \u00b7 off";
    return note;
}

// Counts recordings with audio the server does not yet hold durably, and the parts still to send.
// With 5 ranges of which 3 are sent, and another recording with 4 ranges all sent but not all
// durable, the result is 2 recordings and 2 parts.
std::string RecordingsSettingsModel::waitingAudioNote(
    const std::vector<RecordingManifest>& recordings,
    const std::function<std::int64_t(const RecordingManifest&)>& sentOrDurable) {
    std::int64_t waiting = 0;
    std::int64_t parts = 0;
    for (const RecordingManifest& m : recordings) {
        // Recordings deleted here, without local audio or without any range have nothing left to
        // send from this computer.
        if (m.deletedLocally || m.localAudioRemoved || m.ranges.empty()) continue;
        const bool allDurable = std::all_of(m.ranges.begin(), m.ranges.end(),
                                            [&](const AudioRange& r) { return m.durableRangeIDs.contains(r.id); });
        if (allDurable) continue;
        ++waiting;
        const std::int64_t ranges = static_cast<std::int64_t>(m.ranges.size());
        // Without a progress function every range counts as unsent. The floor at zero keeps a
        // progress above the number of ranges from lowering the sum of the other recordings.
        parts += std::max<std::int64_t>(0, ranges - (sentOrDurable ? sentOrDurable(m) : 0));
    }
    const std::string prefix = "Audio saved on this computer that has not reached the server \u00b7 ";
    if (waiting == 0) return prefix + "nothing waits";
    return prefix + std::to_string(waiting) + " recording" + (waiting == 1 ? "" : "s") + ", " +
           countText(parts, "part");
}

// saves_ is built from services_, not from the parameter, which has been moved from by then;
// services_ therefore has to stay declared before saves_.
RecordingsSettingsModel::RecordingsSettingsModel(Services services)
    : services_(std::move(services)), saves_(*services_.main) {
    // Without an audio service devices_ stays null: the microphone list then offers the system
    // default alone and meeting audio counts as not allowed.
    if (services_.audio) devices_ = std::make_unique<CoreAudioDevices>(*services_.audio);
    // The waiting-audio line reads the recordings and their uploads; the actions card, the account's actions.
    if (services_.shown) watches_.push_back(services_.shown->recordings().observe([this] { changed_.notify(); }));
    if (services_.facts) watches_.push_back(services_.facts->uploadStates().observe([this] { changed_.notify(); }));
    if (services_.observeActions) watches_.push_back(services_.observeActions([this] { changed_.notify(); }));
    loading_ = std::make_unique<TaskScope>(*services_.main);
}

std::vector<RecordingsSettingsModel::MeetingAction> RecordingsSettingsModel::meetingActions() const {
    return services_.meetingActions ? services_.meetingActions() : std::vector<MeetingAction>{};
}

void RecordingsSettingsModel::editAction(const std::string& id) const {
    if (services_.editAction) services_.editAction(id);
}

void RecordingsSettingsModel::newAction() const {
    if (services_.newAction) services_.newAction();
}

void RecordingsSettingsModel::allActions() const {
    if (services_.allActions) services_.allActions();
}

void RecordingsSettingsModel::showIntegrations() const {
    if (services_.showIntegrations) services_.showIntegrations();
}

void RecordingsSettingsModel::recoverUploads() const {
    if (services_.recoverUploads) services_.recoverUploads();
}

void RecordingsSettingsModel::openWebSettings() const {
    if (services_.openWebSettings) services_.openWebSettings("recordings");
}

// The running load goes first, while the members it writes to still exist.
RecordingsSettingsModel::~RecordingsSettingsModel() { loading_.reset(); }

// A chosen device that has no name to give, or an empty one, falls through to the system default's
// title, so the row never shows a blank.
std::string RecordingsSettingsModel::microphoneNote() const {
    const std::optional<AudioDeviceID> chosen = CaptureChoices::microphone(*services_.defaults);
    if (chosen && devices_) {
        if (auto name = devices_->name(*chosen); name && !name->empty()) return *name;
    }
    return CaptureChoices::microphoneTitle(devices_.get(), std::nullopt) + " \u00b7 system default";
}

std::vector<std::optional<RecordingsSettingsModel::MicrophoneChoice>> RecordingsSettingsModel::microphoneChoices()
    const {
    const std::optional<AudioDeviceID> chosen = CaptureChoices::microphone(*services_.defaults);
    // The system default is checked when nothing is chosen. The empty entry after it parts it from
    // the devices, and is there even when no device follows.
    std::vector<std::optional<MicrophoneChoice>> choices = {MicrophoneChoice{"System default", !chosen, std::nullopt},
                                                            std::nullopt};
    if (devices_)
        for (const CoreAudioDevices::Input& input : devices_->inputs())
            choices.push_back(MicrophoneChoice{input.name, chosen == input.id, input.id});
    return choices;
}

// The choice goes to the defaults and is also remembered under the account's key; an empty device
// means the system default. Observers are told last, so they read the new choice.
void RecordingsSettingsModel::chooseMicrophone(const std::optional<AudioDeviceID>& device) {
    CaptureChoices::setMicrophone(*services_.defaults, device);
    CaptureChoices::rememberMicrophone(*services_.defaults, services_.shown->accountKey(), devices_.get(), device);
    changed_.notify();
}

// This asks for no permission: it is true when the computer has a default sound output, whose
// playback is what gets recorded.
bool RecordingsSettingsModel::meetingAudioAllowed() const { return devices_ && devices_->defaultOutput().has_value(); }

std::string RecordingsSettingsModel::waitingAudioNote() const {
    const RecordingsShown& model = *services_.shown;
    return waitingAudioNote(model.recordings().get(),
                            [&model](const RecordingManifest& m) { return model.uploadProgress(m); });
}

// Enabled state and language are saved as one value, so each setter carries the other half over
// from translation_.
void RecordingsSettingsModel::chooseLanguage(const std::string& code) {
    choose(LiveTranslation{translation_.enabled, code});
}

void RecordingsSettingsModel::setTranslationEnabled(bool enabled) {
    choose(LiveTranslation{enabled, translation_.target});
}

// Shows the choice at once and saves it behind that. While a save runs, just the latest choice is
// held: if B and then C are chosen while A is being saved, C is sent next and B never is.
void RecordingsSettingsModel::choose(LiveTranslation value) {
    translation_ = value;
    problem_.reset();
    if (saving_) {
        waiting_ = value;  // saved once the running save ends
    } else {
        // Set before the save is spawned, as save() clears it at its end; set afterwards, it could
        // stay true if the save finished at once.
        saving_ = true;
        saves_.spawn(save(value));
    }
    changed_.notify();
}

Task<void> RecordingsSettingsModel::save(LiveTranslation value) {
    // Taking the waiting choice also empties its place, so it is sent once, and the loop ends when
    // none came in during the last save.
    for (std::optional<LiveTranslation> next = value; next; next = std::exchange(waiting_, std::nullopt)) {
        const bool taken = co_await services_.operations->saveTranslationDefaults(next->enabled, next->target);
        if (taken) continue;
        // Not taken: the controls keep what the person chose, and the pane says it did not change; a choice made
        // meanwhile is not sent after a refusal (the next choice tries again).
        waiting_.reset();
        problem_ = kSaveFailed;
        break;
    }
    // Nothing suspends between finding no waiting choice and this line, so a choice cannot slip in
    // between and be left unsent.
    saving_ = false;
    changed_.notify();
}

void RecordingsSettingsModel::appeared() { loading_->spawn(load()); }

// Replacing the scope gives up the old one with the load in it and leaves an empty one ready for
// the next appeared().
void RecordingsSettingsModel::disappeared() { loading_ = std::make_unique<TaskScope>(*services_.main); }

// Loads in steps and notifies after each, so the translation row can show its values before the
// slower team reads are through. The order also puts the access refresh before the sharing status
// is read.
Task<void> RecordingsSettingsModel::load() {
    const RecordingOperations::TranslationDefaults defaults = co_await services_.operations->loadMeetingSettings();
    // A choice the person made while it read stays: it is being saved.
    if (!saving_)
        translation_ = LiveTranslation{defaults.enabled, defaults.targetLanguage.empty() ? "en" : defaults.targetLanguage};
    changed_.notify();
    if (services_.reloadActions) co_await services_.reloadActions();
    changed_.notify();
    if (services_.refreshAccess) co_await services_.refreshAccess();
    changed_.notify();
    sharing_ = co_await loadSharingStatus(services_.get);
    changed_.notify();
}

}  // namespace orvan
