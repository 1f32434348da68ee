/*
 * Maps the account records to and from JSON and builds the HTTP calls that read or change them.
 * Each call puts together a path, a body or query where it needs one, and the device token, then
 * hands them to send<T>, whose reply is decoded into the record T. A missing required key
 * therefore makes the call fail, while a missing optional key only leaves its field empty. The two
 * settings writes carry the revision the caller expects and return a whole Settings, so the
 * revision for a following write can be taken from that reply.
 */
#include "core/service/AccountSettings.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/service/PathSegment.h"

namespace orvan {

namespace {

// Only these two texts change how a choice is shown; any other reason falls through to the
// ordinary wording.
constexpr const char* kReasonUnavailable = "unavailable";
constexpr const char* kReasonNoneUsable = "none_usable";

}  // namespace

// --- records ---

bool OrvanBackend::Settings::ModelChoice::isUnusable() const {
    return reason == kReasonUnavailable || reason == kReasonNoneUsable;
}

std::string OrvanBackend::Settings::ModelChoice::line() const {
    // Tested first because it overrides both the pick and the display name, even when the record
    // carries them.
    if (reason == kReasonNoneUsable) return "Automatic \u2192 no usable model";
    if (reason == kReasonUnavailable) {
        // The pick stands in for a missing display name, and resolved is deliberately not
        // consulted: with resolved "r" and no choice the text is "The chosen model · not available
        // now".
        const std::string name = displayName ? *displayName : choice ? *choice : "The chosen model";
        return name + " \u00b7 not available now";
    }
    // Here the second source is resolved, not choice: choice "c" with resolved "r" reads "r", and
    // choice "c" alone reads "no usable model".
    const std::string name = displayName ? *displayName : resolved ? *resolved : "no usable model";
    if (choice) return name;
    return "Automatic \u2192 " + name;
}

void from_json(const nlohmann::json& json, OrvanBackend::Settings::ModelChoice& value) {
    value.choice = jsonOptional<std::string>(json, "choice");
    value.resolved = jsonOptional<std::string>(json, "resolved");
    value.displayName = jsonOptional<std::string>(json, "display_name");
    value.reason = jsonOptional<std::string>(json, "reason");
}

void to_json(nlohmann::json& json, const OrvanBackend::Settings::ModelChoice& value) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "choice", value.choice);
    jsonPutOptional(json, "resolved", value.resolved);
    jsonPutOptional(json, "display_name", value.displayName);
    jsonPutOptional(json, "reason", value.reason);
}

void from_json(const nlohmann::json& json, OrvanBackend::Settings::TimeSavedSettings& value) {
    // Both keys are required once the object is present, so a time_saved without its revision
    // fails the decoding of the whole Settings instead of leaving timeSaved empty.
    value.estimates = jsonRequire<std::map<std::string, std::int64_t>>(json, "estimates");
    value.revision = jsonRequire<std::int64_t>(json, "revision");
}

void to_json(nlohmann::json& json, const OrvanBackend::Settings::TimeSavedSettings& value) {
    json = nlohmann::json{{"estimates", value.estimates}, {"revision", value.revision}};
}

void from_json(const nlohmann::json& json, OrvanBackend::Settings& value) {
    value.revision = jsonRequire<std::int64_t>(json, "revision");
    value.models = jsonRequire<std::map<std::string, OrvanBackend::Settings::ModelChoice>>(json, "models");
    value.timeSaved = jsonOptional<OrvanBackend::Settings::TimeSavedSettings>(json, "time_saved");
}

void to_json(nlohmann::json& json, const OrvanBackend::Settings& value) {
    json = nlohmann::json::object();
    json["revision"] = value.revision;
    json["models"] = value.models;
    jsonPutOptional(json, "time_saved", value.timeSaved);
}

void from_json(const nlohmann::json& json, OrvanBackend::ActionSwitch& value) {
    value.id = jsonRequire<std::string>(json, "id");
    // A reply spelled "is_enabled" still decodes and leaves this empty, so an empty value means
    // the state was not given, not that it is off.
    value.isEnabled = jsonOptional<bool>(json, "isEnabled");
}

void to_json(nlohmann::json& json, const OrvanBackend::ActionSwitch& value) {
    json = nlohmann::json{{"id", value.id}};
    jsonPutOptional(json, "isEnabled", value.isEnabled);
}

