#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launch/LaunchServices.h"
#include "app/updates/QuietUserDriver.h"
#include "app/updates/UpdateFramework.h"
#include "base/Observable.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"

namespace orvan {

// The updater's delegate: refuses background checks and holds the relaunch while work runs, looking again
// every 5 s. Main loop only.
class UpdateFence final : public UpdateDelegate {
public:
    static constexpr Duration recheck = std::chrono::seconds(5);
    static constexpr std::string_view refusal = "A recording, its upload or a folder question runs.";

    UpdateFence(RunLoop& loop, std::function<std::optional<std::string>()> busyReason);

    std::function<void(const std::optional<std::string>&)> onWaiting;
    std::function<void()> onCycleFinished;

    std::optional<std::string> mayPerformCheck(UpdateCheckKind kind) override;
    bool relaunchMustWait(std::function<void()> resume) override;
    void cycleFinished(const std::optional<std::string>& error) override;
    bool holding() const { return static_cast<bool>(install_); }
    // The held update installs at once, whatever runs.
    void installNow();

private:
    void tick();

    RunLoop& loop_;
    std::function<std::optional<std::string>()> busyReason_;
    std::function<void()> install_;
    std::unique_ptr<RepeatingTimer> timer_;
};

// The one update controller: makes the updater with the quiet driver and the fence, starts it once in
// production builds, keeps the check interval at an hour, checks on activation when the last check is an
// hour old, and publishes whether a check may start, what a waiting update waits for, and the badge.
// Main loop only.
class UpdaterController final : public Updater {
public:
    using MakeFramework = std::function<std::unique_ptr<UpdateFramework>(UpdateUserDriver&, UpdateDelegate&)>;
    static constexpr double interval = 3600;
    static constexpr Duration busyRefresh = std::chrono::seconds(2);
    static constexpr Duration alertDelay = std::chrono::seconds(1);
    static constexpr std::string_view failureMessage = "Unable to Check For Updates";
    static constexpr std::string_view failureInformation =
        "The updater failed to start. Please verify you have the latest version of Orvan and contact the app "
        "developer if the issue still persists. Check the Console logs for more information.";

    struct Options {
        bool isProduction = false;
        bool quietAllowed = false;
        // Shows the alert (message, informative text) when the updater fails to start.
        std::function<void(std::string_view, std::string_view)> showAlert;
    };

    UpdaterController(RunLoop& loop, UpdateWork& work, UpdateUserDriver& standard, const MakeFramework& make,
                      Options options);

    void startUpdates() override { start(); }
    void start();
    void checkForUpdates();
    // The app became active (once start() has registered for it).
    void didBecomeActive();
    std::optional<std::string> busyReason() const;

    bool canCheckForUpdates() const { return canCheck_; }
    const std::optional<std::string>& waitingFor() const { return waitingFor_; }
    const UpdateBadge& badge() const { return badge_; }
    const Observable& changes() const { return changes_; }
    QuietUserDriver& driver() { return driver_; }
    UpdateFence& fence() { return fence_; }
    // Whether the framework has a feed: without one there is nothing to check, by hand or automatically.
    bool hasFeed() const { return updater_->hasFeed(); }
    // The framework's automatic checks and its last check.
    bool automaticChecks() const { return updater_->automaticChecks(); }
    std::optional<std::chrono::system_clock::time_point> lastCheck() const { return updater_->lastCheck(); }

private:
    void badgeChanged(const UpdateBadge& badge);
    void cycleEnded();
    void refreshBusy();

    RunLoop& loop_;
    UpdateWork& work_;
    Options options_;
    UpdateFence fence_;
    QuietUserDriver driver_;
    std::unique_ptr<UpdateFramework> updater_;
    bool started_ = false;
    bool followsActivation_ = false;
    std::unique_ptr<RepeatingTimer> busyTimer_;
    bool canCheck_ = false;
    std::optional<std::string> waitingFor_;
    UpdateBadge badge_;
    Observable changes_;
};

}  // namespace orvan
