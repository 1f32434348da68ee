#pragma once

#include <filesystem>
#include <functional>

#include "app/launch/LaunchServices.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "core/jobs/Conditions.h"
#include "os/monitors/SystemConditions.h"

namespace orvan {

// The system monitors: follow the network path and the free space of the home volume, keep the record of
// the machine's conditions and, when the machine has just come online while awake and signed in, restart
// the person stream and refresh the cloud clipboard. Main loop only.
class MacMonitors final : public SystemMonitors {
public:
    static constexpr Duration diskInterval = std::chrono::seconds(600);

    MacMonitors(RunLoop& loop, NetworkPathMonitor& path, FreeSpace& space, std::filesystem::path home,
                LauncherState& launcher, AccountConnections& account);

    // Starts the path monitor and the disk check (its first reading at once, then every 600 s of
    // continuous time).
    void startMonitors() override;
    // Applies one event and reacts.
    void send(const MonitorEvent& event);
    const Conditions& conditions() const { return conditions_; }
    // The disk check ends (the app is ending).
    void stop() { tasks_.close(); }

private:
    Task<void> diskLoop();

    RunLoop& loop_;
    NetworkPathMonitor& path_;
    FreeSpace& space_;
    std::filesystem::path home_;
    LauncherState& launcher_;
    AccountConnections& account_;
    Conditions conditions_;
    TaskScope tasks_{loop_};  // last member
};

// The will-sleep and did-wake handlers: pause the account's connections before sleep and bring them back
// in a fixed order after wake. Main loop only.
class SleepWakeHandlers {
public:
    // Draws the wake delay in seconds, uniformly from [5.0, 7.0].
    using DelayDraw = std::function<double()>;

    SleepWakeHandlers(RunLoop& loop, MacMonitors& monitors, LauncherState& launcher, AccountConnections& account,
                      DelayDraw delay = defaultDelay());

    void handleSleep();
    // Starts an independent handler; a second wake while one still waits starts a second one.
    void handleWake();

    static DelayDraw defaultDelay();
    // A wake still waiting ends (the app is ending).
    void stop() { tasks_.close(); }

private:
    Task<void> wakeAfterDelay();

    RunLoop& loop_;
    MacMonitors& monitors_;
    LauncherState& launcher_;
    AccountConnections& account_;
    DelayDraw delay_;
    TaskScope tasks_{loop_};  // last member
};

}  // namespace orvan
