/*
 * Carries out the device sign-in and the session calls, and decodes the session reply. Sign-in
 * takes two steps: startDeviceSignIn sends the proof's challenge and state and returns a Handoff
 * once the page address has passed its check, and redeemDeviceSignIn exchanges the hand-off id and
 * a code together with the verifier and state. The caller must keep the same HandoffProof between
 * the two steps. The other calls need a device token instead. Records that hold a URL are decoded
 * by returning a value, since they cannot be created empty and filled afterwards.
 */
#include "core/service/BackendSession.h"

#include <cmath>

#include "base/Json.h"
#include "base/Text.h"

namespace orvan {

namespace {

// The reply of the start call, before its page has been checked.
struct Answer {
    std::string handoff_id;
    // Optional so that an Answer can exist before decoding fills it, as a URL has no empty value.
    std::optional<URL> authorization_url;  // always set once decoded
    // Kept beside the parsed URL because the page check also compares the scheme and host exactly
    // as the backend wrote them.
    std::string authorization_text;        // the address as written
};

void from_json(const nlohmann::json& json, Answer& answer) {
    answer.handoff_id = jsonRequire<std::string>(json, "handoff_id");
    const auto text = jsonRequire<std::string>(json, "authorization_url");
    answer.authorization_url = URL::parse(text);
    answer.authorization_text = text;
    // Decoding fails here so that startDeviceSignIn can dereference the optional without testing
    // it.
    if (!answer.authorization_url) throw JsonError::invalidValue("authorization_url", "not a URL");
}

URL readURL(const nlohmann::json& json, std::string_view key) {
    const auto text = jsonRequire<std::string>(json, key);
    auto url = URL::parse(text);
    if (!url) throw JsonError::invalidValue(std::string(key), "not a URL");
    return std::move(*url);
}

// Whether the authorization page belongs to the backend at `base` and to this hand-off.
bool isTrustedAuthorizationPage(const URL& base, const URL& page, std::string_view pageText, std::string_view handoffID,
                                bool queryAllowed) {
    // Scheme and host are read both from the raw text and from the parsed URL, and both readings
    // must equal the base. An address that the two readings understand differently is therefore
    // refused.
    const auto [rawScheme, rawHost] = rawSchemeAndHost(pageText);
    if (rawScheme != base.scheme() || page.scheme() != base.scheme()) return false;
    if (rawHost != base.host() || page.host() != base.host()) return false;
    if (page.port() != base.port()) return false;
    // The path is decoded first, so "/auth/device/%61b12" matches the id "AB12". Only the id is
    // lowercased: a page path ending in "AB12" is refused, as is one that cannot be decoded.
    const auto path = percentDecode(page.path());
    if (!path || *path != "/auth/device/" + text::asciiLowercased(handoffID)) return false;
    if (page.userInfo() || page.fragment()) return false;
    // A page without a query passes in either mode; queryAllowed only permits a query and does not
    // demand one.
    if (!page.query()) return true;
    if (!queryAllowed) return false;
    const std::string& query = *page.query();
    // Testing the raw query for "&" also refuses forms such as "sign_in=x&", however the item
    // parser would treat the empty part. What remains must be one sign_in item with a value, so
    // "sign_in=" fails.
    if (query.find('&') != std::string::npos) return false;
    const auto items = page.queryItems();
    return items.size() == 1 && items.front().name == "sign_in" && items.front().value && !items.front().value->empty();
}

nlohmann::json deviceBody(const DeviceIdentity& device) {
    nlohmann::json body = nlohmann::json::object();
    body["platform"] = std::string(toString(device.platform));
    // An extension sends its platform only. Other devices send id and name as well, with a missing
    // name written as an empty string.
    if (device.platform != DeviceIdentity::Platform::extension) {
        body["id"] = device.id.lowercase();
        body["name"] = device.name.value_or("");
    }
    return body;
}

}  // namespace

std::optional<std::string> normalizedLoginHint(std::string_view hint) {
    if (!text::isValidUTF8(hint)) return std::nullopt;
    std::string trimmed = text::trimWhitespace(hint);
    const auto length = text::graphemeCount(trimmed);
    // The limits count graphemes after trimming, so " a@b " has length 3 and passes. The lower
    // limit also guarantees that front() and back() below have a character to read.
    if (length < 3 || length > 254) return std::nullopt;
    const auto at = trimmed.find('@');
    if (at == std::string::npos || trimmed.find('@', at + 1) != std::string::npos) return std::nullopt;
    if (trimmed.front() == '@' || trimmed.back() == '@') return std::nullopt;
    for (char32_t c : text::scalars(trimmed)) {
        if (text::isWhitespace(c)) return std::nullopt;
    }
    return trimmed;
}

int platformTokenValiditySeconds(double minValidity) noexcept {
    // NaN must be caught first: it fails both range comparisons below and would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(minValidity)) return 60;
    // Clamping happens while the value is still a double, so infinity becomes 240 and a negative
    // number 60 before any cast. In between, 60.2 gives 61.
    const double whole = std::ceil(minValidity);
    if (whole < 60) return 60;
    if (whole > 240) return 240;
    return static_cast<int>(whole);
}

Task<OrvanBackend::Handoff> OrvanBackend::startDeviceSignIn(HandoffProof proof, DeviceIdentity device,
                                                            bool reauthenticate,
                                                            std::optional<std::string> loginHint) const {
    nlohmann::json body = nlohmann::json::object();
    body["challenge"] = proof.challenge();
    body["state"] = proof.state;
    body["redirect"] = std::string(HandoffProof::callback);
    body["device"] = deviceBody(device);
    if (reauthenticate) body["reauthenticate"] = true;
    std::optional<std::string> hint;
    // A hint that fails normalization is dropped without an error, and the sign-in goes on without
    // it.
    if (loginHint) hint = normalizedLoginHint(*loginHint);
    if (hint) body["login_hint"] = *hint;

    Answer answer = co_await send<Answer>("api/v1/auth/device/start", "POST", std::move(body));
    // This reference points into answer, which lives in the coroutine frame until the Handoff has
    // been built from it.
    const URL& page = *answer.authorization_url;
    // The page may carry a query only if a hint was actually sent or reauthentication was asked
    // for. The test uses hint and not loginHint, so a dropped hint does not permit one.
    if (!isTrustedAuthorizationPage(baseURL_, page, answer.authorization_text, answer.handoff_id,
                                    hint.has_value() || reauthenticate)) {
        throw SignInError::untrustedAuthorizationPage();
    }
    co_return Handoff{answer.handoff_id, page};
}

Task<DeviceSignIn> OrvanBackend::redeemDeviceSignIn(std::string handoffID, std::string code, HandoffProof proof) const {
    // The verifier is sent only in this step; the start call sent the challenge in its place. The
    // state must be the one given there.
    nlohmann::json body{
        {"handoff_id", handoffID}, {"code", code}, {"verifier", proof.verifier}, {"state", proof.state}};
    co_return co_await send<DeviceSignIn>("api/v1/auth/device/redeem", "POST", std::move(body));
}

Task<PlatformToken> OrvanBackend::platformToken(std::string deviceToken, double minValidity) const {
    const int seconds = platformTokenValiditySeconds(minValidity);
    std::optional<nlohmann::json> body;
    // At the minimum of 60 the request has no body at all; 61 sends {"min_validity_s":61}.
    if (seconds != 60) body = nlohmann::json{{"min_validity_s", seconds}};
    co_return co_await send<PlatformToken>("api/v1/session/platform-token", "POST", std::move(body),
                                           std::move(deviceToken));
}

Task<OrvanBackend::Session> OrvanBackend::session(std::string deviceToken) const {
    co_return co_await send<Session>("api/v1/session", "GET", std::nullopt, std::move(deviceToken));
}

Task<void> OrvanBackend::signOut(std::string deviceToken) const {
    co_await send<Empty>("api/v1/session/sign-out", "POST", std::nullopt, std::move(deviceToken), {}, true);
}

void from_json(const nlohmann::json& json, OrvanBackend::Session::User& value) {
    value.id = jsonRequire<std::string>(json, "id");
    value.email = jsonOptional<std::string>(json, "email");
    value.displayName = jsonOptional<std::string>(json, "display_name");
}

void from_json(const nlohmann::json& json, OrvanBackend::Session::Identity& value) {
    value.issuer = jsonRequire<std::string>(json, "issuer");
    value.subject = jsonRequire<std::string>(json, "subject");
}

void from_json(const nlohmann::json& json, OrvanBackend::Session::Credential& value) {
    value.kind = jsonRequire<std::string>(json, "kind");
    value.expiresAt = jsonOptional<TimePoint>(json, "expires_at");
}

void from_json(const nlohmann::json& json, OrvanBackend::Session::Device& value) {
    value.id = jsonRequire<std::string>(json, "id");
    value.platform = jsonRequire<std::string>(json, "platform");
}

}  // namespace orvan

