/*
 * Writes the body of a default-model save and reads the service's reply into ModelPreference,
 * whose nested selection has its own reader.
 */
#include "recordings/assistant/ModelPreference.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/assistant/AssistantReply.h"

namespace orvan {

Bytes ModelPreference::body(const std::optional<UUID>& credentialID, const std::string& model) {
    nlohmann::json json = nlohmann::json::object();
    if (credentialID) json["credential_id"] = credentialID->uppercase();
    // Sent as an explicit null, not left out: without a credential, model "m" gives
    // {"effort":null,"model":"m"}.
    json["effort"] = nullptr;
    json["model"] = model;
    return toBytes(writeJson(json));
}

// Keys are asked for in camel case and AssistantObject finds the reply's underscore form, such as
// "credential_id".
void from_json(const nlohmann::json& json, ModelPreference::Selection& selection) {
    const AssistantObject o(json);
    selection.credentialId = o.optionalUUID("credentialId");
    selection.model = o.require<std::string>("model");
    selection.effort = o.optional<std::string>("effort");
}

void from_json(const nlohmann::json& json, ModelPreference& preference) {
    const AssistantObject o(json);
    preference.selection = o.optional<ModelPreference::Selection>("selection");
    preference.reason = o.optional<std::string>("reason");
}

}  // namespace orvan
