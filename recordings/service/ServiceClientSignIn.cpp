/*
 * Signs a device in through the browser and signs it out again. beginBrowserSignIn sends a
 * challenge and a state and yields a handoff, whose page address is checked against the client's
 * own base before the caller sees it. redeemBrowserSignIn comes after that, with the handoff's id,
 * the code, the verifier and the state, and gives the login. Both run without a token, while
 * logout needs one.
 */
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace {

// The logout reply: one optional Boolean, not looked at.
struct Acknowledgement {
    std::optional<bool> ok;
};

void from_json(const nlohmann::json& json, Acknowledgement& ack) { ack.ok = jsonOptional<bool>(json, "ok"); }

// Scheme, host and port both absent or equal; the path exactly "/auth/device/<lower-case id>"; nothing else.
bool belongsToService(const URL& base, std::string_view page, const UUID& handoffID) {
    const auto url = URL::parse(page);
    if (!url) return false;
    const auto [pageScheme, pageHost] = rawSchemeAndHost(page);
    const std::string baseText = base.str();
    const auto [baseScheme, baseHost] = rawSchemeAndHost(baseText);
    // A page on port 8443 fails for a base without a port, even if scheme and host match.
    if (pageScheme != baseScheme || pageHost != baseHost || url->port() != base.port()) return false;
    if (url->path() != "/auth/device/" + handoffID.lowercase()) return false;
    return !url->userInfo() && !url->query() && !url->fragment();
}

// Owns its copy of the client, because the base address is needed again after the await.
Task<ServiceClient::BrowserHandoff> checkedHandoff(ServiceClient client, HTTPRequest request) {
    ServiceClient::BrowserHandoff handoff = co_await client.response<ServiceClient::BrowserHandoff>(std::move(request));
    if (!belongsToService(client.baseURL(), handoff.authorizationURL, handoff.handoffID))
        throw ServiceError::insecureEndpoint();
    co_return handoff;
}

Task<void> acknowledged(Task<Acknowledgement> reply) { (void)co_await std::move(reply); }

}  // namespace

void from_json(const nlohmann::json& json, ServiceClient::BrowserHandoff& handoff) {
    handoff.handoffID = requireUUID(json, "handoff_id");
    handoff.authorizationURL = jsonRequire<std::string>(json, "authorization_url");
    // Decoding can only check that the address parses; the comparison with the base needs the
    // client and follows in checkedHandoff.
    if (!URL::parse(handoff.authorizationURL))
        throw JsonError::invalidValue("authorization_url", "not an absolute URL");
}

Task<ServiceClient::BrowserHandoff> ServiceClient::beginBrowserSignIn(std::string challenge, std::string state) const {
    const nlohmann::json body = {{"challenge", challenge}, {"state", state}, {"redirect", signInCallback}};
    return checkedHandoff(*this, jsonRequest("api/auth/device/start", std::nullopt, "POST", body));
}

Task<DeviceLogin> ServiceClient::redeemBrowserSignIn(UUID id, std::string code, std::string verifier,
                                                     std::string state) const {
    // The id is sent in upper case here, while the page path must hold it in lower case.
    const nlohmann::json body = {
        {"handoff_id", id.uppercase()}, {"code", code}, {"verifier", verifier}, {"state", state}};
    return response<DeviceLogin>(jsonRequest("api/auth/device/redeem", std::nullopt, "POST", body));
}

Task<void> ServiceClient::logout(std::string token) const {
    HTTPRequest request = makeRequest("api/auth/logout", token);
    // A POST without a body, so jsonRequest is not used.
    request.method = "POST";
    return acknowledged(response<Acknowledgement>(std::move(request)));
}

}  // namespace orvan
