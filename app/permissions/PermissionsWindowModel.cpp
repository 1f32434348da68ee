/*
 * Keeps the last known permission states and runs the two request flows as coroutines. Each read
 * goes through ask() to the reads_ strand, and its result is stored when the coroutine resumes.
 * changed() then rebuilds the rows and tells the observers. running_ holds 1 or 2 while a flow
 * runs and lets only one run at a time.
 */
#include "app/permissions/PermissionsWindowModel.h"

#include "base/Error.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "os/settingslinks/SystemSettingsLinks.h"

namespace orvan {

PermissionStates PermissionStates::read(PermissionsProbe& probe, const LoginItemService& loginItem) {
    return {probe.accessibilityTrusted(), probe.microphone(), probe.systemAudio(), probe.screenCaptureGranted(),
            loginItem.status()};
}

// With previews unwanted, trusted true, screen false and login notRegistered, the section is
// complete: only requiresApproval holds the login item back.
bool PermissionStates::workComplete(bool switcherWantsPreviews) const {
    return trusted && (!switcherWantsPreviews || screen) && login != LoginItemStatus::requiresApproval;
}

bool PermissionStates::recordingComplete() const {
    return microphone == MicrophoneStatus::authorized && meetingAudio == SystemAudioPermission::granted;
}

// The rows are first filled from the default states, so both lists have content before the first
// read comes back.
PermissionsWindowModel::PermissionsWindowModel(Options options, bool moved)
    : options_(std::move(options)),
      moved_(moved),
      reads_(options_.blocking != nullptr ? *options_.blocking : blockingExecutor()),
      tasks_(options_.mainLoop) {
    refreshRows();
    refresh();
}

// The callable runs off the main loop, so it must not touch the model's own state; the callers
// here capture only references to the probe or the login item, which must outlive the read.
template <class F>
Task<std::invoke_result_t<F&>> PermissionsWindowModel::ask(F read) {
    return offload(reads_, std::move(read));
}

Task<PermissionStates> PermissionsWindowModel::readStates() {
    return ask([&probe = options_.probe, &login = options_.loginItem] { return PermissionStates::read(probe, login); });
}

void PermissionsWindowModel::changed() {
    refreshRows();
    changes_.notify();
}

void PermissionsWindowModel::refreshRows() {
    PermissionsContent content = PermissionsContent::of(*this);
    workRows_.set(std::move(content.sections[0].rows));
    recordRows_.set(std::move(content.sections[1].rows));
}

void PermissionsWindowModel::refresh() { tasks_.spawn(reload()); }

Task<void> PermissionsWindowModel::reload() {
    states_ = co_await readStates();
    changed();
}

// running_ is set before the task is spawned, so a second click, or one on the other section,
// returns at the guard.
void PermissionsWindowModel::allowWork() {
    if (running_) return;
    running_ = 1;
    changed();
    tasks_.spawn(requestWorkPermissions());
}

void PermissionsWindowModel::allowRecording() {
    if (running_) return;
    running_ = 2;
    changed();
    tasks_.spawn(requestRecordingPermissions());
}

// A permission that is not granted does not stop the flow: each wait ends with an answer and the
// next item is asked. The closing read replaces the whole of states_ before running_ is cleared,
// so observers see the result and the end of the request together.
Task<void> PermissionsWindowModel::requestWorkPermissions() {
    PermissionsProbe& probe = options_.probe;
    const auto trusted = [&probe] { return probe.accessibilityTrusted(); };
    const auto screen = [&probe] { return probe.screenCaptureGranted(); };
    if (!co_await ask(trusted)) {
        options_.links.open(SettingsLink::accessibility);
        states_.trusted = co_await waitForGrant(trusted);
    }
    if (showsScreenRow() && !co_await ask(screen)) {
        options_.links.open(SettingsLink::screenRecording);
        states_.screen = co_await waitForGrant(screen);
    }
    LoginItemService& login = options_.loginItem;
    const auto approved = [&login] { return login.status() != LoginItemStatus::requiresApproval; };
    // No settings page is opened for the login item; the flow only waits for its status to change.
    if (!co_await ask(approved)) co_await waitForGrant(approved);
    states_ = co_await readStates();
    running_.reset();
    changed();
}

Task<void> PermissionsWindowModel::requestRecordingPermissions() {
    PermissionsProbe& probe = options_.probe;
    const auto microphone = [&probe] { return probe.microphone(); };
    const auto audio = [&probe] { return probe.systemAudio(); };
    if (co_await ask(microphone) != MicrophoneStatus::authorized) {
        options_.links.open(SettingsLink::microphone);
        co_await waitForGrant([&probe] { return probe.microphone() == MicrophoneStatus::authorized; });
    }
    // Read again to store the exact status, because the wait yields only a bool.
    states_.microphone = co_await ask(microphone);
    const SystemAudioPermission current = co_await ask(audio);
    // There is no request for other programs' sound here (see SystemSettingsLinks::requestSystemAudio):
    // unknown and denied both send the person to the sound settings and wait.
    if (current != SystemAudioPermission::granted &&
        (current == SystemAudioPermission::denied || !SystemSettingsLinks::requestSystemAudio())) {
        // The same link as for the microphone, so one run can open that page twice.
        options_.links.open(SettingsLink::microphone);
        co_await waitForGrant([&probe] { return probe.systemAudio() == SystemAudioPermission::granted; });
    }
    states_ = co_await readStates();
    running_.reset();
    changed();
}

// Polls every 0.4 seconds for up to 600. The limit belongs to one call, so a flow with two waits
// can last about twice that.
Task<bool> PermissionsWindowModel::waitForGrant(std::function<bool()> condition) {
    Clock& clock = options_.clock;
    // Starts from the present state, so an app that is active now must be seen inactive and then
    // active before the wait ends: active, inactive, active stops at the third poll. Leaving and
    // returning between two polls goes unnoticed.
    bool wasActive = options_.appIsActive();
    const auto deadline =
        clock.continuousNow() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kWaitLimitSeconds));
    for (;;) {
        if (clock.continuousNow() >= deadline) break;
        if (co_await isCancelled()) break;
        if (co_await ask(condition)) co_return true;
        const bool active = options_.appIsActive();
        if (!wasActive && active) break;  // the person came back from the settings
        wasActive = active;
        try {  // a catch of its own: a cancelled wait asks at once
            // After a cancelled sleep the loop goes round to the isCancelled() check and leaves
            // there.
            co_await sleepFor(clock, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kPollSeconds)),
                              ClockKind::continuous);
        } catch (const CancellationError&) {}
    }
    // Each break ends here with one more read, so a grant made since the last poll still counts.
    co_return co_await ask(condition);
}

}  // namespace orvan
