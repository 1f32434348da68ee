#pragma once

// The unit the platform client yields: a kind ("operation", "text", "tool_step", "sources", "progress",
// "accepted", "charge", "completion", "result") and its value, a text or an object whose members keep their
// order.

#include <string>

#include <nlohmann/json.hpp>

namespace orvan::worker {

struct StreamEvent {
    std::string kind;
    nlohmann::ordered_json value;

    bool operator==(const StreamEvent&) const = default;
};

}  // namespace orvan::worker
