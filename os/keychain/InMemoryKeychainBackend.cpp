/*
 * Keeps secrets in a mutex-guarded map keyed by the service and account pair, overwriting stored
 * bytes before their buffer is released. Reads, writes and removals check the calling thread
 * before they lock; counting only locks.
 */
#include "os/keychain/InMemoryKeychainBackend.h"

#include <openssl/crypto.h>

#include "base/async/BlockingGuard.h"

namespace orvan {
namespace {

void wipe(Bytes& bytes) {
    // A plain memset just before the buffer is freed could be optimised away; OPENSSL_cleanse is
    // not.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace

KeychainBackend::~KeychainBackend() = default;

InMemoryKeychainBackend::~InMemoryKeychainBackend() {
    // Takes no lock, so no other thread may still be using the store.
    for (auto& [name, secret] : items_) wipe(secret);
}

// The memory store stands for the system's, whose calls block: it refuses the same threads.
std::optional<Bytes> InMemoryKeychainBackend::read(const std::string& service, const std::string& account) {
    assertBlockingAllowed("keychain read");
    std::lock_guard lock(mutex_);
    const auto found = items_.find({service, account});
    if (found == items_.end()) return std::nullopt;
    // The copy is made before the lock is released.
    return found->second;
}

void InMemoryKeychainBackend::write(const std::string& service, const std::string& account, const Bytes& secret) {
    assertBlockingAllowed("keychain write");
    Bytes copy = secret;  // copied before taking the lock; nothing can fail after it
    std::lock_guard lock(mutex_);
    auto [position, inserted] = items_.try_emplace({service, account});
    // Must precede the move assignment, which lets go of the old buffer.
    if (!inserted) wipe(position->second);
    position->second = std::move(copy);
}

bool InMemoryKeychainBackend::remove(const std::string& service, const std::string& account) {
    assertBlockingAllowed("keychain remove");
    std::lock_guard lock(mutex_);
    const auto found = items_.find({service, account});
    if (found == items_.end()) return false;
    wipe(found->second);
    items_.erase(found);
    return true;
}

std::size_t InMemoryKeychainBackend::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace orvan
