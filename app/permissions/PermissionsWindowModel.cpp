#include "app/permissions/PermissionsWindowModel.h"

#include "base/Error.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Sleep.h"
#include "os/settingslinks/SystemSettingsLinks.h"

namespace orvan {

PermissionStates PermissionStates::read(PermissionsProbe& probe, const LoginItemService& loginItem) {
    return {probe.accessibilityTrusted(), probe.microphone(), probe.systemAudio(), probe.screenCaptureGranted(),
            loginItem.status()};
}

bool PermissionStates::workComplete(bool switcherWantsPreviews) const {
    return trusted && (!switcherWantsPreviews || screen) && login != LoginItemStatus::requiresApproval;
}

bool PermissionStates::recordingComplete() const {
    return microphone == MicrophoneStatus::authorized && meetingAudio == SystemAudioPermission::granted;
}

PermissionsWindowModel::PermissionsWindowModel(Environment environment, bool moved)
    : environment_(std::move(environment)), moved_(moved), tasks_(environment_.mainLoop) {
    refresh();
}

void PermissionsWindowModel::refresh() {
    states_ = PermissionStates::read(environment_.probe, environment_.loginItem);
    changes_.notify();
}

void PermissionsWindowModel::allowWork() {
    if (running_) return;
    running_ = 1;
    changes_.notify();
    tasks_.spawn(requestWorkPermissions());
}

void PermissionsWindowModel::allowRecording() {
    if (running_) return;
    running_ = 2;
    changes_.notify();
    tasks_.spawn(requestRecordingPermissions());
}

Task<void> PermissionsWindowModel::requestWorkPermissions() {
    PermissionsProbe& probe = environment_.probe;
    if (!probe.accessibilityTrusted()) {
        environment_.links.open(SettingsLink::accessibility);
        states_.trusted = co_await waitForGrant([&probe] { return probe.accessibilityTrusted(); });
    }
    if (showsScreenRow() && !probe.screenCaptureGranted()) {
        environment_.links.open(SettingsLink::screenRecording);
        states_.screen = co_await waitForGrant([&probe] { return probe.screenCaptureGranted(); });
    }
    LoginItemService& login = environment_.loginItem;
    if (login.status() == LoginItemStatus::requiresApproval) {
        co_await waitForGrant([&login] { return login.status() != LoginItemStatus::requiresApproval; });
    }
    running_.reset();
    refresh();
}

Task<void> PermissionsWindowModel::requestRecordingPermissions() {
    PermissionsProbe& probe = environment_.probe;
    if (probe.microphone() != MicrophoneStatus::authorized) {
        environment_.links.open(SettingsLink::microphone);
        co_await waitForGrant([&probe] { return probe.microphone() == MicrophoneStatus::authorized; });
    }
    states_.microphone = probe.microphone();
    const SystemAudioPermission audio = probe.systemAudio();
    // There is no request for other programs' sound here (see SystemSettingsLinks::requestSystemAudio):
    // unknown and denied both send the person to the sound settings and wait.
    if (audio != SystemAudioPermission::granted &&
        (audio == SystemAudioPermission::denied || !SystemSettingsLinks::requestSystemAudio())) {
        environment_.links.open(SettingsLink::microphone);
        co_await waitForGrant([&probe] { return probe.systemAudio() == SystemAudioPermission::granted; });
    }
    states_.meetingAudio = probe.systemAudio();
    running_.reset();
    refresh();
}

Task<bool> PermissionsWindowModel::waitForGrant(std::function<bool()> condition) {
    Clock& clock = environment_.clock;
    bool wasActive = environment_.appIsActive();
    const auto deadline =
        clock.continuousNow() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kWaitLimitSeconds));
    for (;;) {
        if (clock.continuousNow() >= deadline) break;
        if (co_await isCancelled()) break;
        if (condition()) co_return true;
        const bool active = environment_.appIsActive();
        if (!wasActive && active) break;  // the person came back from the settings
        wasActive = active;
        try {
            co_await sleepFor(clock, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kPollSeconds)),
                              ClockKind::continuous);
        } catch (const CancellationError&) {}
    }
    co_return condition();
}

}  // namespace orvan
