#pragma once

// The account pane of the settings window: who is signed in, the plan that pays and the role in a team, the
// credit left, this month's time saved, this computer's registered name with renaming, and the way to
// sign out. It keeps no account data of its own: the profile, access, wallet and devices come from the
// settings model (AccountPaneSettings), the session from the account, the month's line from the usage
// statistics. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/views/AccountViewSource.h"
#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "core/platform/PlatformAccount.h"
#include "core/service/AccountSettings.h"

namespace orvan {

class Executor;

// The settings model's account data, as the pane reads it. The settings model lives for the whole process: a
// rename started from the pane runs on after the pane has gone.
class AccountPaneSettings {
public:
    virtual ~AccountPaneSettings() = default;
    virtual std::optional<OrvanBackend::Me> me() const = 0;
    virtual std::optional<PlatformAccount::Access> access() const = 0;
    virtual std::optional<PlatformAccount::Wallet> wallet() const = 0;
    virtual std::vector<PlatformAccount::Device> devices() const = 0;
    // A message for the person (a failed rename, a failed save elsewhere); cleared when a refresh starts.
    virtual std::optional<std::string> problem() const = 0;

    // Reloads the profile, access, devices and the wallet of a personal payer.
    virtual Task<void> refreshAccess() = 0;
    // Renames this computer's device entry on the platform and reloads the devices; on failure sets the
    // problem. An empty name, or a session without a device id, sends nothing.
    virtual Task<void> renameThisMac(std::string name) = 0;

    // `callback` runs after any of the values above changed.
    [[nodiscard]] virtual Observable::Subscription observe(std::function<void()> callback) = 0;
};

class AccountPaneModel {
public:
    struct Environment {
        AccountViewSource& account;
        AccountPaneSettings& settings;
        Executor& mainLoop;
        AccountPortalLinks portal;
        std::function<void(const URL&)> openURL;
        // This month's time saved and actions, as one text (the usage statistics' summary).
        std::function<std::string()> usageSummary;
        // Switches the settings window to its Usage pane.
        std::function<void()> showUsage;
        // Opens the sign-out dialog (at most one at a time).
        std::function<void()> showSignOut;
        std::function<std::optional<std::string>()> computerName;
        std::string locale;                   // an ICU locale id: currency and dates
        std::optional<std::string> timeZone;  // an ICU zone id; none: the system's
    };

    static constexpr const char* kNote =
        "Orvan holds no money and no models: sign-in, credit, limits, model visibility and teams come from your "
        "Orvan Account.";
    static constexpr const char* kSignOutSubtitle =
        "Chats, canvases and recordings stay on your account; audio waiting to upload stays on this computer for "
        "this account";

    explicit AccountPaneModel(Environment environment);
    ~AccountPaneModel();
    AccountPaneModel(const AccountPaneModel&) = delete;
    AccountPaneModel& operator=(const AccountPaneModel&) = delete;

    // Derived each time they are read.
    std::string displayName() const;
    std::string avatarLetter() const;
    std::string email() const;
    std::string headerSubtitle() const;
    std::optional<std::string> planKey() const;
    std::optional<std::string> roleKey() const;
    std::string planText() const;
    std::optional<std::string> planTag() const;
    std::string roleText() const;
    std::string creditText() const;
    std::string monthText() const;
    std::optional<PlatformAccount::Device> thisDevice() const;
    std::string thisComputerText() const;
    std::optional<std::string> problem() const { return environment_.settings.problem(); }

    // Renaming this computer.
    bool renaming() const { return renaming_; }
    const std::string& name() const { return name_; }
    // The text typed in the name field; the field shows it already, so nothing is notified.
    void setName(std::string name) { name_ = std::move(name); }
    void beginRename();
    // Trims the name, ends editing and renames in the background (not tied to the pane).
    void commitRename();

    // The pane came on screen: refreshes the settings model's account data. Leaving cancels that refresh
    // and ends editing without a request.
    void appeared();
    void disappeared();

    void openAccount();
    void addCredit();
    void showUsage();
    void signOut();
    // The usage statistics changed: the month line is read again.
    void noteUsageChanged() { changes_.notify(); }

    // Notified when the account, the settings data or the editing state changed.
    Observable& changes() { return changes_; }

private:
    Environment environment_;
    bool renaming_ = false;
    std::string name_;
    std::optional<TaskHandle<void>> refresh_;
    Observable changes_;
    Observable::Subscription accountChanges_;
    Observable::Subscription settingsChanges_;
};

// The wallet's available amount as currency in `locale` followed by " available"; none when the amount does
// not read or the currency code is not one.
std::optional<std::string> walletCreditText(const PlatformAccount::Wallet& wallet, const std::string& locale);
// "registered " and the date as day and abbreviated month in `locale` ("registered Mar 12" in en_US).
std::string registeredText(TimePoint date, const std::string& locale, const std::optional<std::string>& timeZone);

}  // namespace orvan
