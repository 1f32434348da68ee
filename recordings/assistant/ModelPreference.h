#pragma once

// The saved default model of one assistant purpose ("translation", "action", "chat"), as GET and PUT
// "model-preferences/<purpose>" reply with it, and the body a save sends.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/UUID.h"

namespace orvan {

// Every field may be absent or null; an empty reply reads with neither.
struct ModelPreference {
    struct Selection {
        std::optional<UUID> credentialId;   // "credential_id": a ProviderKey's id
        std::string model;                  // "model", required
        std::optional<std::string> effort;  // "effort"

        bool operator==(const Selection&) const = default;
    };

    std::optional<Selection> selection;  // "selection": none when the purpose has no default
    std::optional<std::string> reason;   // "reason", kept as it comes

    // The save body, compact with sorted keys: "credential_id" (upper-case UUID) only with a credential,
    // "effort" always null, "model".
    static Bytes body(const std::optional<UUID>& credentialID, const std::string& model);

    bool operator==(const ModelPreference&) const = default;
};

void from_json(const nlohmann::json& json, ModelPreference::Selection& selection);
void from_json(const nlohmann::json& json, ModelPreference& preference);

}  // namespace orvan
