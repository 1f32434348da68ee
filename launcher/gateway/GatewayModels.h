#pragma once

// Records of the gateway's model, credit and limits reads: the monthly usage limits of a personal account.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// One monthly limit of a personal account; identified by usage_type. Amounts are decimal texts of platform
// money units (230,400,000 to one euro). Read only.
struct PlatformUsageLimit {
    std::string usage_type;
    std::optional<std::string> limit_units;  // absent: no limit; "0": switched off
    std::string used_units;
    std::string in_progress_units;
    std::optional<std::string> remaining_units;  // absent when there is no limit
    std::string over_units;

    // "Off" when limit_units is exactly "0"; else "No monthly limit" without remaining_units; else the
    // remaining amount in euros followed by " remaining".
    std::string remainingLabel() const;
    // The same with the amount formatted in `locale` (an ICU locale id).
    std::string remainingLabel(std::string_view locale) const;

    bool operator==(const PlatformUsageLimit&) const = default;
};

void from_json(const nlohmann::json& j, PlatformUsageLimit& value);

// The model id as one path segment: ASCII letters and digits stay, every other byte of its UTF-8 form
// becomes "%" and two upper-case hexadecimal digits ("-", "." and "_" included).
std::string encodeModelIDForPath(std::string_view modelID);

}  // namespace orvan
