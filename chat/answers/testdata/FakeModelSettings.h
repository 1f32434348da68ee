/*
 * Stands in for the settings model in tests: the getters hand out the public fields as a test left
 * them, and the three actions append a line to one shared list, in the order their bodies run. The
 * actions change none of the other fields, so a test that needs a new state sets it itself.
 */
#pragma once

// A settings model for the panes' tests: holds what a test sets and records the calls it gets.

#include <string>
#include <vector>

#include "chat/answers/ModelSettings.h"

namespace orvan::testing {

class FakeModelSettings : public ModelSettings {
public:
    std::optional<OrvanBackend::Settings> held;
    std::vector<PlatformAccount::Model> library;
    std::optional<std::string> problemText;
    bool busy = false;
    // Nothing in this class fires it; a test does so after changing a field.
    Observable changed;
    std::vector<std::string> calls;

    const std::optional<OrvanBackend::Settings>& settings() const override { return held; }
    const std::vector<PlatformAccount::Model>& models() const override { return library; }
    const std::optional<std::string>& problem() const override { return problemText; }
    bool loading() const override { return busy; }
    const Observable& changes() const override { return changed; }
    Task<void> refreshAccess() override {
        calls.push_back("refresh");
        co_return;
    }
    Task<void> setModelChoice(std::string purpose, std::optional<std::string> model) override {
        // Without a model, purpose "x" is recorded as "choice x automatic".
        calls.push_back("choice " + purpose + " " + model.value_or("automatic"));
        co_return;
    }
    Task<void> setShown(PlatformAccount::Model model, bool shown) override {
        // For a model with id "m" this gives "shown m true" or "shown m false".
        calls.push_back("shown " + model.id + (shown ? " true" : " false"));
        co_return;
    }
};

}  // namespace orvan::testing
