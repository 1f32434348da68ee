/*
 * Names the service path of a recording's public link, decodes the service's JSON answer into a
 * MeetingPublicLink, and encodes the choices for a new link as a request body.
 */
#include "recordings/meeting/MeetingPublicLink.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/service/PathSegment.h"

namespace orvan {

std::string MeetingPublicLink::path(const UUID& recording) {
    return recordingSubpath(recording, "/public-link");
}

void from_json(const nlohmann::json& json, MeetingPublicLink& link) {
    // A required key that fails throws at once and leaves the fields after it untouched, so a link
    // filled by a failed call must not be used.
    link.active = jsonRequire<bool>(json, "active");
    link.expired = jsonRequire<bool>(json, "expired");
    link.createdAt = jsonOptional<std::string>(json, "created_at");
    link.expiresAt = jsonOptional<std::string>(json, "expires_at");
    link.canManage = jsonRequire<bool>(json, "can_manage");
    link.includeTranscript = jsonRequire<bool>(json, "include_transcript");
    link.includeMinutes = jsonRequire<bool>(json, "include_minutes");
    link.token = jsonOptional<std::string>(json, "token");
    link.publicLinksAllowed = jsonOptional<bool>(json, "public_links_allowed");
}

std::string MeetingPublicLinkSelection::body() const {
    // The nested pair makes this an object with one key, sent even when false; the assignments
    // below add to it.
    nlohmann::json json = {{"include_transcript", includeTranscript}};
    if (minutesResultID) json["minutes_result_id"] = minutesResultID->uppercase();
    if (expiresInDays) json["expires_in_days"] = *expiresInDays;
    return json.dump();
}

}  // namespace orvan
