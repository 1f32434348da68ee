#pragma once

// The unit the platform client yields: a kind ("operation", "text", "tool_step", "sources", "progress",
// "accepted", "charge", "completion", "result") and its value, a text or an object.

#include <string>

#include <nlohmann/json.hpp>

namespace orvan::worker {

struct StreamEvent {
    std::string kind;
    nlohmann::json value;

    bool operator==(const StreamEvent&) const = default;
};

}  // namespace orvan::worker
