#pragma once

// The signed-in account's settings data as the account and usage panes use it: the profile, the access
// record, the paying wallet, the devices and the account settings (whose time-saved estimates the usage
// statistics read). Loaded on refresh; a failed rename or save leaves a text for the person. Everything held
// belongs to one account: when another account (or nobody) is signed in, it is cleared, and loads begun for
// the former account are dropped. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/usage/UsageAccount.h"
#include "account/views/AccountPaneModel.h"
#include "core/platform/PlatformAccountAPI.h"
#include "core/service/AccountSettings.h"

namespace orvan {

class AccountSettingsModel final : public AccountPaneSettings, public UsageSettings {
public:
    struct Environment {
        UsageAccount& account;       // the session, the device token and the backend
        AccountViewSource& changes;  // announces session changes
        // The platform's person-level calls for the signed-in session; none when no platform client can be made.
        std::function<std::optional<PlatformAccountAPI>()> platform;
        // A fresh idempotency key per rename (default: a new lowercase UUID).
        std::function<std::string()> newKey;
    };

    static constexpr const char* kRenameProblem =
        "This computer couldn't be renamed. Check your connection and try again.";
    static constexpr const char* kEstimatesProblem =
        "The estimates couldn't be saved. Check your connection and try again.";
    // The device platform under which this app registers its computer.
    static constexpr const char* kDevicePlatform = "macos";

    explicit AccountSettingsModel(Environment environment);
    ~AccountSettingsModel() override;
    AccountSettingsModel(const AccountSettingsModel&) = delete;
    AccountSettingsModel& operator=(const AccountSettingsModel&) = delete;

    // The account pane's data.
    std::optional<OrvanBackend::Me> me() const override { return me_; }
    std::optional<PlatformAccount::Access> access() const override { return access_; }
    std::optional<PlatformAccount::Wallet> wallet() const override { return wallet_; }
    std::vector<PlatformAccount::Device> devices() const override { return devices_; }
    std::optional<std::string> problem() const override { return problem_; }
    const std::optional<OrvanBackend::Settings>& settings() const { return settings_; }
    bool loading() const { return loading_ > 0; }

    // Clears the problem, then loads the settings, profile, access and devices together (each keeps its
    // value when its load fails), then the wallet of a personal payer (none when that load fails).
    Task<void> refreshAccess() override;
    Task<void> renameThisMac(std::string name) override;
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) override {
        return changes_.observe(std::move(callback));
    }

    // The usage statistics' view.
    TimeSaved::Counts estimates() const override;
    Observable& changes() override { return changes_; }
    // Without held settings or a device token nothing is sent; a failure sets the problem.
    Task<void> saveEstimates(TimeSaved::Counts estimates) override;

private:
    // Issuer and subject of the signed-in session; none while signed out.
    std::optional<std::string> identity() const;
    void accountChanged();
    void setProblem(std::optional<std::string> problem);

    Environment environment_;
    std::optional<std::string> identity_;
    std::uint64_t generation_ = 0;  // changes with the account; a load of an older one is dropped
    std::optional<OrvanBackend::Me> me_;
    std::optional<PlatformAccount::Access> access_;
    std::optional<PlatformAccount::Wallet> wallet_;
    std::vector<PlatformAccount::Device> devices_;
    std::optional<OrvanBackend::Settings> settings_;
    std::optional<std::string> problem_;
    int loading_ = 0;
    Observable changes_;
    Observable::Subscription accountChanges_;
};

}  // namespace orvan
