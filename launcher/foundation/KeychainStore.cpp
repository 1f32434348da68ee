#include "launcher/foundation/KeychainStore.h"

#include <mutex>

#include "os/keychain/KeychainBackend.h"

namespace orvan {
namespace {

// The one lock around every keychain call of the process, made on first use.
std::mutex& keychainLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::int32_t statusOf(const KeychainBackendError& error) {
    switch (error.status()) {
        case KeychainBackendError::Status::unavailable:
        case KeychainBackendError::Status::timedOut: return keychain_status::kNotAvailable;
        case KeychainBackendError::Status::invalidArgument: return keychain_status::kParameter;
        case KeychainBackendError::Status::invalidItem: return keychain_status::kDecode;
        case KeychainBackendError::Status::refused: return keychain_status::kUserCanceled;
        case KeychainBackendError::Status::failure: break;
    }
    return keychain_status::kInternal;
}

}  // namespace

KeychainStore::~KeychainStore() = default;

FileKeychain::FileKeychain(Access access) : FileKeychain(access, makeSystemKeychainBackend()) {}

FileKeychain::FileKeychain(Access access, std::shared_ptr<KeychainBackend> backend)
    : access_(access), backend_(std::move(backend)) {}

KeychainAnswer FileKeychain::read(const std::string& service, const std::string& account) {
    if (!backend_) return KeychainAnswer::failed(keychain_status::kNotAvailable);
    std::lock_guard lock(keychainLock());
    try {
        auto data = backend_->read(service, account);
        if (!data) return KeychainAnswer::absent();
        return KeychainAnswer::found(std::move(*data));
    } catch (const KeychainBackendError& error) {
        if (error.status() == KeychainBackendError::Status::refused) return KeychainAnswer::refused();
        return KeychainAnswer::failed(statusOf(error));
    } catch (const std::exception&) {
        return KeychainAnswer::failed(keychain_status::kInternal);
    }
}

std::int32_t FileKeychain::add(const Bytes& data, const std::string& service, const std::string& account) {
    if (!backend_) return keychain_status::kNotAvailable;
    std::lock_guard lock(keychainLock());
    try {
        if (backend_->read(service, account)) return keychain_status::kDuplicateItem;
        backend_->write(service, account, data);
        return keychain_status::kSuccess;
    } catch (const KeychainBackendError& error) {
        return statusOf(error);
    } catch (const std::exception&) {
        return keychain_status::kInternal;
    }
}

std::int32_t FileKeychain::update(const Bytes& data, const std::string& service, const std::string& account) {
    if (!backend_) return keychain_status::kNotAvailable;
    std::lock_guard lock(keychainLock());
    try {
        if (!backend_->read(service, account)) return keychain_status::kItemNotFound;
        backend_->write(service, account, data);
        return keychain_status::kSuccess;
    } catch (const KeychainBackendError& error) {
        return statusOf(error);
    } catch (const std::exception&) {
        return keychain_status::kInternal;
    }
}

bool FileKeychain::lasting() const { return backend_ && backend_->lasting(); }

std::int32_t FileKeychain::remove(const std::string& service, const std::string& account) {
    if (!backend_) return keychain_status::kNotAvailable;
    std::lock_guard lock(keychainLock());
    try {
        return backend_->remove(service, account) ? keychain_status::kSuccess : keychain_status::kItemNotFound;
    } catch (const KeychainBackendError& error) {
        return statusOf(error);
    } catch (const std::exception&) {
        return keychain_status::kInternal;
    }
}

}  // namespace orvan
