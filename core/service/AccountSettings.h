#pragma once

// The account's shared settings (model choices per purpose, time-saved estimates), the switch of one account
// action and the signed-in person's profile, as the backend returns them. The calls that read and change
// them are members of OrvanBackend (see its "settings and profile" block).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/service/OrvanBackend.h"

namespace orvan {

struct OrvanBackend::Settings {
    // The model choice of one purpose.
    struct ModelChoice {
        std::optional<std::string> choice;       // "choice": the person's pick; absent is "Automatic"
        std::optional<std::string> resolved;     // "resolved": the model the service uses
        std::optional<std::string> displayName;  // "display_name"
        std::optional<std::string> reason;       // "reason": "unavailable" or "none_usable" when not served

        bool operator==(const ModelChoice&) const = default;

        // The reason is "unavailable" or "none_usable".
        bool isUnusable() const;
        // The one-line description ("Automatic → GPT", "Claude · not available now", ...).
        std::string line() const;
    };

    struct TimeSavedSettings {
        std::map<std::string, std::int64_t> estimates;  // "estimates": kind → seconds
        std::int64_t revision = 0;                      // "revision"
        bool operator==(const TimeSavedSettings&) const = default;
    };

    std::int64_t revision = 0;                   // "revision"
    std::map<std::string, ModelChoice> models;   // "models": purpose → choice
    std::optional<TimeSavedSettings> timeSaved;  // "time_saved"

    bool operator==(const Settings&) const = default;
};

struct OrvanBackend::ActionSwitch {
    std::string id;                 // "id"
    std::optional<bool> isEnabled;  // "isEnabled" (the one key not in snake case)
    bool operator==(const ActionSwitch&) const = default;
};

struct OrvanBackend::Me {
    struct Team {
        std::optional<std::string> accountID;   // "account_id"
        std::optional<std::string> name;        // "name"
        std::optional<std::string> planStatus;  // "plan_status"
        bool operator==(const Team&) const = default;
    };

    std::string id;                          // "id"
    std::optional<std::string> email;        // "email"
    std::optional<std::string> plan;         // "plan"
    std::optional<std::string> role;         // "role"
    std::optional<Team> team;                // "team"
    std::optional<std::string> displayName;  // "display_name"
    std::optional<bool> readOnly;            // "read_only"

    bool operator==(const Me&) const = default;
};

// The code of a change made against a stale revision, and what the settings window then tells the person.
inline constexpr const char* kSettingsRevisionConflict = "settings_revision_conflict";
inline constexpr const char* kSettingsChangedElsewhereText =
    "Changed on another device. The newest settings are shown.";

void from_json(const nlohmann::json& json, OrvanBackend::Settings::ModelChoice& value);
void to_json(nlohmann::json& json, const OrvanBackend::Settings::ModelChoice& value);
void from_json(const nlohmann::json& json, OrvanBackend::Settings::TimeSavedSettings& value);
void to_json(nlohmann::json& json, const OrvanBackend::Settings::TimeSavedSettings& value);
void from_json(const nlohmann::json& json, OrvanBackend::Settings& value);
void to_json(nlohmann::json& json, const OrvanBackend::Settings& value);
void from_json(const nlohmann::json& json, OrvanBackend::ActionSwitch& value);
void to_json(nlohmann::json& json, const OrvanBackend::ActionSwitch& value);
void from_json(const nlohmann::json& json, OrvanBackend::Me::Team& value);
void to_json(nlohmann::json& json, const OrvanBackend::Me::Team& value);
void from_json(const nlohmann::json& json, OrvanBackend::Me& value);
void to_json(nlohmann::json& json, const OrvanBackend::Me& value);

}  // namespace orvan
