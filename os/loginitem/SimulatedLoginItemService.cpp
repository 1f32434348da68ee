/*
 * Keeps a pretend login item in memory behind one mutex. Registering and unregistering go through
 * the same steps: check the thread, lock, count, throw a set failure, and then change the status.
 */
#include "os/loginitem/SimulatedLoginItemService.h"

#include "base/async/BlockingGuard.h"

namespace orvan {

SimulatedLoginItemService::SimulatedLoginItemService(LoginItemStatus status) : status_(status) {}

// The simulated item stands for the autostart entry, whose calls touch the disk: it refuses the same threads.
LoginItemStatus SimulatedLoginItemService::status() const {
    // Comes before the lock, so a refused thread never waits for the mutex.
    assertBlockingAllowed("login item status");
    std::lock_guard lock(mutex_);
    return status_;
}

void SimulatedLoginItemService::registerItem() {
    assertBlockingAllowed("login item register");
    std::lock_guard lock(mutex_);
    // Counted before anything can throw, so failed attempts are included.
    ++registerCount_;
    // Throws a copy; the stored error stays for the calls that follow.
    if (failure_) throw *failure_;
    if (status_ == LoginItemStatus::notFound) {
        throw LoginItemError("The app's program could not be found, so it cannot start at login.");
    }
    status_ = afterRegistering_;
}

void SimulatedLoginItemService::unregisterItem() {
    assertBlockingAllowed("login item unregister");
    std::lock_guard lock(mutex_);
    ++unregisterCount_;
    if (failure_) throw *failure_;
    // Removing an entry does not bring a missing program back.
    if (status_ != LoginItemStatus::notFound) status_ = LoginItemStatus::notRegistered;
}

// The test controls from here on are not simulated disk calls, so they skip the blocking check.
void SimulatedLoginItemService::setStatus(LoginItemStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void SimulatedLoginItemService::setStatusAfterRegistering(LoginItemStatus status) {
    std::lock_guard lock(mutex_);
    afterRegistering_ = status;
}

void SimulatedLoginItemService::failWith(std::optional<LoginItemError> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

int SimulatedLoginItemService::registerCount() const {
    std::lock_guard lock(mutex_);
    return registerCount_;
}

int SimulatedLoginItemService::unregisterCount() const {
    std::lock_guard lock(mutex_);
    return unregisterCount_;
}

}  // namespace orvan
