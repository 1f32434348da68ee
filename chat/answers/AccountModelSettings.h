#pragma once

// The settings model the models pane and the chat pane stand on, over the signed-in account: the account
// settings (the model choice per purpose) from the account backend and the model library from the platform;
// saving a choice against the settings' revision, and showing or hiding a model in the picker (then the library
// and the picker load again). Everything held belongs to one account: when another account (or nobody) is
// signed in it is cleared, and loads and saves begun for the former account are dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/usage/UsageAccount.h"
#include "account/views/AccountViewSource.h"
#include "chat/answers/ModelSettings.h"
#include "core/platform/PlatformAccountAPI.h"

namespace orvan {

class AccountModelSettings final : public ModelSettings {
public:
    struct Environment {
        UsageAccount& account;       // the session, the device token and the backend
        AccountViewSource& changes;  // announces session changes
        // The platform's person-level calls for the signed-in session; none when no client can be made.
        std::function<std::optional<PlatformAccountAPI>()> platform;
        // Loads the model picker again (forced) after a model was shown or hidden.
        std::function<Task<void>()> reloadPicker;
    };

    static constexpr const char* saveProblem = "This couldn't be saved. Check your connection and try again.";
    static constexpr const char* conflictProblem = "Changed on another device. The newest settings are shown.";
    static constexpr const char* visibilityProblem =
        "Visibility couldn't be changed. Check your connection and try again.";

    explicit AccountModelSettings(Environment environment);
    ~AccountModelSettings() override;

    const std::optional<OrvanBackend::Settings>& settings() const override { return settings_; }
    const std::vector<PlatformAccount::Model>& models() const override { return models_; }
    const std::optional<std::string>& problem() const override { return problem_; }
    bool loading() const override { return loading_; }
    Observable& changes() override { return changes_; }

    // Nothing while a load runs or without a device token; else clears the problem and loads the settings and
    // the library together (each keeps its value when its load fails).
    Task<void> refreshAccess() override;
    Task<void> setModelChoice(std::string purpose, std::optional<std::string> model) override;
    Task<void> setShown(PlatformAccount::Model model, bool shown) override;

private:
    std::optional<std::string> identity() const;
    void accountChanged();
    void setProblem(std::optional<std::string> problem);
    Task<void> loadSettings(std::string token, std::uint64_t generation);
    Task<void> loadModels(PlatformAccountAPI api, std::uint64_t generation);

    Environment environment_;
    std::optional<std::string> identity_;
    std::uint64_t generation_ = 0;  // changes with the account; work of an older one is dropped
    std::optional<OrvanBackend::Settings> settings_;
    std::vector<PlatformAccount::Model> models_;
    std::optional<std::string> problem_;
    bool loading_ = false;
    Observable changes_;
    Observable::Subscription accountChanges_;
};

}  // namespace orvan
