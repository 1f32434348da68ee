/*
 * Converts the sign-in records to and from JSON, makes the random values of a handoff and words
 * the sign-in errors. Reading is stricter than writing: required keys go through jsonRequire, and
 * UUIDs and the device identity's platform are also checked for their form, with JsonError on a
 * mismatch. The from_json functions fill their target field by field, so after a throw it may hold
 * a mix of new and old values.
 */
#include "core/service/SignInRecords.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Random.h"
#include "os/crypto/Crypto.h"

namespace orvan {

namespace {

// Passes the key into the error, so that a bad id names the field it came from.
UUID readUUID(const nlohmann::json& json, std::string_view key) {
    const auto text = jsonRequire<std::string>(json, key);
    const auto id = UUID::parse(text);
    if (!id) throw JsonError::invalidValue(std::string(key), "not a UUID");
    return *id;
}

std::string randomURLSafeText() { return base64URLEncode(secureRandomBytes(32)); }

// Only `failed` puts the caller's text into the message; for the other kinds it is left out here,
// though the error object still stores it.
std::string signInText(SignInError::Kind kind, const std::string& text) {
    switch (kind) {
        case SignInError::Kind::failed: return "sign-in failed: " + text;
        case SignInError::Kind::cancelled: return "sign-in cancelled";
        case SignInError::Kind::accessDenied: return "sign-in access denied";
        case SignInError::Kind::notConnected: return "sign-in not connected";
        case SignInError::Kind::emailUnverified: return "sign-in e-mail unverified";
        case SignInError::Kind::expired: return "sign-in expired";
        case SignInError::Kind::deviceRemoved: return "sign-in device removed";
        case SignInError::Kind::invalidCallback: return "sign-in invalid callback";
        case SignInError::Kind::untrustedAuthorizationPage: return "sign-in untrusted authorization page";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "sign-in error";
}

}  // namespace

// The inverse of toString below, so a new platform needs a line in both. The match is exact:
// "macos" is accepted, "macOS" gives nullopt.
std::optional<DeviceIdentity::Platform> DeviceIdentity::platformFromRawValue(std::string_view text) noexcept {
    if (text == "macos") return Platform::macos;
    if (text == "ios") return Platform::ios;
    if (text == "extension") return Platform::extension;
    return std::nullopt;
}

std::string_view toString(DeviceIdentity::Platform platform) noexcept {
    switch (platform) {
        case DeviceIdentity::Platform::macos: return "macos";
        case DeviceIdentity::Platform::ios: return "ios";
        case DeviceIdentity::Platform::extension: return "extension";
    }
    return "macos";
}

void to_json(nlohmann::json& json, const DeviceIdentity& identity) {
    json = nlohmann::json::object();
    json["id"] = identity.id.uppercase();
    json["platform"] = std::string(toString(identity.platform));
    jsonPutOptional(json, "name", identity.name);
}

// Unlike the sign-in reply's device further down, which keeps its platform as plain text, an
// unknown platform is refused here.
void from_json(const nlohmann::json& json, DeviceIdentity& identity) {
    identity.id = readUUID(json, "id");
    const auto platform = DeviceIdentity::platformFromRawValue(jsonRequire<std::string>(json, "platform"));
    if (!platform) throw JsonError::invalidValue("platform", "not a device platform");
    identity.platform = *platform;
    identity.name = jsonOptional<std::string>(json, "name");
}

// Fractional seconds counted from the caller's `at`, not from a clock read here. A token that
// expires 90 seconds after `at` gives 90.0; one that expired 30 seconds before it gives -30.0.
double PlatformToken::remaining(TimePoint at) const noexcept {
    return std::chrono::duration<double>(expiresAt - at).count();
}

void to_json(nlohmann::json& json, const PlatformToken& token) {
    json = nlohmann::json{
        {"access_token", token.accessToken}, {"token_type", token.tokenType}, {"expires_at", token.expiresAt},
        {"client_id", token.clientID},       {"issuer", token.issuer},        {"subject", token.subject}};
}

void from_json(const nlohmann::json& json, PlatformToken& token) {
    token.accessToken = jsonRequire<std::string>(json, "access_token");
    token.tokenType = jsonRequire<std::string>(json, "token_type");
    token.expiresAt = jsonRequire<TimePoint>(json, "expires_at");
    token.clientID = jsonRequire<std::string>(json, "client_id");
    token.issuer = jsonRequire<std::string>(json, "issuer");
    token.subject = jsonRequire<std::string>(json, "subject");
}

// Two separate draws of 32 random bytes, so knowing the state tells nothing about the verifier.
HandoffProof::HandoffProof() : verifier(randomURLSafeText()), state(randomURLSafeText()) {}

// Takes both values as given, which makes the challenge reproducible: the same verifier yields the
// same challenge.
HandoffProof::HandoffProof(std::string verifier, std::string state)
    : verifier(std::move(verifier)), state(std::move(state)) {}

// Hashes the characters of the verifier as they stand, not the random bytes they encode. The state
// plays no part.
std::string HandoffProof::challenge() const { return base64URLEncode(crypto::sha256(std::string_view(verifier))); }

// The base class is initialised before the members, so signInText reads `text` before it is moved
// into text_.
SignInError::SignInError(Kind kind, std::string text)
    : Error(signInText(kind, text)), kind_(kind), text_(std::move(text)) {}

SignInError SignInError::failed(std::string text) { return SignInError(Kind::failed, std::move(text)); }

void to_json(nlohmann::json& json, const DeviceSignIn::Device& device) {
    json = nlohmann::json::object();
    json["id"] = device.id.uppercase();
    json["platform"] = device.platform;
    jsonPutOptional(json, "name", device.name);
    jsonPutOptional(json, "platform_device", device.platformDevice);
}

void from_json(const nlohmann::json& json, DeviceSignIn::Device& device) {
    device.id = readUUID(json, "id");
    device.platform = jsonRequire<std::string>(json, "platform");
    device.name = jsonOptional<std::string>(json, "name");
    device.platformDevice = jsonOptional<bool>(json, "platform_device");
}

void to_json(nlohmann::json& json, const DeviceSignIn& signIn) {
    json = nlohmann::json::object();
    json["device_token"] = signIn.deviceToken;
    jsonPutOptional(json, "expires_at", signIn.expiresAt);
    jsonPutOptional(json, "email", signIn.email);
    jsonPutOptional(json, "device", signIn.device);
}

// Only the device token is required. The device, when there is one, is read by the from_json
// above, which asks for an id and a platform.
void from_json(const nlohmann::json& json, DeviceSignIn& signIn) {
    signIn.deviceToken = jsonRequire<std::string>(json, "device_token");
    signIn.expiresAt = jsonOptional<TimePoint>(json, "expires_at");
    signIn.email = jsonOptional<std::string>(json, "email");
    signIn.device = jsonOptional<DeviceSignIn::Device>(json, "device");
}

}  // namespace orvan
