/*
 * Fills the account platform's records from JSON and answers the few questions that depend on
 * several of their fields. Each from_json reads its keys through jsonRequire or jsonOptional, and
 * nested records are reached through the same calls, so an error deep inside a reply fails the
 * outer record too. The queries work on the values already read and change nothing.
 */
#include "core/platform/PlatformAccount.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan::PlatformAccount {

bool Entitlement::isOn() const noexcept {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag;
    // The variant has just two alternatives, so a value that is not a flag must be a count and
    // this get cannot throw. Counts of zero or below are off.
    return std::get<std::int64_t>(value) >= 1;
}

std::optional<Access::Account> Access::payer() const {
    // The comparison is exact, so "Team" would look for a personal account. Both id and kind must
    // match: on the plan "team", a personal account with the right id is passed over and the
    // search goes on.
    const std::string_view expectedKind = plan == "team" ? "organization" : "personal";
    for (const auto& account : accounts) {
        if (account.accountID == accountID && account.kind == expectedKind) return account;
    }
    return std::nullopt;
}

std::optional<Decimal> Wallet::available() const {
    const auto units = Decimal::parse(availableUnits);
    const auto perCurrencyUnit = Decimal::parse(scale);
    // The sign test also rules out division by zero. With "1500" units and a scale of "100" the
    // result is 15; a negative balance is allowed and stays negative.
    if (!units || !perCurrencyUnit || perCurrencyUnit->sign() <= 0) return std::nullopt;
    return units->dividedBy(*perCurrencyUnit);
}

bool Model::inPicker() const noexcept {
    if (!callable) return false;
    // A stated value wins over hidden in both directions, so shown true keeps a hidden model in
    // the picker. The value of shownByDefault plays no part.
    if (shown) return *shown;
    return !hidden;
}

void from_json(const nlohmann::json& j, Entitlement& entitlement) {
    // Testing for a boolean first keeps true a flag instead of a count of 1; anything else must
    // decode as an integer or the read fails.
    if (j.is_boolean()) {
        entitlement = Entitlement::flag(j.get<bool>());
        return;
    }
    entitlement = Entitlement::count(jsonDecode<std::int64_t>(j));
}

void from_json(const nlohmann::json& j, Access::Account::Plan& plan) {
    plan.status = jsonRequire<std::string>(j, "status");
    plan.coveredUntil = jsonOptional<TimePoint>(j, "covered_until");
}

void from_json(const nlohmann::json& j, Access::Account& account) {
    account.accountID = jsonRequire<std::string>(j, "account_id");
    account.kind = jsonRequire<std::string>(j, "kind");
    account.name = jsonOptional<std::string>(j, "name");
    account.role = jsonRequire<std::string>(j, "role");
    // An account may have no plan, but a plan that is present must carry a status, or the account
    // fails.
    account.plan = jsonOptional<Access::Account::Plan>(j, "plan");
    account.canView = jsonRequire<bool>(j, "can_view");
    account.canSpend = jsonRequire<bool>(j, "can_spend");
}

void from_json(const nlohmann::json& j, Access& access) {
    access.plan = jsonRequire<std::string>(j, "plan");
    access.accountID = jsonRequire<std::string>(j, "account_id");
    access.accounts = jsonRequire<std::vector<Access::Account>>(j, "accounts");
}

void from_json(const nlohmann::json& j, Wallet& wallet) {
    wallet.availableUnits = jsonRequire<std::string>(j, "available_units");
    wallet.scale = jsonRequire<std::string>(j, "scale");
    wallet.currency = jsonRequire<std::string>(j, "currency");
}

void from_json(const nlohmann::json& j, Model& model) {
    model.id = jsonRequire<std::string>(j, "id");
    model.displayName = jsonRequire<std::string>(j, "display_name");
    model.family = jsonOptional<std::string>(j, "family");
    model.kind = jsonRequire<std::string>(j, "kind");
    model.callable = jsonRequire<bool>(j, "callable");
    model.hidden = jsonRequire<bool>(j, "hidden");
    model.capabilities = jsonRequire<std::vector<std::string>>(j, "capabilities");
    model.shown = jsonOptional<bool>(j, "shown");
    model.shownByDefault = jsonOptional<bool>(j, "shown_by_default");
    // Kept as text, so a malformed date does not fail the model here, unlike a device's dates,
    // which are decoded into time points.
    model.newSince = jsonOptional<std::string>(j, "new_since");
    model.maxInputTokens = jsonOptional<std::int64_t>(j, "max_input_tokens");
}

void from_json(const nlohmann::json& j, Device& device) {
    device.id = jsonRequire<std::string>(j, "id");
    device.platform = jsonRequire<std::string>(j, "platform");
    device.name = jsonRequire<std::string>(j, "name");
    device.createdAt = jsonOptional<TimePoint>(j, "created_at");
    device.lastSeenAt = jsonOptional<TimePoint>(j, "last_seen_at");
}

}  // namespace orvan::PlatformAccount
