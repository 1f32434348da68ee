/*
 * Works off what is still owed after the app's change of identity. run() looks up the pending
 * steps, settles what needs no answer and starts over, and stops where a panel or window has to be
 * answered first. Progress is kept in the user defaults, so a later pass or launch resumes from
 * there, while two flags in the object keep the login check and the permissions check from running
 * twice. The static functions stand apart: one copies settings once per process, the others find
 * and describe older copies.
 */
#include "app/identity/IdentityMoveFollowUp.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>

#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"
#include "os/loginitem/LoginItemService.h"

namespace orvan {

IdentityMoveFollowUp::IdentityMoveFollowUp(Options options) : options_(std::move(options)), tasks_(options_.mainLoop) {}

bool IdentityMoveFollowUp::carryOver(OrvanEnvironment build, const std::optional<std::string>& bundleID, bool installed,
                                     UserDefaults& into, const std::optional<IdentityMove::Settings>& previous,
                                     DefaultsValue::Date now) {
    static std::atomic<bool> done{false};
    // The exchange claims the one attempt in a single step, so of two threads calling together
    // only one goes on. It is claimed before the copying: a first call that finds nothing to copy
    // uses it up as well, and still returns true.
    if (done.exchange(true)) return false;
    if (auto count = IdentityMove::copySettings(build, bundleID, installed, into, previous, now)) {
        log::identity().notice("identity move: %{public}ld settings carried over from %{public}s",
                               static_cast<long>(*count), std::string(IdentityMove::previousBundleID));
    }
    return true;
}

// Each finished step restarts the pass, so the pending list is read afresh. With login and copies
// both owed and no older copy on disk, the first two passes finish one step each and the third
// reaches the permissions.
void IdentityMoveFollowUp::run() {
    if (options_.build != OrvanEnvironment::production || !options_.installed) return;
    if (!loginItemCheckedThisRun_) {
        // Set before the check, so the passes that run() starts itself, and later calls, skip it.
        loginItemCheckedThisRun_ = true;
        applyLoginItemAtLaunch();
    }
    UserDefaults& defaults = options_.defaults;
    for (IdentityMove::Step step : IdentityMove::pending(defaults)) {
        if (step == IdentityMove::Step::login) {
            reregisterLoginItem();
            // reregisterLoginItem() logs a LoginItemError and returns, so the step is finished
            // whether or not the registration worked.
            IdentityMove::finish(step, defaults);
            return run();
        }
        if (step == IdentityMove::Step::copies) {
            // While the panel is open the whole pass waits: a second panel must not open, and the
            // permissions come after the copies are settled.
            if (options_.olderCopiesPanelShown()) return;
            auto copies = options_.findOlderCopies();
            if (copies.empty()) {
                IdentityMove::finish(step, defaults);
                return run();
            }
            options_.openOlderCopiesPanel(std::move(copies));
            return;  // the panel's answer starts the next pass
        }
    }
    // The check suspends while it asks, and run() may be called meanwhile; the flag keeps a second
    // check from starting.
    if (options_.permissionsWindowShown() || permissionsCheckRunning_) return;
    // Asked first as if not all permissions were granted: if even that calls for nothing, the
    // asynchronous question is spared.
    if (IdentityMove::permissionsWindow(defaults, false) == IdentityMove::PermissionsWindow::none) return;
    permissionsCheckRunning_ = true;
    tasks_.spawn(permissionsStep());
}

Task<void> IdentityMoveFollowUp::permissionsStep() {
    const bool allGranted = co_await options_.allPermissionsGranted();
    permissionsCheckRunning_ = false;
    // Decided again with the real answer, from the defaults as they are after the wait.
    switch (IdentityMove::permissionsWindow(options_.defaults, allGranted)) {
        case IdentityMove::PermissionsWindow::show: options_.showPermissionsWindow(); break;
        case IdentityMove::PermissionsWindow::recordAnswered:
            IdentityMove::answerPermissions(options_.defaults);
            log::identity().notice("identity move: every permission granted, the window not needed");
            break;
        case IdentityMove::PermissionsWindow::none: break;
    }
}

void IdentityMoveFollowUp::applyLoginItemAtLaunch() {
    LoginItemService& item = options_.loginItem;
    UserDefaults& defaults = options_.defaults;
    // A missing key counts as not checked before, as on the first launch.
    const bool checkedBefore = defaults.boolValue(LoginItemAtLaunch::checkedKey).value_or(false);
    switch (LoginItemAtLaunch::decide(options_.launchAtLogin(), item.status(), checkedBefore)) {
        case LoginItemAtLaunch::Decision::turnSwitchOff:
            log::identity().notice("launch at login removed in System Settings: the switch follows");
            options_.setLaunchAtLogin(false);
            break;
        case LoginItemAtLaunch::Decision::registerItem:
            try {
                item.registerItem();
                log::identity().notice("launch at login registered (%{public}ld)", rawValue(item.status()));
            } catch (const LoginItemError& error) {
                log::identity().error("launch at login not registered: %{public}s", std::string(error.what()));
                // The switch goes off when registering fails, so it doesn't claim a launch at
                // login that was never set up.
                options_.setLaunchAtLogin(false);
            }
            break;
        case LoginItemAtLaunch::Decision::nothing: break;
    }
    // Recorded after each outcome, a failed registration included, so the next launch decides with
    // checkedBefore true.
    defaults.set(LoginItemAtLaunch::checkedKey, true);
}

void IdentityMoveFollowUp::reregisterLoginItem() {
    LoginItemService& item = options_.loginItem;
    // Does nothing if the switch is off or the item is already enabled. Unlike the check at
    // launch, a failure here leaves the switch as it is.
    if (!options_.launchAtLogin() || item.status() == LoginItemStatus::enabled) return;
    try {
        item.registerItem();
        log::identity().notice("identity move: launch at login registered (%{public}ld)", rawValue(item.status()));
    } catch (const LoginItemError& error) {
        log::identity().error("identity move: launch at login not registered: %{public}s", std::string(error.what()));
    }
}

IdentityMove::Copy IdentityMoveFollowUp::makeCopyRecord(const std::filesystem::path& copy) {
    IdentityMove::Copy record{.url = copy};
    struct stat info {};
    // If the file can't be read, the owner keeps the record's default value.
    if (::stat(copy.c_str(), &info) == 0) record.owner = static_cast<std::uint32_t>(info.st_uid);
    struct statvfs volume {};
    record.onReadOnlyVolume = ::statvfs(copy.c_str(), &volume) != 0 || (volume.f_flag & ST_RDONLY) != 0;
    // The XDG trash keeps files under …/Trash/files; a macOS-style ".Trash" folder counts too.
    const auto parts = std::vector<std::filesystem::path>(copy.begin(), copy.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Whole path components are compared: …/Trash/files/app counts, but …/Trash/app and
        // …/MyTrash/files/app don't. The bounds test covers a path that ends in Trash.
        if (parts[i] == ".Trash" || (parts[i] == "Trash" && i + 1 < parts.size() && parts[i + 1] == "files")) {
            record.inTrash = true;
        }
    }
    return record;
}

std::vector<std::filesystem::path> IdentityMoveFollowUp::removableCopies(
    const std::vector<std::filesystem::path>& candidates, const std::filesystem::path& running, std::uint32_t user) {
    std::vector<IdentityMove::Copy> copies;
    copies.reserve(candidates.size());
    for (const auto& candidate : candidates) copies.push_back(makeCopyRecord(candidate));
    return IdentityMove::removable(copies, running, user);
}

std::vector<std::filesystem::path> IdentityMoveFollowUp::candidateCopies(
    const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> found;
    for (const auto& folder : folders) {
        std::error_code error;
        // With the error code passed in, a folder that is missing or can't be opened gives an
        // empty range instead of throwing, and the search goes on with the next folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(IdentityMove::previousBundleID)) found.push_back(entry.path());
        }
    }
    // Directories are listed in no set order; sorting makes the result the same each time.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace orvan
