/*
 * Turns the service's account reply into an access grant and decides which addresses may serve as
 * a base or portal address. entitlement() builds the request with the token and passes it to
 * grantOf, which awaits the reply, fills a profile from it and leaves the limits of the grant to
 * AccessGrant::make. capabilities() sends no token, so it can be asked before sign-in.
 */
#include <nlohmann/json.hpp>

#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace {

// The client is taken by value: the coroutine frame then owns a copy, and the object entitlement()
// was called on may be gone before the reply arrives.
Task<AccessGrant> grantOf(ServiceClient client, HTTPRequest request) {
    const EntitlementResponse reply = co_await client.response<EntitlementResponse>(std::move(request));
    const TimePoint now = client.now();
    AccountProfile profile;
    profile.email = reply.email;
    profile.displayName = reply.displayName;
    profile.identity = reply.identity;
    // Without a name, the kind "team" gives "Team" and any other kind gives "Personal".
    profile.workspaceName = reply.workspaceName.value_or(reply.workspaceKind == "team" ? "Team" : "Personal");
    profile.workspaceKind = reply.workspaceKind;
    profile.role = reply.role;
    profile.seatUntil = reply.seatUntil;
    // A portal address that breaks the base address rule is dropped as nullopt; the grant itself
    // still succeeds.
    profile.portalURL = ServiceClient::validatedBaseURL(reply.portalURL);
    profile.readOnly = reply.readOnly.value_or(false);
    profile.contentAdmin = reply.contentAdmin.value_or(false);
    profile.metered = reply.metered.value_or(false);
    // {"a": true, "b": false} leaves just "a" in the set.
    for (const auto& [feature, on] : reply.features.value_or(std::map<std::string, bool>{}))
        if (on) profile.features.insert(feature);
    // The grant lasts at most 24 hours from now.
    co_return AccessGrant::make(Identity{reply.userID, reply.workspaceID}, now, reply.validUntil, reply.iosAccess,
                                reply.nativeAuthorization, std::move(profile));
}

}  // namespace

std::optional<std::string> ServiceClient::validatedBaseURL(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto url = URL::parse(*text);
    if (!url || url->host().empty()) return std::nullopt;
    const auto [scheme, host] = rawSchemeAndHost(*text);
    if (scheme == "https") return text;
    if (scheme == "http" && (host == "localhost" || host == "127.0.0.1")) return text;
    return std::nullopt;
}

Task<ServiceCapabilities> ServiceClient::capabilities() const {
    return response<ServiceCapabilities>(makeRequest("api/v1/capabilities", std::nullopt));
}

Task<AccessGrant> ServiceClient::entitlement(std::string token) const {
    return grantOf(*this, makeRequest("api/v1/me", token));
}

}  // namespace orvan
