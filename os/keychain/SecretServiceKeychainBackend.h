#pragma once

#include <chrono>

#include "os/keychain/KeychainBackend.h"

namespace orvan {

// Items in the desktop's Secret Service (over a private D-Bus connection to the session bus), in its default
// collection, with the attributes "service", "account" and "xdg:schema" (the schema's name, as libsecret's
// clients store it). The Secret Service stores text, so secrets are kept as their Base64 form. Secrets cross
// the bus encrypted (a Diffie-Hellman session with AES-128-CBC), in the clear only with a service that does
// not support that. Calls are serialised within the process; the connection is kept between calls. It never
// starts a bus: without a session bus address (or with one that would autolaunch a bus) the store is
// unavailable.
//
// A call gives up after `timeout` when the service does not answer, so a missing or hung service fails fast
// with KeychainBackendError. A call the service answers with a prompt (the keyring is locked, or there is
// none yet) waits for the person instead, however long they take; a dismissed prompt is a refusal
// (Status::refused). Failures are logged with the D-Bus error's name and message.
class SecretServiceKeychainBackend : public KeychainBackend {
public:
    static constexpr const char* kSchemaName = "ai.tallwick.orvan.GenericPassword";

    explicit SecretServiceKeychainBackend(std::chrono::milliseconds timeout = std::chrono::seconds(3));

    std::optional<Bytes> read(const std::string& service, const std::string& account) override;
    void write(const std::string& service, const std::string& account, const Bytes& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

    // Whether a Secret Service answers, probed once per process.
    static bool isAvailable();
    // Probes now: no session bus, or a failed lookup within `timeout`, means no.
    static bool probe(std::chrono::milliseconds timeout = std::chrono::seconds(2));

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace orvan
