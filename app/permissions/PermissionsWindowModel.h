#pragma once

#include <functional>
#include <optional>

#include "app/permissions/PermissionsContent.h"
#include "base/Observable.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "os/loginitem/LoginItemService.h"
#include "os/permissions/Permissions.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class Clock;
class Executor;
class SystemSettingsLinks;

// What the desktop allows now, as the permissions window shows it.
struct PermissionStates {
    bool trusted = false;
    MicrophoneStatus microphone = MicrophoneStatus::notDetermined;
    SystemAudioPermission meetingAudio = SystemAudioPermission::unknown;
    bool screen = false;
    LoginItemStatus login = LoginItemStatus::notRegistered;

    // Reads every state (runs programs, connects to the display and touches the disk: off the main loop).
    static PermissionStates read(PermissionsProbe& probe, const LoginItemService& loginItem);
    // Section 1 "To work": screen capture counts only when the window switcher wants previews.
    bool workComplete(bool switcherWantsPreviews) const;
    // Section 2 "To record".
    bool recordingComplete() const;

    bool operator==(const PermissionStates&) const = default;
};

// The permissions window's state and its two request flows: section 1 "To work" (accessibility, screen
// capture for the switcher's previews, the login item) and section 2 "To record" (microphone, other
// programs' sound). Main thread only; the states are read off the main loop, one read after another in the
// order they were asked for, and shown when they come back.
class PermissionsWindowModel {
public:
    struct Options {
        PermissionsProbe& probe;
        LoginItemService& loginItem;
        const SystemSettingsLinks& links;
        Clock& clock;
        Executor& mainLoop;
        std::function<bool()> appIsActive;
        // The window switcher is on with previews: screen capture is then asked for.
        std::function<bool()> switcherWantsPreviews;
        // Where the probe and the login item are read; default blockingExecutor().
        Executor* blocking = nullptr;
    };

    static constexpr double kPollSeconds = 0.4;
    static constexpr double kWaitLimitSeconds = 600;

    PermissionsWindowModel(Options options, bool moved);

    bool moved() const { return moved_; }
    bool trusted() const { return states_.trusted; }
    MicrophoneStatus microphone() const { return states_.microphone; }
    SystemAudioPermission meetingAudio() const { return states_.meetingAudio; }
    bool screen() const { return states_.screen; }
    LoginItemStatus login() const { return states_.login; }
    std::optional<int> running() const { return running_; }

    bool showsScreenRow() const { return options_.switcherWantsPreviews(); }
    bool showsLoginRow() const { return states_.login == LoginItemStatus::requiresApproval; }
    bool workComplete() const { return states_.workComplete(showsScreenRow()); }
    bool recordingComplete() const { return states_.recordingComplete(); }

    // Reads every state again (on open, when the app becomes active and after each flow).
    void refresh();
    // The same read as a task, which ends once the states it read are shown.
    Task<void> reload();
    void allowWork();
    void allowRecording();

    const Observable& changes() const { return changes_; }
    // The rows of a section (0 "To work", 1 "To record"), keyed by permission: they follow the states, and are
    // brought up to date before changes() is told.
    const ui::KeyedRows<PermissionsContent::Row>& rows(std::size_t section) const {
        return section == 0 ? workRows_ : recordRows_;
    }

private:
    // The states or the running request changed: the rows follow, then the observers are told.
    void changed();
    void refreshRows();

    Task<void> requestWorkPermissions();
    Task<void> requestRecordingPermissions();
    Task<bool> waitForGrant(std::function<bool()> condition);
    // The states read off the main loop, after the reads asked for before.
    Task<PermissionStates> readStates();
    template <class F>
    Task<std::invoke_result_t<F&>> ask(F read);

    Options options_;
    bool moved_;
    PermissionStates states_;
    std::optional<int> running_;
    ui::KeyedRows<PermissionsContent::Row> workRows_{[](const PermissionsContent::Row& row) { return row.key; }};
    ui::KeyedRows<PermissionsContent::Row> recordRows_{[](const PermissionsContent::Row& row) { return row.key; }};
    Observable changes_;
    Strand reads_;     // the probe's reads, in order, on the blocking executor
    TaskScope tasks_;  // last: ends the tasks (waiting for a read in flight) before the rest goes
};

}  // namespace orvan
