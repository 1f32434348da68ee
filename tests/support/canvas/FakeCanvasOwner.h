#pragma once

// A canvas page's owner that does nothing of its own: it records the page's events (and hands each to
// `onEvent`), counts sign-in requests and answers the owner operations with nothing.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "canvas/bridge/CanvasHostDelegate.h"

namespace orvan::testing {

class FakeCanvasOwner final : public CanvasHostDelegate {
public:
    Task<std::optional<nlohmann::json>> attachFolder(std::optional<std::string>, std::optional<std::string>) override {
        co_return std::nullopt;
    }
    Task<std::optional<nlohmann::json>> relinkFolder(std::string) override { co_return std::nullopt; }
    Task<void> download(std::string, std::optional<std::string>) override { co_return; }
    Task<nlohmann::json> toolPrices() override { co_return nlohmann::json{{"currency", "EUR"}}; }
    void signIn() override { ++signIns; }
    void openTarget(const nlohmann::json&) override {}
    void handleEvent(const std::string& name, const nlohmann::json& body) override {
        events.emplace_back(name, body);
        if (onEvent) onEvent(name, body);
    }

    std::vector<std::pair<std::string, nlohmann::json>> events;
    int signIns = 0;
    std::function<void(const std::string&, const nlohmann::json&)> onEvent;
};

}  // namespace orvan::testing
