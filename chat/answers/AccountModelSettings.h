#pragma once

// The settings model the models pane and the chat pane stand on, over the signed-in account: the account
// settings (the model choice per purpose, in the app's one store of them) from the account backend and the
// model library from the platform; saving a choice against the settings' revision, and showing or hiding a
// model in the picker (then the library and the picker load again). Everything held belongs to one account:
// when the store moves on to another account (or nobody) it is cleared, and loads and saves begun for the
// former account are dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/settings/AccountSettingsStore.h"
#include "account/usage/UsageAccount.h"
#include "chat/answers/ModelSettings.h"
#include "core/platform/PlatformAccountAPI.h"

namespace orvan {

class AccountModelSettings final : public ModelSettings {
public:
    struct Options {
        AccountSettingsStore& store;  // the account settings, and which account is signed in
        UsageAccount& account;        // the device token
        // The platform's person-level calls for the signed-in session; none when no client can be made.
        std::function<std::optional<PlatformAccountAPI>()> platform;
        // Loads the model picker again (forced) after a model was shown or hidden.
        std::function<Task<void>()> reloadPicker;
    };

    static constexpr const char* saveProblem = "This couldn't be saved. Check your connection and try again.";
    static constexpr const char* conflictProblem = "Changed on another device. The newest settings are shown.";
    static constexpr const char* visibilityProblem =
        "Visibility couldn't be changed. Check your connection and try again.";

    explicit AccountModelSettings(Options options);
    ~AccountModelSettings() override;

    const std::optional<OrvanBackend::Settings>& settings() const override { return options_.store.settings(); }
    const std::vector<PlatformAccount::Model>& models() const override { return models_; }
    const std::optional<std::string>& problem() const override { return problem_; }
    bool loading() const override { return loading_; }
    const Observable& changes() const override { return changes_; }

    // Nothing while a load runs or without a device token; else clears the problem and loads the settings and
    // the library together (each keeps its value when its load fails).
    Task<void> refreshAccess() override;
    Task<void> setModelChoice(std::string purpose, std::optional<std::string> model) override;
    Task<void> setShown(PlatformAccount::Model model, bool shown) override;

private:
    void storeChanged();
    void setProblem(std::optional<std::string> problem);
    Task<void> loadModels(PlatformAccountAPI api, std::uint64_t generation);

    Options options_;
    std::uint64_t generation_ = 0;  // the store's, when last seen; work of an older one is dropped
    std::vector<PlatformAccount::Model> models_;
    std::optional<std::string> problem_;
    bool loading_ = false;
    Observable changes_;
    Observable::Subscription storeChanges_;
};

}  // namespace orvan
