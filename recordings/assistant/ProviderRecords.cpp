/*
 * Reads the provider settings' replies into their records and builds the text a model is listed
 * under. The list readers lean on the record readers, so a key or model inside a list is held to
 * the same required fields as one read alone. The display and usability rules themselves come from
 * model_rules.
 */
#include "recordings/assistant/ProviderRecords.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/assistant/AssistantAccountRecords.h"
#include "recordings/assistant/AssistantReply.h"

namespace orvan {

// An absent `fast` counts as not fast. A model "m" without a display name but with `fast` true
// starts as "m · Fast", and the price suffix follows; the escaped bytes are the middle dot in
// UTF-8.
std::string ProviderModel::label() const {
    std::string out = title();
    if (fast.value_or(false)) out += " \xC2\xB7 Fast";
    return out + model_rules::priceSuffix(retailOutputEurPerMillion);
}

bool ProviderModel::usable() const { return model_rules::usable(hidden, callable, textTranslation); }

void from_json(const nlohmann::json& json, ProviderKey& key) {
    const AssistantObject o(json);
    key.id = o.uuid("id");
    key.provider = o.require<std::string>("provider");
    key.label = o.require<std::string>("label");
    key.version = o.require<std::int64_t>("version");
    key.configured = o.require<bool>("configured");
}

// The fields read with require must be present; the optional ones stay empty, so an absent
// `callable` remains distinct from false.
void from_json(const nlohmann::json& json, ProviderModel& model) {
    const AssistantObject o(json);
    model.provider = o.require<std::string>("provider");
    model.model = o.require<std::string>("model");
    model.hidden = o.require<bool>("hidden");
    model.effortOptions = o.require<std::vector<std::string>>("effortOptions");
    model.displayName = o.optional<std::string>("displayName");
    model.callable = o.optional<bool>("callable");
    model.reason = o.optional<std::string>("reason");
    model.textTranslation = o.optional<bool>("textTranslation");
    model.retailOutputEurPerMillion = o.optional<std::string>("retailOutputEurPerMillion");
    model.firstTokenMs = o.optional<std::int64_t>("firstTokenMs");
    model.speedMeasuredAt = o.optional<std::string>("speedMeasuredAt");
    model.fast = o.optional<bool>("fast");
}

void from_json(const nlohmann::json& json, ProviderModels& models) {
    const AssistantObject o(json);
    models.refreshAvailable = o.require<bool>("refreshAvailable");
    models.costSource = o.optional<std::string>("costSource");
    models.models = o.require<std::vector<ProviderModel>>("models");
}

void from_json(const nlohmann::json& json, ProviderKeys& keys) {
    const AssistantObject o(json);
    keys.canManage = o.require<bool>("canManage");
    keys.credentials = o.require<std::vector<ProviderKey>>("credentials");
}

// There is nothing to store; the check only makes a reply that is not a JSON object fail.
void from_json(const nlohmann::json& json, ProviderAck&) {
    requireJsonObject(json);
}

}  // namespace orvan
