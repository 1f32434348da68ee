#pragma once

// The signed-in account's settings (the model choice per purpose, the time-saved estimates), held once for the
// app: the account window and the chat and models panes read and change the same copy. Everything held
// belongs to one account: when another account (or nobody) is signed in, the settings are cleared and the
// generation moves on, and loads and saves begun for the former account are dropped. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/service/AccountSettings.h"
#include "core/service/TimeSaved.h"

namespace orvan {

class AccountViewSource;
class UsageAccount;

class AccountSettingsStore {
public:
    struct Options {
        UsageAccount& account;       // the session and the backend
        AccountViewSource& changes;  // announces session changes
    };

    // How a save ended.
    enum class Saved {
        saved,     // the settings held are the saved ones
        refused,   // the backend did not take it; the settings held are as they were
        conflict,  // saved elsewhere since: the newest settings were loaded in its place
        dropped,   // another account signed in meanwhile, or nothing to save against
    };

    explicit AccountSettingsStore(Options options);
    ~AccountSettingsStore();
    AccountSettingsStore(const AccountSettingsStore&) = delete;
    AccountSettingsStore& operator=(const AccountSettingsStore&) = delete;

    const std::optional<OrvanBackend::Settings>& settings() const { return settings_; }
    // The account's model choice for a purpose ("chat", "quick_actions", ...), when the settings hold one.
    std::optional<OrvanBackend::Settings::ModelChoice> modelChoice(const std::string& purpose) const;
    // Moves on each time the signed-in account changes.
    std::uint64_t generation() const { return generation_; }
    // Announced when the settings held change, and when the account changes (after the settings are cleared).
    const Observable& changes() const { return changes_; }

    // Loads the settings under the device token; a failed load keeps what is held. Never throws but for
    // cancellation.
    Task<void> load(std::string token);
    // Saves a model choice against `revision` (the settings' revision when the person chose); on a revision
    // conflict the newest settings are loaded.
    Task<Saved> chooseModel(std::string purpose, std::optional<std::string> model, std::int64_t revision,
                            std::string token);
    // Saves the time-saved estimates against the revision held.
    Task<Saved> setEstimates(TimeSaved::Counts estimates, std::string token);

private:
    std::optional<std::string> identity() const;
    void accountChanged();
    void hold(OrvanBackend::Settings settings);

    Options options_;
    std::optional<std::string> identity_;
    std::uint64_t generation_ = 0;
    std::optional<OrvanBackend::Settings> settings_;
    Observable changes_;
    Observable::Subscription accountChanges_;
};

}  // namespace orvan