namespace nlohmann {

orvan::OrvanBackend::Session::Platform adl_serializer<orvan::OrvanBackend::Session::Platform>::from_json(
    const json& value) {
    // The platform's token goes to this address: it must be as safe as the backend's own.
    if (!orvan::OrvanBackend::isSecureEndpoint(orvan::jsonRequire<std::string>(value, "api")))
        throw orvan::JsonError::invalidValue("api", "not an https address");
    // The address is read a second time as a URL, so text that passed the endpoint check but does
    // not parse still ends in a JsonError.
    return orvan::OrvanBackend::Session::Platform{orvan::readURL(value, "api"),
                                                  orvan::jsonOptional<orvan::TimePoint>(value, "token_expires_at")};
}

orvan::OrvanBackend::Session adl_serializer<orvan::OrvanBackend::Session>::from_json(const json& value) {
    using orvan::jsonOptional;
    using orvan::jsonRequire;
    using Session = orvan::OrvanBackend::Session;
    // The whole record is built in one expression, so the values must follow the order in which
    // Session declares its members. Braced initializers run left to right: if several parts are
    // missing, the error names the first. Only device may be absent.
    return Session{jsonRequire<Session::User>(value, "user"), jsonRequire<Session::Identity>(value, "identity"),
                   jsonRequire<Session::Credential>(value, "credential"),
                   jsonOptional<Session::Device>(value, "device"), jsonRequire<Session::Platform>(value, "platform")};
}

}  // namespace nlohmann
