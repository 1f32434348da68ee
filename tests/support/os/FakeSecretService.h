#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

// A small Secret Service on a private session bus, for the keychain's tests: one collection ("login", the
// "default" alias) that may be missing or locked, its items, sessions in the clear or encrypted
// ("dh-ietf1024-sha256-aes128-cbc-pkcs7", unless told to refuse it), and prompts that a simulated person
// answers. It serves the calls a client makes to read, store and clear passwords (OpenSession, SearchItems,
// Unlock, GetSecrets, ReadAlias, CreateCollection, CreateItem, Delete, Prompt, Dismiss) and nothing else. It
// runs on a thread of its own with its own connection to the bus.
class FakeSecretService {
public:
    // How the person answers a prompt: after `after` (wall time, while the caller waits), accepting it or
    // dismissing it.
    struct Person {
        std::chrono::milliseconds after{0};
        bool dismisses = false;
    };

    // An item stored before the service starts; `secret` is the text the Secret Service holds.
    struct StoredItem {
        std::string service;
        std::string account;
        std::string secret;
    };

    struct Options {
        bool collectionExists = true;
        bool locked = false;
        Person person;
        // When set, SearchItems fails with this D-Bus error name and message.
        std::optional<std::pair<std::string, std::string>> searchError;
        std::vector<StoredItem> items;
        // When set, OpenSession answers NotSupported for the encrypted algorithm, as a service that only
        // knows plain sessions does.
        bool refusesEncryption = false;
    };

    // Connects to the bus at `address` and owns "org.freedesktop.secrets" there; started() tells whether that
    // worked.
    FakeSecretService(const std::string& address, Options options);
    ~FakeSecretService();
    FakeSecretService(const FakeSecretService&) = delete;
    FakeSecretService& operator=(const FakeSecretService&) = delete;

    bool started() const;
    // Prompts shown so far.
    int promptsShown() const;
    // The stored secrets by "service/account" attribute pair, as the Secret Service holds them (text).
    std::map<std::string, std::string> secrets() const;
    void setLocked(bool locked);
    // The algorithms of the sessions opened so far, refused ones included, in order.
    std::vector<std::string> sessionsRequested() const;
    // The secret value as it crossed the bus in the last CreateItem (ciphertext in an encrypted session).
    std::string lastValueOnTheBus() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan::testing
