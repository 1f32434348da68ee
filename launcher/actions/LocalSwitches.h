#pragma once

// The launcher's former per-action switches on this computer (on or off, and a key that runs the action),
// kept as local overrides of the launcher configuration, moved onto the account's actions as the person's
// preferences. Each switch is moved once; one whose move is refused stays for the next load.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/actions/AccountAction.h"
#include "launcher/foundation/LauncherConfiguration.h"

namespace orvan {

namespace LocalSwitches {

struct Held {
    std::optional<bool> enabled;
    std::optional<std::string> shortcut;  // in normal form
    bool operator==(const Held&) const = default;
};

// Send the values to the account action `id`, then clear the local override `local`.
struct Send {
    std::string local;
    std::string id;
    std::optional<bool> enabled;
    std::optional<std::string> shortcut;
    bool operator==(const Send&) const = default;
};
// Clear the local override `id`: nothing of it is left to move.
struct Drop {
    std::string id;
    bool operator==(const Drop&) const = default;
};
using Step = std::variant<Send, Drop>;

// The held switches of the configuration's overrides (the hotkey as a normal-form shortcut).
std::map<std::string, Held> held(const std::map<std::string, AppConfig::ActionOverride>& overrides);

// One step per local key that holds something, in key order, against the account's Mac actions.
std::vector<Step> plan(const std::map<std::string, Held>& held, const std::vector<AccountAction>& macActions);

// The 32 lowercase hex digits of the version 5 id of `name` in `nameSpace` (16 bytes).
std::string nameBasedUUID(const std::array<std::uint8_t, 16>& nameSpace, std::string_view name);
// The bytes of 5d0d8f4e-3a51-5f0c-9a0e-6b9a0c1f2e77.
const std::array<std::uint8_t, 16>& idNamespace();

}  // namespace LocalSwitches

}  // namespace orvan
