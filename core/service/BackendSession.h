#pragma once

// The records of the backend's sign-in and session calls (the operations are members of OrvanBackend).

#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "base/URL.h"
#include "core/service/OrvanBackend.h"
#include "core/service/SignInRecords.h"

namespace orvan {

// The result of the start call: the hand-off's id as the backend returned it, and the authorization page
// that passed the check against the backend's address.
struct OrvanBackend::Handoff {
    std::string handoffID;
    URL authorizationURL;

    bool operator==(const Handoff&) const = default;
};

// The reply of the session read.
struct OrvanBackend::Session {
    struct User {
        std::string id;                          // "id"
        std::optional<std::string> email;        // "email"
        std::optional<std::string> displayName;  // "display_name"
        bool operator==(const User&) const = default;
    };
    struct Identity {
        std::string issuer;   // "issuer"
        std::string subject;  // "subject"
        bool operator==(const Identity&) const = default;
    };
    struct Credential {
        std::string kind;                    // "kind"
        std::optional<TimePoint> expiresAt;  // "expires_at"
        bool operator==(const Credential&) const = default;
    };
    struct Device {
        std::string id;        // "id"
        std::string platform;  // "platform"
        bool operator==(const Device&) const = default;
    };
    struct Platform {
        URL api;                                  // "api"
        std::optional<TimePoint> tokenExpiresAt;  // "token_expires_at"
        bool operator==(const Platform&) const = default;
    };

    User user;                     // "user"
    Identity identity;             // "identity"
    Credential credential;         // "credential"
    std::optional<Device> device;  // "device", optional
    Platform platform;             // "platform"

    bool operator==(const Session&) const = default;
};

void from_json(const nlohmann::json& json, OrvanBackend::Session::User& value);
void from_json(const nlohmann::json& json, OrvanBackend::Session::Identity& value);
void from_json(const nlohmann::json& json, OrvanBackend::Session::Credential& value);
void from_json(const nlohmann::json& json, OrvanBackend::Session::Device& value);

// The login hint as the start call sends it: trimmed of whitespace and line breaks, 3 to 254 characters,
// exactly one "@" neither first nor last, no whitespace inside; nullopt when any test fails.
std::optional<std::string> normalizedLoginHint(std::string_view hint);

// The whole seconds the platform-token call asks for: minValidity rounded up and clamped into 60...240
// (NaN gives 60).
int platformTokenValiditySeconds(double minValidity) noexcept;

}  // namespace orvan

// Session::Platform holds a URL, which has no empty value: both records are read through serializers that
// return the value.
namespace nlohmann {
template <>
struct adl_serializer<orvan::OrvanBackend::Session::Platform> {
    static orvan::OrvanBackend::Session::Platform from_json(const json& json);
};
template <>
struct adl_serializer<orvan::OrvanBackend::Session> {
    static orvan::OrvanBackend::Session from_json(const json& json);
};
}  // namespace nlohmann
