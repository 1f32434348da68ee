#include "recordings/assistant/AssistantAccountRecords.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "recordings/assistant/AssistantReply.h"

namespace orvan {

bool AssistantAccount::feature(std::string_view name) const {
    auto it = features.find(std::string(name));
    return it != features.end() && it->second;
}

bool AssistantModel::usable() const { return model_rules::usable(hidden, callable, textTranslation); }

std::string AssistantModel::label() const {
    return displayName.value_or(model) + model_rules::priceSuffix(retailOutputEurPerMillion);
}

namespace model_rules {

bool usable(bool hidden, const std::optional<bool>& callable, const std::optional<bool>& textTranslation) {
    return !hidden && callable.value_or(true) && textTranslation.value_or(true);
}

std::string priceSuffix(const std::optional<std::string>& price) {
    if (!price || price->empty()) return {};
    const char* begin = price->data();
    const char* end = begin + price->size();
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || !(value > 0)) return {};
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    if (written.ec != std::errc()) return {};
    return " \xC2\xB7 \xE2\x82\xAC" + std::string(digits, written.ptr) + " per M output tokens";
}

}  // namespace model_rules

void from_json(const nlohmann::json& json, AssistantAccount& account) {
    const AssistantObject o(json);
    account.userId = o.require<std::string>("userId");
    account.workspaceId = o.require<std::string>("workspaceId");
    account.workspaceKind = o.require<std::string>("workspaceKind");
    account.role = o.require<std::string>("role");
    account.readOnly = o.require<bool>("readOnly");
    account.features = o.require<std::map<std::string, bool>>("features");
}

void from_json(const nlohmann::json& json, AssistantCredential& credential) {
    const AssistantObject o(json);
    credential.id = o.uuid("id");
    credential.provider = o.require<std::string>("provider");
    credential.label = o.require<std::string>("label");
    credential.configured = o.require<bool>("configured");
}

void from_json(const nlohmann::json& json, AssistantCredentials& credentials) {
    const AssistantObject o(json);
    credentials.credentials = o.require<std::vector<AssistantCredential>>("credentials");
}

void from_json(const nlohmann::json& json, AssistantModel& model) {
    const AssistantObject o(json);
    model.provider = o.require<std::string>("provider");
    model.model = o.require<std::string>("model");
    model.hidden = o.require<bool>("hidden");
    model.displayName = o.optional<std::string>("displayName");
    model.callable = o.optional<bool>("callable");
    model.textTranslation = o.optional<bool>("textTranslation");
    model.retailOutputEurPerMillion = o.optional<std::string>("retailOutputEurPerMillion");
}

void from_json(const nlohmann::json& json, AssistantModels& models) {
    const AssistantObject o(json);
    models.costSource = o.optional<std::string>("costSource");
    models.models = o.require<std::vector<AssistantModel>>("models");
}

}  // namespace orvan
