#pragma once

// The person's access on the account platform: the snapshot of GET "/v1/me/access" and its accounts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

// One account the person may use. Identified by account_id.
struct PlatformAccessAccount {
    struct Plan {
        std::string status;                        // "ended" and "none" mean no running plan
        std::optional<std::string> covered_until;  // ISO 8601 date and time up to which the plan is paid

        bool operator==(const Plan&) const = default;
    };

    std::string account_id;
    std::string kind;  // "personal" or "organization"
    std::optional<std::string> name;
    std::string role;
    std::optional<Plan> plan;
    bool can_view = false;
    std::optional<std::string> view_reason;
    bool can_spend = false;
    std::optional<std::string> spending_reason;

    // "Personal" for a personal account; otherwise the name, else "Team".
    std::string label() const;
    // The platform error code that keeps the person from using or spending from the account: view_reason when
    // can_view is false, else spending_reason when can_spend is false, else none.
    std::optional<std::string> refusal() const;
    // An organization the person can view, whose plan runs (status neither "ended" nor "none") and is paid
    // strictly beyond `at`.
    bool teamFeaturesEnabled(TimePoint at) const;

    bool operator==(const PlatformAccessAccount&) const = default;
};

// The platform's reply to GET "/v1/me/access". Every key is required.
struct PlatformAccessSnapshot {
    std::string plan;  // "personal" or "team"
    std::string account_id;
    std::int64_t schema_version = 0;
    std::string app_id;
    std::string user_id;
    std::string valid_until;
    std::vector<PlatformAccessAccount> accounts;

    // An ISO 8601 internet date and time, with or without fractional seconds; none when it does not read.
    static std::optional<TimePoint> date(std::string_view text);
    // The earlier of received + 60 s and valid_until (the distant past when valid_until does not read).
    TimePoint expiry(TimePoint received) const;
    // The first account whose account_id is the snapshot's and whose kind fits the plan ("personal" needs
    // "personal", "team" needs "organization"); none for any other plan.
    std::optional<PlatformAccessAccount> planAccount() const;

    bool operator==(const PlatformAccessSnapshot&) const = default;
};

// A point long before any date the platform sends: "never", "not loaded". Safe to subtract from now.
inline constexpr TimePoint kDistantPast = TimePoint(TimePoint::duration(-(std::int64_t(1) << 62)));

void to_json(nlohmann::json& j, const PlatformAccessAccount::Plan& value);
void from_json(const nlohmann::json& j, PlatformAccessAccount::Plan& value);
void to_json(nlohmann::json& j, const PlatformAccessAccount& value);
void from_json(const nlohmann::json& j, PlatformAccessAccount& value);
void to_json(nlohmann::json& j, const PlatformAccessSnapshot& value);
void from_json(const nlohmann::json& j, PlatformAccessSnapshot& value);

}  // namespace orvan
