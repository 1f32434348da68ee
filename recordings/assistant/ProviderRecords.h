#pragma once

// The provider settings' records: the account's provider keys and the models on offer with their display
// rules, and the reply envelopes of their lists and writes. The same replies as AssistantCredentials and
// AssistantModels, read with the keys the provider settings require.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

// One provider key (never the secret). All fields required.
struct ProviderKey {
    UUID id;                   // "id": also its path segment
    std::string provider;      // "provider"
    std::string label;         // "label"
    std::int64_t version = 0;  // "version": a save names the version it replaces
    bool configured = false;   // "configured"

    bool operator==(const ProviderKey&) const = default;
};

// One model on offer.
struct ProviderModel {
    std::string provider;                                  // "provider", required
    std::string model;                                     // "model", required
    bool hidden = false;                                   // "hidden", required
    std::vector<std::string> effortOptions;                // "effort_options", required
    std::optional<std::string> displayName;                // "display_name"
    std::optional<bool> callable;                          // "callable"
    std::optional<std::string> reason;                     // "reason"
    std::optional<bool> textTranslation;                   // "text_translation"
    std::optional<std::string> retailOutputEurPerMillion;  // "retail_output_eur_per_million"
    std::optional<std::int64_t> firstTokenMs;              // "first_token_ms"
    std::optional<std::string> speedMeasuredAt;            // "speed_measured_at", as written
    std::optional<bool> fast;                              // "fast"

    // provider + "/" + model: the identity in lists.
    std::string id() const { return provider + "/" + model; }
    // `displayName`, else `model`.
    std::string title() const { return displayName.value_or(model); }
    // The title, " · Fast" when fast, then the price suffix of AssistantModel::label.
    std::string label() const;
    bool usable() const;

    bool operator==(const ProviderModel&) const = default;
};

// GET "providers/models".
struct ProviderModels {
    // The cost source of an account paid from the platform's own credit (no provider keys of its own).
    static constexpr std::string_view platformCredit = "tallwick_credit";

    bool refreshAvailable = false;          // "refresh_available", required, not used
    std::optional<std::string> costSource;  // "cost_source"
    std::vector<ProviderModel> models;      // "models", required

    bool operator==(const ProviderModels&) const = default;
};

// GET "providers/credentials".
struct ProviderKeys {
    bool canManage = false;                // "can_manage", required
    std::vector<ProviderKey> credentials;  // "credentials", required

    bool operator==(const ProviderKeys&) const = default;
};

// The reply of a delete or a visibility change: any JSON object, or an empty body.
struct ProviderAck {
    bool operator==(const ProviderAck&) const = default;
};

void from_json(const nlohmann::json& json, ProviderKey& key);
void from_json(const nlohmann::json& json, ProviderModel& model);
void from_json(const nlohmann::json& json, ProviderModels& models);
void from_json(const nlohmann::json& json, ProviderKeys& keys);
void from_json(const nlohmann::json& json, ProviderAck& ack);

}  // namespace orvan
