#pragma once

// What the models pane and the chat pane of the settings need of the app's settings model: the account's
// settings (its model choice per purpose), the model library, the problem text and the loading flag, and the
// operations that load them, save a choice and show or hide a model. The settings window's model implements it.
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/platform/PlatformAccount.h"
#include "core/service/AccountSettings.h"

namespace orvan {

class ModelSettings {
public:
    virtual ~ModelSettings() = default;

    virtual const std::optional<OrvanBackend::Settings>& settings() const = 0;
    // The account's model library in the service's order.
    virtual const std::vector<PlatformAccount::Model>& models() const = 0;
    virtual const std::optional<std::string>& problem() const = 0;
    virtual bool loading() const = 0;
    // Notified after any of the above changes.
    virtual const Observable& changes() const = 0;

    // Loads the settings and the library (nothing while a load runs or while signed out).
    virtual Task<void> refreshAccess() = 0;
    // Saves the model chosen for a purpose ("chat", "quick_actions", "images"); none is Automatic. A failure
    // sets the problem text.
    virtual Task<void> setModelChoice(std::string purpose, std::optional<std::string> model) = 0;
    // Shows the model in the picker (or hides it), reloads the library and the picker. A failure sets the
    // problem text.
    virtual Task<void> setShown(PlatformAccount::Model model, bool shown) = 0;
};

}  // namespace orvan
