#pragma once

// The platform's model speed table (GET "/v1/models/speed"), shown to members of a team with an active plan.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// Decoded only; the app never writes it. Field names are the JSON keys.
struct PlatformModelSpeed {
    // One measurement; identified by model ":" test.
    struct Item {
        std::string model;
        std::string test;
        bool reasoning = false;
        std::string status;
        std::optional<std::string> reason;
        std::string measured_at;
        std::optional<std::int64_t> first_token_ms;
        std::optional<std::int64_t> total_ms;
        std::optional<double> tokens_per_second;

        std::string id() const { return model + ":" + test; }

        bool operator==(const Item&) const = default;
    };

    std::string series;
    std::optional<std::string> tested_at;
    std::vector<Item> items;

    bool operator==(const PlatformModelSpeed&) const = default;
};

void from_json(const nlohmann::json& j, PlatformModelSpeed::Item& value);
void from_json(const nlohmann::json& j, PlatformModelSpeed& value);

}  // namespace orvan
