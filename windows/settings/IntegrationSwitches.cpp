/*
 * Keeps one Boolean default per switch under keyPrefix plus its name, so "share" is stored at
 * "orvan.integrations.share".
 */
#include "windows/settings/IntegrationSwitches.h"

#include <string>

#include "os/defaults/UserDefaults.h"

namespace orvan {

bool integrationEnabled(const UserDefaults& defaults, std::string_view name, bool fallback) {
    const auto value = defaults.value(std::string(integrations::keyPrefix) + std::string(name));
    // The type is tested before boolValue is dereferenced, so a stored string gives the fallback.
    if (!value || value->type() != DefaultsValue::Type::boolean) return fallback;
    return *value->boolValue();
}

bool integrationEnabled(const UserDefaults& defaults, std::string_view name) {
    return integrationEnabled(defaults, name, name != integrations::mail);
}

void setIntegrationEnabled(UserDefaults& defaults, std::string_view name, bool on) {
    defaults.set(std::string(integrations::keyPrefix) + std::string(name), on);
}

}  // namespace orvan
