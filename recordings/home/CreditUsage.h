#pragma once

// The account's credit balance, the month's usage limits and a usage report, read from the recordings
// service all at once and applied together, with one error text for the balance and the report and one for
// the limits. Amounts travel as decimal texts; they are read as numbers only to display them (exactly, in
// decimal) and for the near-limit test. Activation and clearing as the home feed stores; the fence is a UUID
// drawn at every refresh, so a later refresh supersedes an earlier one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

struct CreditBalance {
    std::optional<std::string> payerLabel;
    std::optional<std::string> availableEur;
    std::optional<std::string> heldEur;
    std::optional<std::string> reason;
    std::optional<bool> paymentHold;
    std::optional<std::string> portalUrl;

    bool operator==(const CreditBalance&) const = default;
};

struct MonthlyUsageLimits {
    struct Limit {
        std::string usageType;
        std::optional<std::string> limitUnits;
        std::string usedUnits;
        std::string inProgressUnits;
        std::optional<std::string> remainingUnits;
        std::string overUnits;

        // 80 per cent of a positive limit reached by the units used and in progress.
        bool nearLimit() const;

        bool operator==(const Limit&) const = default;
    };

    std::string periodEnd;
    std::vector<Limit> limits;

    bool operator==(const MonthlyUsageLimits&) const = default;
};

struct CreditUsageReport {
    struct Row {
        std::optional<std::string> usageType;
        std::optional<std::string> model;
        std::optional<std::string> person;
        std::string eur;
        std::int64_t operations = 0;

        bool operator==(const Row&) const = default;
    };

    std::string scope;
    std::string totalEur;
    std::int64_t operations = 0;
    std::vector<Row> rows;
    std::optional<std::string> portalUrl;

    bool operator==(const CreditUsageReport&) const = default;
};

// Snake-case wire keys ("available_eur", "in_progress_units", ...).
void from_json(const nlohmann::json& json, CreditBalance& balance);
void from_json(const nlohmann::json& json, MonthlyUsageLimits::Limit& limit);
void from_json(const nlohmann::json& json, MonthlyUsageLimits& limits);
void from_json(const nlohmann::json& json, CreditUsageReport::Row& row);
void from_json(const nlohmann::json& json, CreditUsageReport& report);

// Euros in the locale's currency form ("€12.50" in en_US); "Unavailable" for an absent or unreadable text.
std::string creditEuros(const std::optional<std::string>& text, const std::string& locale);
// Units (230,400,000 to the euro) as euros; "No limit" for an absent or unreadable text.
std::string creditUnitsEuros(const std::optional<std::string>& text, const std::string& locale);

class CreditUsage {
public:
    static constexpr std::string_view roleText =
        "Your role cannot view these account details. You can review your available account information in your "
        "Orvan Account.";
    static constexpr std::string_view connectionText =
        "Account details could not be loaded. Check your connection and try again.";

    explicit CreditUsage(const ServiceClient& client);

    void activate(const AccessGrant& grant, std::string token);
    void clear();
    // `group` is the report's grouping, passed as it stands; the report is reckoned in `timezone`.
    Task<void> refresh(std::string group, std::string timezone);

    const ObservableValue<std::optional<CreditBalance>>& balance() const { return balance_; }
    const ObservableValue<std::optional<MonthlyUsageLimits>>& limits() const { return limits_; }
    const ObservableValue<std::optional<CreditUsageReport>>& report() const { return report_; }
    const ObservableValue<bool>& loading() const { return loading_; }
    const ObservableValue<std::optional<std::string>>& error() const { return error_; }
    const ObservableValue<std::optional<std::string>>& limitsError() const { return limitsError_; }
    std::function<void()>& onAccessRevoked() { return onAccessRevoked_; }

private:
    void failed(const std::exception_ptr& error);

    ServiceClient client_;
    std::optional<std::string> token_;
    std::optional<Identity> identity_;
    UUID generation_ = UUID::random();
    std::function<void()> onAccessRevoked_;
    ObservableValue<std::optional<CreditBalance>> balance_;
    ObservableValue<std::optional<MonthlyUsageLimits>> limits_;
    ObservableValue<std::optional<CreditUsageReport>> report_;
    ObservableValue<bool> loading_{false};
    ObservableValue<std::optional<std::string>> error_;
    ObservableValue<std::optional<std::string>> limitsError_;
};

}  // namespace orvan
