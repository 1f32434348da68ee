/*
 * Gives a system without an update feed its do-nothing updater and a driver with no dialogs. The
 * framework calls only write to the log and touch neither driver nor delegate, while the driver
 * answers at once, so a caller waiting for a reply or an acknowledgement is not left hanging.
 */
#include "app/updates/UpdateFramework.h"

#include "os/log/Log.h"

namespace orvan {

void FeedlessUpdateFramework::start() {
    log::updates().notice("no update feed: Orvan is updated by the system's package manager");
}

void FeedlessUpdateFramework::checkInBackground() { log::updates().info("no update feed; background check skipped"); }

void FeedlessUpdateFramework::checkByUser() { log::updates().notice("no update feed; nothing to check"); }

void LoggingUserDriver::permissionRequest(std::function<void(bool)> reply) { reply(false); }

void LoggingUserDriver::userInitiatedCheckStarted(std::function<void()>) {
    log::updates().info("update check started");
}

void LoggingUserDriver::updateFound(const UpdateItem& item, const UpdateState&,
                                    std::function<void(UpdateChoice)> reply) {
    log::updates().notice("update %{public}s found", item.displayVersion);
    // Dismiss rather than skip or install: this driver declines the offer here and in
    // readyToInstall, so it never agrees to an install.
    reply(UpdateChoice::dismiss);
}

void LoggingUserDriver::noUpdateFound(const std::string&, std::function<void()> acknowledge) {
    log::updates().info("no update found");
    acknowledge();
}

void LoggingUserDriver::updaterError(const std::string& error, std::function<void()> acknowledge) {
    log::updates().error("update failed: %{public}s", error);
    acknowledge();
}

void LoggingUserDriver::readyToInstall(std::function<void(UpdateChoice)> reply) { reply(UpdateChoice::dismiss); }

void LoggingUserDriver::installed(bool, std::function<void()> acknowledge) { acknowledge(); }

}  // namespace orvan
