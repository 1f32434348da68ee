#pragma once

// What the canvas page's bridge hands to the page's owner (the window's canvas model). Main thread only; the
// asynchronous members fail with CanvasHostError, whose code reaches the page unchanged.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/async/Task.h"
#include "folders/host/FolderWorkHost.h"

namespace orvan {

class CanvasHostDelegate {
public:
    virtual ~CanvasHostDelegate() = default;
    virtual Task<std::optional<nlohmann::json>> attachFolder(std::optional<std::string> nodeID,
                                                             std::optional<std::string> canvasID) = 0;
    virtual Task<std::optional<nlohmann::json>> relinkFolder(std::string sourceID) = 0;
    virtual Task<void> download(std::string path, std::optional<std::string> filename) = 0;
    virtual Task<nlohmann::json> toolPrices() = 0;
    virtual void signIn() = 0;
    virtual void openTarget(const nlohmann::json& target) = 0;
    virtual void handleEvent(const std::string& name, const nlohmann::json& body) = 0;
};

}  // namespace orvan
