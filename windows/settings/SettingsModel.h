#pragma once

// The signed-in account's settings data as the account and usage panes use it: the profile, the access
// record, the paying wallet, the devices and the account settings (the app's one store of them, whose
// time-saved estimates the usage statistics read). Loaded on refresh; a failed rename or save leaves a text for
// the person. Everything held belongs to one account: when the store moves on to another account (or nobody),
// it is cleared, and loads begun for the former account are dropped. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/settings/AccountSettingsStore.h"
#include "account/usage/UsageAccount.h"
#include "account/views/AccountPaneModel.h"
#include "core/platform/PlatformAccountAPI.h"
#include "core/service/AccountSettings.h"

namespace orvan {

class SettingsModel final : public AccountPaneSettings, public UsageSettings {
public:
    struct Options {
        AccountSettingsStore& store;  // the account settings, and which account is signed in
        UsageAccount& account;        // the session, the device token and the backend
        // The platform's person-level calls for the signed-in session; none when no platform client can be made.
        std::function<std::optional<PlatformAccountAPI>()> platform;
        // A fresh idempotency key per rename (default: a new lowercase UUID).
        std::function<std::string()> newKey;
    };

    static constexpr const char* kRenameProblem =
        "This computer couldn't be renamed. Check your connection and try again.";
    static constexpr const char* kEstimatesProblem =
        "The estimates couldn't be saved. Check your connection and try again.";
    static constexpr const char* kEstimatesConflict =
        "The estimates changed on another device. The newest ones are shown; make your change again.";
    // The device platform under which this app registers its computer.
    static constexpr const char* kDevicePlatform = "macos";

    explicit SettingsModel(Options options);
    ~SettingsModel() override;
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // The account pane's data.
    std::optional<OrvanBackend::Me> me() const override { return me_; }
    std::optional<PlatformAccount::Access> access() const override { return access_; }
    std::optional<PlatformAccount::Wallet> wallet() const override { return wallet_; }
    std::vector<PlatformAccount::Device> devices() const override { return devices_; }
    std::optional<std::string> problem() const override { return problem_; }
    const std::optional<OrvanBackend::Settings>& settings() const { return options_.store.settings(); }
    // The model to use for a purpose ("quick_actions", ...): the one the service resolved it to, or the
    // person's own pick while that is not available; none without settings or a choice for the purpose.
    std::optional<std::string> model(const std::string& purpose) const;
    bool loading() const { return loading_ > 0; }

    // Clears the problem, then loads the settings, profile, access and devices together (each keeps its
    // value when its load fails), then the wallet of a personal payer (none when that load fails).
    Task<void> refreshAccess() override;
    // Loads the account settings alone (at sign-in); nothing without a device token.
    Task<void> reload();
    Task<void> renameThisMac(std::string name) override;
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) override {
        return changes_.observe(std::move(callback));
    }

    // The usage statistics' view.
    TimeSaved::Counts estimates() const override;
    const Observable& changes() const override { return changes_; }
    // Without held settings or a device token nothing is sent; a failure sets the problem.
    Task<void> saveEstimates(TimeSaved::Counts estimates) override;

private:
    void storeChanged();
    void setProblem(std::optional<std::string> problem);

    Options options_;
    std::uint64_t generation_ = 0;  // the store's, when last seen; a load of an older one is dropped
    std::optional<OrvanBackend::Me> me_;
    std::optional<PlatformAccount::Access> access_;
    std::optional<PlatformAccount::Wallet> wallet_;
    std::vector<PlatformAccount::Device> devices_;
    std::optional<std::string> problem_;
    int loading_ = 0;
    Observable changes_;
    Observable::Subscription storeChanges_;
};

}  // namespace orvan
