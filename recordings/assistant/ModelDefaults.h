#pragma once

// The account's default model of each assistant purpose ("translation", "action", "chat"), read from and
// saved to the recordings service ("model-preferences/<purpose>"). Main thread only; one refresh or save at
// a time (`busy`); a result that comes back after clear() or another token is dropped. Nothing is stored on
// this computer and nothing is retried.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/assistant/ModelPreference.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class ModelDefaults {
public:
    // The purposes, in the order a refresh reads them; a save accepts only these.
    static constexpr std::array<std::string_view, 3> purposes = {"translation", "action", "chat"};

    explicit ModelDefaults(ServiceClient client, std::function<UUID()> makeGeneration = {});
    ~ModelDefaults();
    ModelDefaults(const ModelDefaults&) = delete;
    ModelDefaults& operator=(const ModelDefaults&) = delete;

    const ServiceClient& client() const;
    const std::optional<std::string>& token() const;
    const UUID& generation() const;

    // Published: the model, credential and service reason per purpose, a running request, the last failure.
    const ObservableValue<std::map<std::string, std::string>>& selections() const;
    const ObservableValue<std::map<std::string, UUID>>& credentialIDs() const;
    const ObservableValue<std::map<std::string, std::string>>& reasons() const;
    const ObservableValue<bool>& busy() const;
    const ObservableValue<std::optional<std::string>>& error() const;

    // The same token again does nothing; another one clears first. Loads nothing.
    void activate(std::string token);
    void clear();

    // Reads every purpose in order, one after the other; a failure of one does not stop the others.
    Task<void> refresh();
    // Saves the default of one purpose; true only when the service confirmed a selection. The published
    // values are the reply's.
    Task<bool> set(std::string model, std::string purpose, std::optional<UUID> credentialID);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