void from_json(const nlohmann::json& json, OrvanBackend::Me::Team& value) {
    value.accountID = jsonOptional<std::string>(json, "account_id");
    value.name = jsonOptional<std::string>(json, "name");
    value.planStatus = jsonOptional<std::string>(json, "plan_status");
}

void to_json(nlohmann::json& json, const OrvanBackend::Me::Team& value) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "account_id", value.accountID);
    jsonPutOptional(json, "name", value.name);
    jsonPutOptional(json, "plan_status", value.planStatus);
}

void from_json(const nlohmann::json& json, OrvanBackend::Me& value) {
    // The id is the one key a profile must have; {"id":"p1"} is a complete reply.
    value.id = jsonRequire<std::string>(json, "id");
    value.email = jsonOptional<std::string>(json, "email");
    value.plan = jsonOptional<std::string>(json, "plan");
    value.role = jsonOptional<std::string>(json, "role");
    value.team = jsonOptional<OrvanBackend::Me::Team>(json, "team");
    value.displayName = jsonOptional<std::string>(json, "display_name");
    value.readOnly = jsonOptional<bool>(json, "read_only");
}

void to_json(nlohmann::json& json, const OrvanBackend::Me& value) {
    json = nlohmann::json{{"id", value.id}};
    jsonPutOptional(json, "email", value.email);
    jsonPutOptional(json, "plan", value.plan);
    jsonPutOptional(json, "role", value.role);
    jsonPutOptional(json, "team", value.team);
    jsonPutOptional(json, "display_name", value.displayName);
    jsonPutOptional(json, "read_only", value.readOnly);
}

// --- calls ---

Task<OrvanBackend::Settings> OrvanBackend::settings(std::string deviceToken, bool fresh) const {
    Query query;
    // Without fresh the query stays empty and the URL gets no "?"; with it the URL ends in
    // "?fresh=1".
    if (fresh) query.emplace_back("fresh", "1");
    co_return co_await send<Settings>("api/v1/settings", "GET", std::nullopt, std::move(deviceToken), {}, false,
                                      std::move(query));
}

// The arguments are taken by value so that the coroutine frame owns them; references could dangle
// once the call is suspended.
Task<OrvanBackend::Settings> OrvanBackend::chooseModel(std::string purpose, std::optional<std::string> model,
                                                       std::int64_t expectedRevision, std::string deviceToken) const {
    nlohmann::json models = nlohmann::json::object();
    // No model is sent as an explicit null, not as a missing key: purpose "chat" gives
    // {"models":{"chat":null}}. Only the named purpose appears in the body.
    models[purpose] = model ? nlohmann::json(*model) : nlohmann::json(nullptr);
    nlohmann::json body = {{"expected_revision", expectedRevision}, {"models", std::move(models)}};
    co_return co_await send<Settings>("api/v1/settings", "PATCH", std::move(body), std::move(deviceToken));
}

Task<OrvanBackend::Settings> OrvanBackend::setEstimates(std::map<std::string, std::int64_t> estimates,
                                                        std::int64_t expectedRevision, std::string deviceToken) const {
    // Starting from object() keeps an empty map an object, so the body then holds "estimates":{}
    // where a default json value would be null.
    nlohmann::json estimatesJSON = nlohmann::json::object();
    for (const auto& [kind, seconds] : estimates) estimatesJSON[kind] = seconds;
    nlohmann::json body = {{"expected_revision", expectedRevision},
                           {"time_saved", {{"estimates", std::move(estimatesJSON)}}}};
    co_return co_await send<Settings>("api/v1/settings", "PATCH", std::move(body), std::move(deviceToken));
}

Task<OrvanBackend::ActionSwitch> OrvanBackend::setActionPreference(std::string actionID, bool enabled,
                                                                   std::string deviceToken) const {
    nlohmann::json body = {{"enabled", enabled}};
    // Encoding keeps the id within one path segment: "a b" becomes "a%20b", and a slash becomes
    // "%2F". The body key is "enabled", although the reply names the same state "isEnabled".
    co_return co_await send<ActionSwitch>("api/v1/actions/" + pathSegment(actionID) + "/preference", "PUT",
                                          std::move(body), std::move(deviceToken));
}

Task<OrvanBackend::Me> OrvanBackend::me(std::string deviceToken) const {
    co_return co_await send<Me>("api/v1/me", "GET", std::nullopt, std::move(deviceToken));
}

}  // namespace orvan
