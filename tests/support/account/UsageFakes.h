/*
 * Lets a usage model run on a single loop with a manual clock, an in-memory defaults store and no
 * network. A test fills the fakes' public fields, files a ledger if it wants one, and then builds
 * the model over them; the getters answer with whatever the fields hold when asked. Setting a
 * field notifies nobody, so a test that changes one later calls notify on the matching `changed`
 * itself.
 */
#pragma once

// Fakes of what the time-saved statistics use of the account and of the account settings: a signed-in
// session and device token that a test sets, a backend over a scripted transport, and estimates that a test
// sets, with every save recorded.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/usage/UsageAccount.h"
#include "account/usage/UsageModel.h"
#include "account/views/UsagePaneModel.h"
#include "base/Time.h"
#include "base/async/RunLoop.h"
#include "core/service/OrvanBackend.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

inline CachedSession usageSession(std::string subject = "person-1", std::optional<std::string> device = "Device-A") {
    return CachedSession{.issuer = "https://id.example",
                         .subject = std::move(subject),
                         .email = std::nullopt,
                         .displayName = std::nullopt,
                         .platformAPI = *URL::parse("https://platform.example"),
                         .deviceID = std::move(device)};
}

class FakeUsageAccount final : public UsageAccount {
public:
    std::optional<CachedSession> signedIn = usageSession();
    std::optional<std::string> token = "token-a";
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    // The initializer reads `transport`, and members are initialized in declaration order, so
    // `transport` must stay declared above this field.
    OrvanBackend backendValue{"https://api.example.com", transport};

    std::optional<CachedSession> session() const override { return signedIn; }
    Task<std::optional<std::string>> deviceToken() override { co_return token; }
    const OrvanBackend& backend() const override { return backendValue; }
};

class FakeUsageSettings final : public UsageSettings {
public:
    TimeSaved::Counts held;
    std::vector<TimeSaved::Counts> saved;
    int accessRefreshes = 0;
    Observable changed;

    TimeSaved::Counts estimates() const override { return held; }
    Observable& changes() override { return changed; }
    Task<void> saveEstimates(TimeSaved::Counts estimates) override {
        // Only the log grows: `held` keeps its value and `changed` stays silent, so estimates()
        // returns the old counts until the test sets new ones.
        saved.push_back(std::move(estimates));
        co_return;
    }
    Task<void> refreshAccess() override {
        ++accessRefreshes;
        co_return;
    }
};

class FakeUsagePaneSources final : public UsagePaneSources {
public:
    std::vector<ChatSessionInfo> sessions;
    std::map<std::string, std::string, std::less<>> actions;  // id → name
    Observable changed;

    std::vector<ChatSessionInfo> chatSessions() const override { return sessions; }
    std::optional<std::string> actionName(std::string_view id) const override {
        // The map's std::less<> lets a string_view be looked up without building a std::string
        // first.
        const auto it = actions.find(id);
        if (it == actions.end()) return std::nullopt;
        return it->second;
    }
    const Observable& changes() const override { return changed; }
};

// A signed-in account on 15 December 2026 (UTC, en_US) with its statistics, whose stored ledger a test
// sets with `store` before `make`.
struct UsageWorld {
    ManualClock clock{parseRFC3339("2026-12-15T12:00:00Z")};
    RunLoop loop{clock};
    FakeUsageAccount account;
    FakeUsageSettings settings;
    FakeUsagePaneSources sources;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    TimeSaved::Calendar calendar{"UTC", "en_US"};
    std::unique_ptr<UsageModel> usage;

    ~UsageWorld() {
        // The model goes first, while the loop and the fakes handed to it still exist; the loop
        // then runs whatever is left queued before the members are destroyed.
        usage.reset();
        loop.runUntilIdle();
    }
    void store(const TimeSaved::Ledger& ledger) {
        const std::string text = nlohmann::json(ledger).dump();
        // The key comes from the default usageSession(), not from account.signedIn, so changing
        // the signed-in session does not change where the ledger is filed.
        defaults->set(UsageModel::storageKey(usageSession()), Bytes(text.begin(), text.end()));
    }
    UsageModel& make() {
        // On a second call the new model is built before the old one is destroyed, so both exist
        // for a moment over the same fakes.
        usage = std::make_unique<UsageModel>(account, settings, *defaults, clock, loop, calendar);
        return *usage;
    }
};

}  // namespace orvan::testing
