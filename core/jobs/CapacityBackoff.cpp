/*
 * Computes how long to wait before a retry, and converts the schedule and the bound names to and
 * from JSON. A delay is picked from the list or the steady wait, raised by a retry-after, then
 * held to the cap, in that order.
 */
#include "core/jobs/CapacityBackoff.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Json.h"

namespace orvan {

std::string_view toString(CapacityBound bound) noexcept {
    switch (bound) {
        case CapacityBound::account: return "account";
        case CapacityBound::platform: return "platform";
    }
    // Reached only by a value outside the enumerators.
    return "account";
}

std::optional<CapacityBound> parseCapacityBound(std::string_view text) noexcept {
    if (text == "account") return CapacityBound::account;
    if (text == "platform") return CapacityBound::platform;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const CapacityBound& bound) { json = std::string(toString(bound)); }

void from_json(const nlohmann::json& json, CapacityBound& bound) {
    const auto text = jsonDecode<std::string>(json);
    const auto parsed = parseCapacityBound(text);
    if (!parsed) throw JsonError::invalidValue("", "not a capacity bound: " + text);
    bound = *parsed;
}

const CapacityBackoff& CapacityBackoff::standard() {
    static const CapacityBackoff value{{1, 2, 4, 5}, 5, 15};
    return value;
}

double CapacityBackoff::delay(long long attempt, std::optional<double> retryAfter) const {
    // Clamping to 0 before the cast matters: a negative number made unsigned would be huge and
    // skip the list.
    const auto index = static_cast<unsigned long long>(std::max(attempt, 0LL));
    const double scheduled = index < retrySeconds.size() ? retrySeconds[index] : thenEvery;
    double wait = scheduled;
    if (retryAfter && !std::isnan(*retryAfter)) wait = std::max(wait, *retryAfter);
    // The cap comes last, so it also limits a retry-after: on the standard schedule attempt 0 with
    // 30 gives max(1, 30) = 30, then 15.
    return std::min(wait, cap);
}

void to_json(nlohmann::json& json, const CapacityBackoff& backoff) {
    json = nlohmann::json::object();
    json["retry_seconds"] = backoff.retrySeconds;
    json["then_every"] = backoff.thenEvery;
    json["cap"] = backoff.cap;
}

// Members are filled in order, so a throw on a later one leaves the earlier ones already replaced.
void from_json(const nlohmann::json& json, CapacityBackoff& backoff) {
    backoff.retrySeconds = jsonRequire<std::vector<double>>(json, "retry_seconds");
    backoff.thenEvery = jsonRequire<double>(json, "then_every");
    backoff.cap = jsonRequire<double>(json, "cap");
}

}  // namespace orvan
