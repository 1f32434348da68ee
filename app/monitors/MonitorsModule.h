#pragma once

// The system monitors of the running app (network path, free space of the home volume) and the handlers of
// the computer's sleep and wake, over the account's connections and the services that follow it: folder work
// (woken after sleep), the cloud clipboard (refreshed when the machine comes online) and the launcher state;
// the window switcher lets go of its keys while the computer sleeps.

#include <filesystem>
#include <memory>

#include "app/launch/LaunchServices.h"
#include "app/monitors/MacMonitors.h"

namespace orvan {

class AccountModule;
class ClipboardModule;
class FolderWorkModule;
class FreeSpace;
class LauncherModule;
class NetworkPathMonitor;
class RunLoop;
class WindowSwitcherModule;

class MonitorsModule final : public SleepWakeResponse {
public:
    struct Options {
        RunLoop& loop;
        NetworkPathMonitor& networkPath;
        FreeSpace& freeSpace;
        std::filesystem::path home;  // free space is watched on its volume
    };

    MonitorsModule(AccountModule& account, FolderWorkModule& folderWork, ClipboardModule& clipboard,
                   LauncherModule& launcher, WindowSwitcherModule& switcher, Options options);
    ~MonitorsModule();
    MonitorsModule(const MonitorsModule&) = delete;
    MonitorsModule& operator=(const MonitorsModule&) = delete;

    MacMonitors& monitors() { return monitors_; }
    // The computer goes to sleep, and wakes.
    void handleSleep() override;
    void handleWake() override;

    // The disk check and a wake still waiting end.
    void windDown();

private:
    struct Connections;

    WindowSwitcherModule& switcher_;
    std::unique_ptr<Connections> connections_;
    MacMonitors monitors_;
    SleepWakeHandlers handlers_;
};

}  // namespace orvan
