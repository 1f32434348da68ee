#pragma once

// A canvas page's owner that does nothing of its own: it records the page's events (and hands each to
// `onEvent`) and the targets it is asked to open, counts sign-in requests and answers the owner operations with
// nothing (an attach with `attached`), or fails the folder and download operations with the code set in `refusal`.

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
        if (refusal) throw CanvasHostError(*refusal);
        co_return attached;
    }
    Task<std::optional<nlohmann::json>> relinkFolder(std::string) override {
        if (refusal) throw CanvasHostError(*refusal);
        co_return std::nullopt;
    }
    Task<void> download(std::string, std::optional<std::string>) override {
        if (refusal) throw CanvasHostError(*refusal);
        co_return;
    }
    Task<nlohmann::json> toolPrices() override { co_return nlohmann::json{{"currency", "EUR"}}; }
    void signIn() override { ++signIns; }
    void openTarget(const nlohmann::json& target) override { targets.push_back(target); }
    void handleEvent(const std::string& name, const nlohmann::json& body) override {
        events.emplace_back(name, body);
        if (onEvent) onEvent(name, body);
    }

    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<nlohmann::json> targets;  // what the page's "navigate" events asked to open
    int signIns = 0;
    std::optional<std::string> refusal;
    std::optional<nlohmann::json> attached;
    std::function<void(const std::string&, const nlohmann::json&)> onEvent;
};

}  // namespace orvan::testing
