#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Bytes.h"
#include "base/Error.h"

// The system's store of generic-password items: secrets named by a service and an account. This is the
// operating-system layer only; naming rules, legacy items and store keys sit above it.
namespace orvan {

// A failure of the secret store itself. A missing item is not an error (reads return nullopt). what()
// names the operation and the cause, never a secret.
class KeychainBackendError : public Error {
public:
    enum class Status {
        unavailable,      // no store answers (no session bus, no Secret Service)
        timedOut,         // the store did not answer in time
        invalidArgument,  // a service or account the store cannot hold (an embedded NUL)
        invalidItem,      // the item's stored form is not one this layer wrote
        refused,          // the store asked the person (to unlock or create the keyring) and they dismissed it
        failure,          // any other failure of the store
    };

    KeychainBackendError(Status status, std::string description) : Error(std::move(description)), status_(status) {}
    Status status() const noexcept { return status_; }

private:
    Status status_;
};

// Generic-password items. Calls may block (callers offload them) and are safe from any thread.
class KeychainBackend {
public:
    virtual ~KeychainBackend();

    // The item's secret, or nullopt when there is no such item.
    virtual std::optional<Bytes> read(const std::string& service, const std::string& account) = 0;
    // Adds the item, or replaces the secret of the existing one.
    virtual void write(const std::string& service, const std::string& account, const Bytes& secret) = 0;
    // Removes the item; true when there was one.
    virtual bool remove(const std::string& service, const std::string& account) = 0;
    // Whether items outlive the process. False for the memory-only fallback: a secret written there is gone at
    // the next start, so data sealed under it could not be opened again.
    virtual bool lasting() const { return true; }
};

// The process's secret store: the Secret Service when one answers, otherwise an in-memory store (with one
// logged warning), so secrets never fall back to a file. Every call returns the same instance.
std::shared_ptr<KeychainBackend> makeSystemKeychainBackend();
// Whether makeSystemKeychainBackend() has chosen its instance: then it answers at once, without a probe.
bool systemKeychainBackendMade();
// Forgets the instance chosen by makeSystemKeychainBackend(), so the next call probes and logs again.
void resetSystemKeychainBackendForTesting();

}  // namespace orvan
