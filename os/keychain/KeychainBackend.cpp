/*
 * Picks the process's secret store on first use and keeps it in one mutex-guarded slot. The three
 * public functions share that slot: one fills it, one peeks at it, one empties it.
 */
#include "os/keychain/KeychainBackend.h"

#include <mutex>

#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/keychain/SecretServiceKeychainBackend.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

struct SystemBackend {
    std::mutex mutex;
    std::shared_ptr<KeychainBackend> backend;
};

SystemBackend& systemBackend() {
    // Allocated once and never deleted, so a call made during process exit still finds a live
    // mutex.
    static SystemBackend* slot = new SystemBackend();
    return *slot;
}

}  // namespace

std::shared_ptr<KeychainBackend> makeSystemKeychainBackend() {
    SystemBackend& slot = systemBackend();
    // Held through the probe as well: concurrent first callers wait here and then share one
    // instance.
    std::lock_guard lock(slot.mutex);
    if (!slot.backend) {
        if (SecretServiceKeychainBackend::isAvailable()) {
            slot.backend = std::make_shared<SecretServiceKeychainBackend>();
        } else {
            log::keychain().error("keychain unavailable, secrets kept in memory only");
            slot.backend = std::make_shared<InMemoryKeychainBackend>();
        }
    }
    return slot.backend;
}

bool systemKeychainBackendMade() {
    SystemBackend& slot = systemBackend();
    std::lock_guard lock(slot.mutex);
    return slot.backend != nullptr;
}

void resetSystemKeychainBackendForTesting() {
    SystemBackend& slot = systemBackend();
    std::lock_guard lock(slot.mutex);
    slot.backend.reset();
}

}  // namespace orvan
