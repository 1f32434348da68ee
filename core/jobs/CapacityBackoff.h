#pragma once

// The retry schedule for work refused because capacity is short, and whose limit holds it back.

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// Whose capacity limit holds a job back.
enum class CapacityBound { account, platform };

std::string_view toString(CapacityBound bound) noexcept;
// Exact, case-sensitive: "account" or "platform"; anything else gives nullopt.
std::optional<CapacityBound> parseCapacityBound(std::string_view text) noexcept;

void to_json(nlohmann::json& json, const CapacityBound& bound);
void from_json(const nlohmann::json& json, CapacityBound& bound);  // throws JsonError

// A fixed retry schedule: first waits from the list, then a steady wait, never more than the cap.
struct CapacityBackoff {
    std::vector<double> retrySeconds;  // "retry_seconds": waits before the first retries, first retry first
    double thenEvery = 0;              // "then_every": the wait once the list is used up
    double cap = 0;                    // "cap": the longest wait

    // 1, 2, 4, 5 s, then every 5 s, capped at 15 s. Shared by all users.
    static const CapacityBackoff& standard();

    // Seconds to wait before the next attempt. Attempt 0 is the first retry; negative attempts count as
    // 0. A retry-after raises the wait (a NaN one is ignored); the cap bounds the result.
    double delay(long long attempt, std::optional<double> retryAfter = std::nullopt) const;

    bool operator==(const CapacityBackoff&) const = default;
};

void to_json(nlohmann::json& json, const CapacityBackoff& backoff);
void from_json(const nlohmann::json& json, CapacityBackoff& backoff);  // throws JsonError

}  // namespace orvan
