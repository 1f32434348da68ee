#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"

namespace orvan {

// The launcher's 22 built-in actions in five tabs, listed while the shared action library has delivered
// nothing. Both lists are built once (thread-safe) and kept for the process.
namespace ActionCatalog {

// LauncherTab::defaults(): "quick", "writing", "code", "vision", "translate".
const std::vector<LauncherTab>& tabs();
// The 22 built-in actions in catalogue order, each in its tab.
const std::vector<Action>& actions();

}  // namespace ActionCatalog

// The shared action library's document: {"version"?, "actions", "tabs"?}. Read strictly: one action or tab
// that does not read fails the whole document; null counts as absent for "version" and "tabs".
struct ActionLibraryPayload {
    std::optional<int> version;
    std::vector<Action> actions;
    std::optional<std::vector<LauncherTab>> tabs;

    bool operator==(const ActionLibraryPayload&) const = default;
};

void from_json(const nlohmann::json& json, ActionLibraryPayload& payload);
void to_json(nlohmann::json& json, const ActionLibraryPayload& payload);

}  // namespace orvan
