#pragma once

// The two ways between the account actions store and the launcher state: the launcher reads the store's
// actions and lookups (LauncherAccountActions), and the store asks the launcher to rebuild its list and to
// clear local switches (AccountActionsLauncher). Each is made before the other exists, so the bridge is made
// first and the launcher state is attached once made; until then the store's requests do nothing.
// Main thread only.

#include "launcher/actions/AccountActionsStore.h"
#include "launcher/panel/LauncherNeighbours.h"

namespace orvan {

class AppState;

class LauncherActionsBridge final : public LauncherAccountActions, public AccountActionsLauncher {
public:
    LauncherActionsBridge() = default;

    void attachStore(AccountActionsStore& store) { store_ = &store; }
    void attachLauncher(AppState& state) { state_ = &state; }

    // LauncherAccountActions
    std::optional<std::string> model(const std::string& actionID) const override;
    std::optional<std::string> basedOnID(const std::string& actionID) const override;
    std::string usageKey(const std::string& actionID) const override;
    Task<bool> reload() override;
    std::vector<Action> launcherActions() const override;
    std::optional<std::string> actionForShortcut(const std::string& keyText) const override;

    // AccountActionsLauncher
    std::map<std::string, AppConfig::ActionOverride> actionOverrides() const override;
    void updateActionOverride(const std::string& key) override;
    void refreshActionLibrary() override;

private:
    AccountActionsStore* store_ = nullptr;
    AppState* state_ = nullptr;
};

}  // namespace orvan
