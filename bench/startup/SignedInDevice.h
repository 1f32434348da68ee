#pragma once
// A device signed in at the local backend fixture, served on the local environment's port (127.0.0.1:8090),
// with its identity and token in the session's Secret Service, where a starting app restores its session from,
// and the fixture's key where orvan-local-backend keeps it (LocalBackend::keyFile). The items and the key are
// removed and the fixture stopped when this goes away.

#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/keychain/KeychainVault.h"
#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "os/keychain/SecretServiceKeychainBackend.h"
#include "tests/support/LocalBackend.h"

namespace orvan::bench {

class SignedInDevice {
public:
    // The streams send no keep-alive comments, so an app at rest is woken only by what it does itself.
    SignedInDevice()
        : backend_(testing::LocalBackend::Options{.port = testing::LocalBackend::kLocalPort, .quietStreams = true}) {}
    ~SignedInDevice() {
        if (stored_) {
            try {
                vault_.keychain->remove(vault_.deviceToken);
                vault_.keychain->remove(vault_.deviceIdentity);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "the signed-in device's items stay in the keychain: %s\n", error.what());
            }
        }
        if (!keyFile_.empty()) std::remove(keyFile_.c_str());
        if (started_) backend_.stop();
    }
    SignedInDevice(const SignedInDevice&) = delete;
    SignedInDevice& operator=(const SignedInDevice&) = delete;

    // What the fixture answers (LocalBackend::useScript); before signIn.
    void useScript(const nlohmann::json& script) { backend_.useScript(script); }

    // Empty when signed in; else why not.
    std::string signIn() {
        if (!SecretServiceKeychainBackend::isAvailable()) return "no Secret Service on the session bus";
        try {
            backend_.start();
        } catch (const std::exception& error) {
            return std::string("the local backend did not start on 127.0.0.1:8090: ") + error.what();
        }
        started_ = true;
        // Where the app (and a script seeding the account) finds the run's key, as orvan-local-backend keeps it.
        if (const std::optional<std::string> file = testing::LocalBackend::keyFile(backend_.port())) {
            try {
                backend_.writeKey(*file);
                keyFile_ = *file;
            } catch (const std::exception& error) {
                return error.what();
            }
        }
        const std::string identity = UUID::random().lowercase();
        const std::string token = backend_.signInDevice(identity);
        try {
            vault_.keychain->write(toBytes(identity), vault_.deviceIdentity);
            vault_.keychain->write(toBytes(token), vault_.deviceToken);
        } catch (const std::exception& error) {
            return std::string("the device token could not be stored: ") + error.what();
        }
        stored_ = true;
        return {};
    }
    // What a signed-in app asks for at start: its session and the account stream.
    std::size_t sessionReads() const { return backend_.requestsTo("GET", "/api/v1/session"); }
    std::size_t accountStreams() const { return backend_.requestsTo("GET", "/api/v1/events"); }
    const testing::LocalBackend& backend() const { return backend_; }

private:
    testing::LocalBackend backend_;
    AccountVault vault_ = KeychainVault::accountVault(systemClock());
    bool started_ = false;
    bool stored_ = false;
    std::string keyFile_;
};

}  // namespace orvan::bench
