#pragma once

// A recording's public reader link as the service reports it, and the body that asks for one. The controller
// sends the requests on "recordings/<id>/public-link" (GET, POST with a selection, DELETE).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

struct MeetingPublicLink {
    bool active = false;
    bool expired = false;
    std::optional<std::string> createdAt;  // the service's date text, kept as sent
    std::optional<std::string> expiresAt;
    bool canManage = false;
    bool includeTranscript = false;
    bool includeMinutes = false;
    std::optional<std::string> token;
    std::optional<bool> publicLinksAllowed;  // none when the service does not say

    // The path of a recording's link below "api/v1/".
    static std::string path(const UUID& recording);

    bool operator==(const MeetingPublicLink&) const = default;
};

struct MeetingPublicLinkSelection {
    bool includeTranscript = false;
    std::optional<UUID> minutesResultID;
    std::optional<std::int64_t> expiresInDays;

    // The request body: "include_transcript", then "minutes_result_id" (upper case) and "expires_in_days"
    // only when present.
    std::string body() const;

    bool operator==(const MeetingPublicLinkSelection&) const = default;
};

// Reply keys "active", "expired", "can_manage", "include_transcript", "include_minutes" (required),
// "created_at", "expires_at", "token", "public_links_allowed".
void from_json(const nlohmann::json& json, MeetingPublicLink& link);

}  // namespace orvan
