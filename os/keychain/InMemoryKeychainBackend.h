#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "os/keychain/KeychainBackend.h"

namespace orvan {

// Items kept in this process only: for tests, and the fallback where no Secret Service runs. Thread-safe.
// Replaced and removed secrets are wiped from memory.
class InMemoryKeychainBackend : public KeychainBackend {
public:
    // `lasting`: whether callers may treat it as a store that outlives the process (tests standing in for the
    // system's store); the memory-only fallback is not.
    explicit InMemoryKeychainBackend(bool lasting = false) : lasting_(lasting) {}
    ~InMemoryKeychainBackend() override;

    std::optional<Bytes> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const Bytes& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

    std::size_t count() const;
    bool lasting() const override { return lasting_; }

private:
    bool lasting_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Bytes> items_;
};

}  // namespace orvan
