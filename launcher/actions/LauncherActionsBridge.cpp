/*
 * Passes the launcher's questions about account actions to the store, and its override and library
 * calls to the app state. Either pointer may be null: lookups then find nothing, lists are empty,
 * a reload answers false and updates do nothing, so callers need no check of their own.
 */
#include "launcher/actions/LauncherActionsBridge.h"

#include "core/actions/ActionShortcut.h"
#include "launcher/panel/AppState.h"

namespace orvan {

namespace {

// The store is passed as a pointer of its own, so the coroutine does not touch the bridge after
// the wait; the store must outlive the reload.
Task<bool> reloadStore(AccountActionsStore* store) {
    if (store == nullptr) co_return false;
    co_await store->reload();
    co_return store->loaded() && !store->failed();
}

}  // namespace

std::optional<std::string> LauncherActionsBridge::model(const std::string& actionID) const {
    return store_ != nullptr ? store_->model(actionID) : std::nullopt;
}

std::optional<std::string> LauncherActionsBridge::basedOnID(const std::string& actionID) const {
    return store_ != nullptr ? store_->basedOnID(actionID) : std::nullopt;
}

// With no store an action's id serves as its own key.
std::string LauncherActionsBridge::usageKey(const std::string& actionID) const {
    return store_ != nullptr ? store_->usageKey(actionID) : actionID;
}

Task<bool> LauncherActionsBridge::reload() { return reloadStore(store_); }

std::vector<Action> LauncherActionsBridge::launcherActions() const {
    return store_ != nullptr ? store_->launcherActions() : std::vector<Action>{};
}

std::optional<std::string> LauncherActionsBridge::actionForShortcut(const std::string& keyText) const {
    if (store_ == nullptr) return std::nullopt;
    // Text that does not normalize matches no action and never reaches the store.
    const std::optional<std::string> normal = ActionShortcut::normalize(keyText);
    return normal ? store_->actionForShortcut(*normal) : std::nullopt;
}

std::map<std::string, AppConfig::ActionOverride> LauncherActionsBridge::actionOverrides() const {
    return state_ != nullptr ? state_->config().actionOverrides : std::map<std::string, AppConfig::ActionOverride>{};
}

void LauncherActionsBridge::updateActionOverride(const std::string& key) {
    if (state_ != nullptr) state_->updateActionOverride(key);
}

void LauncherActionsBridge::refreshActionLibrary() {
    if (state_ != nullptr) state_->refreshLibraryInBackground();
}

}  // namespace orvan
