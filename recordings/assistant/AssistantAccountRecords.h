#pragma once

// Who the assistant works for and what it may use: the account facts, the account's provider keys and the
// models on offer, as the assistant area replies with them. Replies only: decoded (AssistantReply.h), never
// written. A refused request raises AssistantFailure (recordings/service/ServiceError.h).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

// GET "me". All fields required.
struct AssistantAccount {
    std::string userId;                    // "user_id"
    std::string workspaceId;               // "workspace_id"
    std::string workspaceKind;             // "workspace_kind"; "team" is tested
    std::string role;                      // "role"; "owner" and "admin" are tested
    bool readOnly = false;                 // "read_only"
    std::map<std::string, bool> features;  // "features": every value a flag

    // The feature switch `name`; a missing one is off.
    bool feature(std::string_view name) const;

    bool operator==(const AssistantAccount&) const = default;
};

// One provider key as the service describes it (never the secret). All fields required.
struct AssistantCredential {
    UUID id;                  // "id": sent as "credential_id"
    std::string provider;     // "provider"
    std::string label;        // "label"
    bool configured = false;  // "configured": the service holds a secret

    bool operator==(const AssistantCredential&) const = default;
};

// GET "providers/credentials".
struct AssistantCredentials {
    std::vector<AssistantCredential> credentials;  // "credentials", required, in the order sent

    bool operator==(const AssistantCredentials&) const = default;
};

// One model the assistant may offer.
struct AssistantModel {
    std::string provider;                                  // "provider", required
    std::string model;                                     // "model", required: sent as "model"
    bool hidden = false;                                   // "hidden", required
    std::optional<std::string> displayName;                // "display_name"
    std::optional<bool> callable;                          // "callable"
    std::optional<bool> textTranslation;                   // "text_translation"
    std::optional<std::string> retailOutputEurPerMillion;  // "retail_output_eur_per_million", a decimal text

    // Not hidden, and neither `callable` nor `textTranslation` false (absent counts as allowed).
    bool usable() const;
    // The name (`displayName`, else `model`), then " · €" + the price with two decimals + " per M output
    // tokens" when the price reads as a number above 0.
    std::string label() const;

    bool operator==(const AssistantModel&) const = default;
};

// GET "providers/models".
struct AssistantModels {
    // The cost source of an account that runs on the service's own credit.
    static constexpr std::string_view hostedCostSource = "tallwick_credit";

    std::optional<std::string> costSource;  // "cost_source"
    std::vector<AssistantModel> models;     // "models", required, in the order sent

    // The account runs on the service's own credit.
    bool hosted() const { return costSource && *costSource == hostedCostSource; }

    bool operator==(const AssistantModels&) const = default;
};

void from_json(const nlohmann::json& json, AssistantAccount& account);
void from_json(const nlohmann::json& json, AssistantCredential& credential);
void from_json(const nlohmann::json& json, AssistantCredentials& credentials);
void from_json(const nlohmann::json& json, AssistantModel& model);
void from_json(const nlohmann::json& json, AssistantModels& models);

// The rules both model records share (the assistant's list and the provider settings' list).
namespace model_rules {
// Hidden or told not callable or not for text translation: not usable.
bool usable(bool hidden, const std::optional<bool>& callable, const std::optional<bool>& textTranslation);
// " · €" + the price with two decimals + " per M output tokens" when `price` reads, in full and without
// leading space, as a finite number above 0 ("." as the decimal point whatever the locale); else "".
std::string priceSuffix(const std::optional<std::string>& price);
}  // namespace model_rules

}  // namespace orvan
