#pragma once

// The integration switches of the settings: one Boolean user default per context source or entry point, under
// "orvan.integrations." + its name, the same for every account. Every reader passes the one table's default:
// on for all but "mail".

#include <string_view>

namespace orvan {

class UserDefaults;

namespace integrations {
inline constexpr std::string_view selection = "selection";
inline constexpr std::string_view clipboard = "clipboard";
inline constexpr std::string_view finder = "finder";
inline constexpr std::string_view browser = "browser";
inline constexpr std::string_view mail = "mail";
inline constexpr std::string_view share = "share";
inline constexpr std::string_view keyPrefix = "orvan.integrations.";
}  // namespace integrations

// The stored Boolean under "orvan.integrations." + name, or `fallback` when it is missing or not a Boolean.
bool integrationEnabled(const UserDefaults& defaults, std::string_view name, bool fallback);
// The switch with its default: on for every source but "mail".
bool integrationEnabled(const UserDefaults& defaults, std::string_view name);
// Stores the switch.
void setIntegrationEnabled(UserDefaults& defaults, std::string_view name, bool on);

}  // namespace orvan
