#pragma once

#include <functional>
#include <optional>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "os/loginitem/LoginItemService.h"
#include "os/permissions/Permissions.h"

namespace orvan {

class Clock;
class Executor;
class SystemSettingsLinks;

// The permissions window's state and its two request flows: section 1 "To work" (accessibility, screen
// capture for the switcher's previews, the login item) and section 2 "To record" (microphone, other
// programs' sound). Main thread only.
class PermissionsWindowModel {
public:
    struct Environment {
        PermissionsProbe& probe;
        LoginItemService& loginItem;
        const SystemSettingsLinks& links;
        Clock& clock;
        Executor& mainLoop;
        std::function<bool()> appIsActive;
        // The window switcher is on with previews: screen capture is then asked for.
        std::function<bool()> switcherWantsPreviews;
    };

    static constexpr double kPollSeconds = 0.4;
    static constexpr double kWaitLimitSeconds = 600;

    PermissionsWindowModel(Environment environment, bool moved);

    bool moved() const { return moved_; }
    bool trusted() const { return trusted_; }
    MicrophoneStatus microphone() const { return microphone_; }
    SystemAudioPermission meetingAudio() const { return meetingAudio_; }
    bool screen() const { return screen_; }
    LoginItemStatus login() const { return login_; }
    std::optional<int> running() const { return running_; }

    bool showsScreenRow() const { return environment_.switcherWantsPreviews(); }
    bool showsLoginRow() const { return login_ == LoginItemStatus::requiresApproval; }
    bool workComplete() const;
    bool recordingComplete() const;

    // Reads every state again (on open, when the app becomes active and after each flow).
    void refresh();
    void allowWork();
    void allowRecording();

    Observable& changes() { return changes_; }

private:
    Task<void> requestWorkPermissions();
    Task<void> requestRecordingPermissions();
    Task<bool> waitForGrant(std::function<bool()> condition);

    Environment environment_;
    bool moved_;
    bool trusted_ = false;
    MicrophoneStatus microphone_ = MicrophoneStatus::notDetermined;
    SystemAudioPermission meetingAudio_ = SystemAudioPermission::unknown;
    bool screen_ = false;
    LoginItemStatus login_ = LoginItemStatus::notRegistered;
    std::optional<int> running_;
    Observable changes_;
    TaskScope tasks_;
};

}  // namespace orvan
