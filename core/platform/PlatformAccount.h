#pragma once

// PlatformAccount: the records through which the account platform describes the signed-in person: the access
// record (the person's accounts and which of them pays), an account's wallet, the models of the person's
// library and the person's devices. Plain values, read from the platform's JSON replies and never written
// back. Reading is strict (a missing required key, a wrong type or a date that is not RFC 3339 fails the
// whole reply with JsonError); unknown keys are ignored; enumeration-like texts stay open text.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "core/platform/Decimal.h"
#include "core/platform/Page.h"

namespace orvan::PlatformAccount {

// An entitlement value as the platform sends it: a bare boolean (flag) or a bare integer (count). A flag of
// true never equals a count of 1.
struct Entitlement {
    std::variant<bool, std::int64_t> value;

    static Entitlement flag(bool on) { return Entitlement{decltype(value)(std::in_place_index<0>, on)}; }
    static Entitlement count(std::int64_t count) { return Entitlement{decltype(value)(std::in_place_index<1>, count)}; }

    bool isFlag() const noexcept { return value.index() == 0; }
    bool isCount() const noexcept { return value.index() == 1; }
    // A flag's own value; a count is on when it is at least 1.
    bool isOn() const noexcept;

    bool operator==(const Entitlement&) const = default;
};

struct Access {
    struct Account {
        struct Plan {
            std::string status;
            std::optional<TimePoint> coveredUntil;

            bool operator==(const Plan&) const = default;
        };

        std::string accountID;
        std::string kind;  // "personal", "organization", or any other text
        std::optional<std::string> name;
        std::string role;  // "owner", "admin", "member", or any other text
        std::optional<Plan> plan;
        bool canView = false;
        bool canSpend = false;

        bool operator==(const Account&) const = default;
    };

    std::string plan;  // "team" marks a team plan
    std::string accountID;
    std::vector<Account> accounts;

    // The account that pays for the person's work: the first account with the access record's account id
    // whose kind is "organization" on the plan "team" and "personal" on any other plan; none when no
    // account matches. Comparisons are exact.
    std::optional<Account> payer() const;

    bool operator==(const Access&) const = default;
};

struct Wallet {
    std::string availableUnits;  // decimal text, kept as sent
    std::string scale;           // decimal text: units per currency unit
    std::string currency;        // currency code

    // The balance in currency units: availableUnits / scale in exact decimal arithmetic; none when either
    // text is not a decimal number or the scale is not greater than zero.
    std::optional<Decimal> available() const;

    bool operator==(const Wallet&) const = default;
};

struct Model {
    std::string id;
    std::string displayName;
    std::optional<std::string> family;
    std::string kind;  // "chat", or any other text
    bool callable = false;
    bool hidden = false;
    std::vector<std::string> capabilities;
    std::optional<bool> shown;
    std::optional<bool> shownByDefault;
    std::optional<std::string> newSince;  // RFC 3339 text, kept as text
    std::optional<std::int64_t> maxInputTokens;

    // Whether the model belongs in the person's picker: never when not callable; otherwise `shown` when the
    // platform states it, else the opposite of `hidden`.
    bool inPicker() const noexcept;

    bool operator==(const Model&) const = default;
};

struct Device {
    std::string id;
    std::string platform;  // "macos" for this app, or any other text
    std::string name;
    std::optional<TimePoint> createdAt;
    std::optional<TimePoint> lastSeenAt;

    bool operator==(const Device&) const = default;
};

// One page of a paged list (the platform client's shared page record).
template <class Item>
using Page = orvan::Page<Item>;

void from_json(const nlohmann::json& j, Entitlement& entitlement);
void from_json(const nlohmann::json& j, Access::Account::Plan& plan);
void from_json(const nlohmann::json& j, Access::Account& account);
void from_json(const nlohmann::json& j, Access& access);
void from_json(const nlohmann::json& j, Wallet& wallet);
void from_json(const nlohmann::json& j, Model& model);
void from_json(const nlohmann::json& j, Device& device);

}  // namespace orvan::PlatformAccount
