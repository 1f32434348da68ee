#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/foundation/IdentityMove.h"
#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {

class Executor;
class LoginItemService;
class UserDefaults;

// The app's side of the identity move: carries the former identity's settings over once per process, then,
// after launch, works through the owed steps in order: re-register the login item, offer to remove older
// copies, ask for the permissions again. Main thread only; every pass starts from the top.
class IdentityMoveFollowUp {
public:
    struct Options {
        UserDefaults& defaults;
        LoginItemService& loginItem;
        Executor& mainLoop;
        OrvanEnvironment build;
        // The running app lies in an application folder.
        bool installed = false;
        // The launch-at-login switch of the app's configuration, and storing a new value of it.
        std::function<bool()> launchAtLogin;
        std::function<void(bool)> setLaunchAtLogin;
        std::function<std::vector<std::filesystem::path>()> findOlderCopies;
        std::function<void(std::vector<std::filesystem::path>)> openOlderCopiesPanel;
        std::function<bool()> olderCopiesPanelShown;
        std::function<bool()> permissionsWindowShown;
        std::function<void()> showPermissionsWindow;
        std::function<Task<bool>()> allPermissionsGranted;
    };

    explicit IdentityMoveFollowUp(Options options);

    // One pass of the follow-up.
    void run();
    // Reconciles the launch-at-login switch with the login item (once per process, from the first pass).
    void applyLoginItemAtLaunch();
    // The login step: registers the login item again when the switch is on and it is not enabled.
    void reregisterLoginItem();

    // Carries the former identity's settings into `into` (logged when a move took place). Returns whether
    // this call did it: only the first call in a process acts.
    static bool carryOver(OrvanEnvironment build, const std::optional<std::string>& bundleID, bool installed,
                          UserDefaults& into, const std::optional<IdentityMove::Settings>& previous,
                          DefaultsValue::Date now);

    // What is known of a copy on disk: its owner, whether its volume is read-only (also when that cannot
    // be read) and whether it lies in a Trash folder.
    static IdentityMove::Copy makeCopyRecord(const std::filesystem::path& copy);
    // The removable copies among the candidates (see IdentityMove::removable).
    static std::vector<std::filesystem::path> removableCopies(const std::vector<std::filesystem::path>& candidates,
                                                              const std::filesystem::path& running, std::uint32_t user);
    // Installations of the former identity in the application folders: entries named after its identifier.
    static std::vector<std::filesystem::path> candidateCopies(const std::vector<std::filesystem::path>& folders);

private:
    Task<void> permissionsStep();

    Options options_;
    bool loginItemCheckedThisRun_ = false;
    bool permissionsCheckRunning_ = false;
    TaskScope tasks_;
};

}  // namespace orvan
