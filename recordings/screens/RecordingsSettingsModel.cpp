#include "recordings/screens/RecordingsSettingsModel.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/CountText.h"
#include "base/async/Cancellation.h"
#include "os/audio/AudioServer.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/screens/NewRecordingSheetModel.h"

namespace orvan {

namespace {

using nlohmann::json;

// The reply as a JSON object, or none for anything else (an HTML page, a list, text that is no JSON).
std::optional<json> objectOf(const Bytes& body) {
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

bool flag(const json& j, const char* key) { return j.contains(key) && j[key].is_boolean(); }
bool list(const json& j, const char* key) { return j.contains(key) && j[key].is_array(); }

// The reply of one read, or none when it failed or did not read.
Task<std::optional<json>> read(RecordingsSettingsModel::Get get, std::string path) {
    try {
        co_return objectOf(co_await get(std::move(path)));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace

Task<RecordingsSettingsModel::SharingStatus> RecordingsSettingsModel::loadSharingStatus(Get get) {
    SharingStatus status;
    if (!get) co_return status;
    if (auto policy = co_await read(get, "api/v1/public-link-policy");
        policy && flag(*policy, "allowed") && flag(*policy, "can_manage")) {
        status.linksAllowed = (*policy)["allowed"].get<bool>();
        status.canManageLinks = (*policy)["can_manage"].get<bool>();
    }
    if (auto links = co_await read(get, "api/v1/public-links"); links && list(*links, "links")) {
        const json& next = links->value("next_before", json());
        const bool idsRead = std::all_of((*links)["links"].begin(), (*links)["links"].end(), [](const json& link) {
            return link.is_object() && link.contains("id") && link["id"].is_string();
        });
        if (idsRead && (next.is_null() || next.is_string())) {
            status.activeLinks = static_cast<std::int64_t>((*links)["links"].size());
            status.moreLinks = next.is_string();
        }
    }
    if (auto hooks = co_await read(get, "api/v1/webhooks");
        hooks && flag(*hooks, "can_manage") && list(*hooks, "webhooks")) {
        status.webhooks = static_cast<std::int64_t>((*hooks)["webhooks"].size());
        status.canManageWebhooks = (*hooks)["can_manage"].get<bool>();
    }
    if (auto defaults = co_await read(get, "api/v1/meeting-settings"); defaults && flag(*defaults, "can_manage"))
        status.canManageDefaults = (*defaults)["can_manage"].get<bool>();
    co_return status;
}

std::string RecordingsSettingsModel::publicLinksNote(const SharingStatus& status) {
    if (!status.linksAllowed) return "Reading the policy\u2026";
    if (!*status.linksAllowed) return "Turned off \u00b7 nobody can make a public link";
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

std::string RecordingsSettingsModel::waitingAudioNote(
    const std::vector<RecordingManifest>& recordings,
    const std::function<std::int64_t(const RecordingManifest&)>& sentOrDurable) {
    std::int64_t waiting = 0;
    std::int64_t parts = 0;
    for (const RecordingManifest& m : recordings) {
        if (m.deletedLocally || m.localAudioRemoved || m.ranges.empty()) continue;
        const bool allDurable = std::all_of(m.ranges.begin(), m.ranges.end(),
                                            [&](const AudioRange& r) { return m.durableRangeIDs.contains(r.id); });
        if (allDurable) continue;
        ++waiting;
        const std::int64_t ranges = static_cast<std::int64_t>(m.ranges.size());
        parts += std::max<std::int64_t>(0, ranges - (sentOrDurable ? sentOrDurable(m) : 0));
    }
    const std::string prefix = "Audio saved on this computer that has not reached the server \u00b7 ";
    if (waiting == 0) return prefix + "nothing waits";
    return prefix + std::to_string(waiting) + " recording" + (waiting == 1 ? "" : "s") + ", " +
           countText(parts, "part");
}

RecordingsSettingsModel::RecordingsSettingsModel(Services services)
    : services_(std::move(services)), saves_(*services_.main) {
    if (services_.audio) devices_ = std::make_unique<CoreAudioDevices>(*services_.audio);
    loading_ = std::make_unique<TaskScope>(*services_.main);
}

RecordingsSettingsModel::~RecordingsSettingsModel() { loading_.reset(); }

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
    std::vector<std::optional<MicrophoneChoice>> choices = {MicrophoneChoice{"System default", !chosen, std::nullopt},
                                                            std::nullopt};
    if (devices_)
        for (const CoreAudioDevices::Input& input : devices_->inputs())
            choices.push_back(MicrophoneChoice{input.name, chosen == input.id, input.id});
    return choices;
}

void RecordingsSettingsModel::chooseMicrophone(const std::optional<AudioDeviceID>& device) {
    CaptureChoices::setMicrophone(*services_.defaults, device);
    CaptureChoices::rememberMicrophone(*services_.defaults, services_.model->accountKey(), devices_.get(), device);
    changed.notify();
}

bool RecordingsSettingsModel::meetingAudioAllowed() const { return devices_ && devices_->defaultOutput().has_value(); }

std::string RecordingsSettingsModel::waitingAudioNote() const {
    RecordingsModel& model = *services_.model;
    return waitingAudioNote(model.recordings.get(),
                            [&model](const RecordingManifest& m) { return model.uploadProgress(m); });
}

void RecordingsSettingsModel::chooseLanguage(const std::string& code) {
    choose(LiveTranslation{translation_.enabled, code});
}

void RecordingsSettingsModel::setTranslationEnabled(bool enabled) {
    choose(LiveTranslation{enabled, translation_.target});
}

void RecordingsSettingsModel::choose(LiveTranslation value) {
    translation_ = value;
    problem_.reset();
    if (saving_) {
        waiting_ = value;  // saved once the running save ends
    } else {
        saving_ = true;
        saves_.spawn(save(value));
    }
    changed.notify();
}

Task<void> RecordingsSettingsModel::save(LiveTranslation value) {
    for (std::optional<LiveTranslation> next = value; next; next = std::exchange(waiting_, std::nullopt)) {
        const bool taken = co_await services_.model->saveTranslationDefaults(next->enabled, next->target);
        if (taken) {
            held_ = *next;
            continue;
        }
        // Not taken: the controls show what the account holds again, and a choice made meanwhile is dropped.
        waiting_.reset();
        translation_ = held_;
        problem_ = kSaveFailed;
        break;
    }
    saving_ = false;
    changed.notify();
}

void RecordingsSettingsModel::appeared() { loading_->spawn(load()); }

void RecordingsSettingsModel::disappeared() { loading_ = std::make_unique<TaskScope>(*services_.main); }

Task<void> RecordingsSettingsModel::load() {
    const RecordingsModel::TranslationDefaults defaults = co_await services_.model->loadMeetingSettings();
    held_ = LiveTranslation{defaults.enabled, defaults.targetLanguage.empty() ? "en" : defaults.targetLanguage};
    if (!saving_) translation_ = held_;
    changed.notify();
    if (services_.reloadActions) co_await services_.reloadActions();
    changed.notify();
    if (services_.refreshAccess) co_await services_.refreshAccess();
    changed.notify();
    sharing_ = co_await loadSharingStatus(services_.get);
    changed.notify();
}

}  // namespace orvan
