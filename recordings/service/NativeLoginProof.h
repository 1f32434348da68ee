#pragma once

// Device sign-in through the browser with a proof key (S256): the one-time proof made on this computer, the
// reading of the sign-in callback, and the records of the start, redeem and logout replies. The requests are
// operations of ServiceClient (ServiceClient+SignIn in ServiceClientSignIn.cpp).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

struct NativeLoginProof {
    std::string verifier;  // 43 characters of base64url; sent only when redeeming
    std::string state;     // 43 characters of base64url; the callback must echo it

    // Two independent 256-bit draws of the secure random source.
    static NativeLoginProof make();

    // base64url (no "=") of SHA-256 over the verifier's bytes.
    std::string challenge() const;

    // The code of the callback "parvels-auth://callback?state=…&handoff_id=…&code=…": exactly those three
    // items, the proof's state, the hand-off id in any letter case and a code of 43 base64url characters;
    // anything else is ServiceError::unauthorized.
    std::string code(std::string_view callbackURL, const UUID& handoffID) const;

    bool operator==(const NativeLoginProof&) const = default;
};

// The reply of the redeem request.
struct DeviceLogin {
    std::string deviceToken;
    std::optional<TimePoint> expiresAt;
    std::optional<std::string> email;

    bool operator==(const DeviceLogin&) const = default;
};

// Wire keys: "device_token" (required), "expires_at", "email".
void from_json(const nlohmann::json& json, DeviceLogin& login);

}  // namespace orvan
