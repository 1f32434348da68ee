#pragma once

// The small records of device sign-in and platform tokens: the device's identity, the short-lived platform
// token, the proof key of the browser hand-off, the redeem reply and the sign-in error.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Error.h"
#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

// Names this installation to the account backend.
struct DeviceIdentity {
    enum class Platform { macos, ios, extension };

    UUID id;
    Platform platform = Platform::macos;
    std::optional<std::string> name;

    // Exact, case-sensitive match against "macos", "ios", "extension".
    static std::optional<Platform> platformFromRawValue(std::string_view text) noexcept;

    bool operator==(const DeviceIdentity&) const = default;
};

// "macos", "ios" or "extension".
std::string_view toString(DeviceIdentity::Platform platform) noexcept;

// JSON: "id" (upper-case UUID text when written, either case when read), "platform" (raw value),
// "name" (left out when absent; null or missing reads as absent).
void to_json(nlohmann::json& json, const DeviceIdentity& identity);
void from_json(const nlohmann::json& json, DeviceIdentity& identity);

// The short-lived bearer credential for the account platform. All six keys are required.
struct PlatformToken {
    std::string accessToken;  // "access_token"
    std::string tokenType;    // "token_type"
    TimePoint expiresAt;      // "expires_at"
    std::string clientID;     // "client_id"
    std::string issuer;       // "issuer"
    std::string subject;      // "subject"

    // Seconds from `at` to expiresAt: positive while live, zero or negative once expired.
    double remaining(TimePoint at) const noexcept;

    bool operator==(const PlatformToken&) const = default;
};

void to_json(nlohmann::json& json, const PlatformToken& token);
void from_json(const nlohmann::json& json, PlatformToken& token);

// The proof key of one browser hand-off (S256 of RFC 7636). Kept only in memory for one run.
struct HandoffProof {
    std::string verifier;  // 43 characters of URL-safe base64; leaves the device only in the redeem request
    std::string state;     // 43 characters; the callback must echo it

    // The redirect address sent by the start call, and the scheme the browser session waits for.
    static constexpr std::string_view callback = "orvan://auth/callback";
    static constexpr std::string_view callbackScheme = "orvan";

    // A fresh proof: verifier and state each from 32 secure random bytes, URL-safe base64 without "=".
    HandoffProof();
    // A proof with the given values (for a run that already holds them, and for tests).
    HandoffProof(std::string verifier, std::string state);

    // URL-safe base64 (no "=") of SHA-256 over the verifier's UTF-8 bytes; computed on every call.
    std::string challenge() const;

    bool operator==(const HandoffProof&) const = default;
};

// The error of a sign-in run. Equal when the same kind and, for `failed`, the same text.
class SignInError : public Error {
public:
    enum class Kind {
        failed,
        cancelled,
        accessDenied,
        notConnected,
        emailUnverified,
        expired,
        deviceRemoved,
        invalidCallback,
        untrustedAuthorizationPage,
    };

    static SignInError failed(std::string text);
    static SignInError cancelled() { return SignInError(Kind::cancelled); }
    static SignInError accessDenied() { return SignInError(Kind::accessDenied); }
    static SignInError notConnected() { return SignInError(Kind::notConnected); }
    static SignInError emailUnverified() { return SignInError(Kind::emailUnverified); }
    static SignInError expired() { return SignInError(Kind::expired); }
    static SignInError deviceRemoved() { return SignInError(Kind::deviceRemoved); }
    static SignInError invalidCallback() { return SignInError(Kind::invalidCallback); }
    static SignInError untrustedAuthorizationPage() { return SignInError(Kind::untrustedAuthorizationPage); }

    Kind kind() const noexcept { return kind_; }
    // The text carried by `failed` (empty for the other kinds).
    const std::string& text() const noexcept { return text_; }

    bool operator==(const SignInError& other) const noexcept {
        return kind_ == other.kind_ && (kind_ != Kind::failed || text_ == other.text_);
    }

private:
    explicit SignInError(Kind kind, std::string text = {});

    Kind kind_;
    std::string text_;
};

// The reply of the redeem call.
struct DeviceSignIn {
    // The device record as the backend registered it.
    struct Device {
        UUID id;                             // "id"
        std::string platform;                // "platform" (any text)
        std::optional<std::string> name;     // "name"
        std::optional<bool> platformDevice;  // "platform_device"

        bool operator==(const Device&) const = default;
    };

    std::string deviceToken;             // "device_token", required
    std::optional<TimePoint> expiresAt;  // "expires_at"
    std::optional<std::string> email;    // "email"
    std::optional<Device> device;        // "device"

    bool operator==(const DeviceSignIn&) const = default;
};

void to_json(nlohmann::json& json, const DeviceSignIn::Device& device);
void from_json(const nlohmann::json& json, DeviceSignIn::Device& device);
void to_json(nlohmann::json& json, const DeviceSignIn& signIn);
void from_json(const nlohmann::json& json, DeviceSignIn& signIn);

}  // namespace orvan
