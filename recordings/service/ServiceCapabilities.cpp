/*
 * Decodes the capabilities and entitlement replies from JSON into plain records. A required key
 * that is missing raises JsonError, while an optional one leaves its field empty. The records keep
 * what the service said; judgement comes later, in portalURL for the portal address and in
 * ServiceClient::entitlement for the grant.
 */
#include "recordings/service/ServiceCapabilities.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/ServiceReply.h"

namespace orvan {

std::optional<std::string> ServiceCapabilities::Authentication::portalURL() const {
    return ServiceClient::validatedBaseURL(portal);
}

void from_json(const nlohmann::json& json, ServiceCapabilities::Authentication& auth) {
    auth.identity = jsonOptional<std::string>(json, "identity");
    auth.devicePassword = jsonOptional<bool>(json, "device_password");
    auth.platform = jsonOptional<bool>(json, "tallwick");
    auth.portal = jsonOptional<std::string>(json, "portal_url");
}

// Fields are assigned one by one, so when a required key is missing the earlier ones have already
// been written; a target whose decoding threw is not to be used.
void from_json(const nlohmann::json& json, ServiceCapabilities& capabilities) {
    capabilities.available = jsonRequire<bool>(json, "available");
    capabilities.protocolVersion = jsonRequire<std::int64_t>(json, "protocol_version");
    capabilities.rangeUpload = jsonRequire<bool>(json, "range_upload");
    capabilities.transcription = jsonRequire<bool>(json, "transcription");
    capabilities.liveTranscription = jsonOptional<bool>(json, "live_transcription");
    capabilities.auth = jsonOptional<ServiceCapabilities::Authentication>(json, "auth");
}

void from_json(const nlohmann::json& json, EntitlementResponse& response) {
    response.userID = jsonRequire<std::string>(json, "user_id");
    response.email = jsonOptional<std::string>(json, "email");
    response.displayName = jsonOptional<std::string>(json, "display_name");
    response.identity = jsonRequire<std::string>(json, "identity");
    response.workspaceID = jsonRequire<std::string>(json, "workspace_id");
    response.workspaceName = jsonOptional<std::string>(json, "workspace_name");
    response.workspaceKind = jsonRequire<std::string>(json, "workspace_kind");
    response.role = jsonOptional<std::string>(json, "role");
    response.seatUntil = optionalServiceTime(json, "seat_until");
    response.portalURL = jsonOptional<std::string>(json, "portal_url");
    response.iosAccess = jsonRequire<bool>(json, "ios_access");
    // False entries are still in the map at this point; the grant's feature set holds only the
    // true ones.
    response.features = jsonOptional<std::map<std::string, bool>>(json, "features");
    response.contentAdmin = jsonOptional<bool>(json, "content_admin");
    response.readOnly = jsonOptional<bool>(json, "read_only");
    response.metered = jsonOptional<bool>(json, "metered");
    // The service's own time, not yet limited: the 24-hour cap is applied when the grant is made.
    response.validUntil = requireServiceTime(json, "valid_until");
    response.nativeAuthorization = jsonOptional<std::string>(json, "native_authorization");
}

}  // namespace orvan
