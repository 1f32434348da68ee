#pragma once

// What the recordings service offers (its capabilities, read without credentials) and who the caller is and
// may be (the entitlement reply of "api/v1/me", turned into an AccessGrant by ServiceClient::entitlement).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

struct ServiceCapabilities {
    struct Authentication {
        std::optional<std::string> identity;
        std::optional<bool> devicePassword;
        std::optional<bool> platform;  // key "tallwick"
        std::optional<std::string> portal;

        // The portal address when ServiceClient::validatedBaseURL accepts it.
        std::optional<std::string> portalURL() const;

        bool operator==(const Authentication&) const = default;
    };

    bool available = false;
    std::int64_t protocolVersion = 0;
    bool rangeUpload = false;
    bool transcription = false;
    std::optional<bool> liveTranscription;
    std::optional<Authentication> auth;

    bool operator==(const ServiceCapabilities&) const = default;
};

// The reply of "api/v1/me". `nativeAuthorization` is a credential: never logged.
struct EntitlementResponse {
    std::string userID;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::string identity;
    std::string workspaceID;
    std::optional<std::string> workspaceName;
    std::string workspaceKind;
    std::optional<std::string> role;
    std::optional<TimePoint> seatUntil;
    std::optional<std::string> portalURL;
    bool iosAccess = false;
    std::optional<std::map<std::string, bool>> features;
    std::optional<bool> contentAdmin;
    std::optional<bool> readOnly;
    std::optional<bool> metered;
    TimePoint validUntil;
    std::optional<std::string> nativeAuthorization;
};

// "identity", "device_password", "tallwick", "portal_url" (all optional).
void from_json(const nlohmann::json& json, ServiceCapabilities::Authentication& auth);
// "available", "protocol_version", "range_upload", "transcription" (required), "live_transcription", "auth".
void from_json(const nlohmann::json& json, ServiceCapabilities& capabilities);
// Required: "user_id", "identity", "workspace_id", "workspace_kind", "ios_access", "valid_until".
void from_json(const nlohmann::json& json, EntitlementResponse& response);

}  // namespace orvan
