/*
 * Makes the random values of a login, derives the challenge to send out and, when the callback URL
 * comes back, takes the one-time code from it. The same object has to serve both ends, since
 * code() compares the callback with the state held here. Each refused check throws the same
 * unauthorized error.
 */
#include "recordings/service/NativeLoginProof.h"

#include <set>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"
#include "os/crypto/Crypto.h"
#include "recordings/service/ServiceError.h"
#include "recordings/service/ServiceReply.h"

namespace orvan {

namespace {

// 43 is the length of 32 bytes in base64url without padding: 256 bits at 6 per character, rounded
// up.
bool isBase64URL43(std::string_view text) {
    if (text.size() != 43) return false;
    for (char c : text) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Points into items, so it is valid only while that vector lives unchanged.
const std::optional<std::string>* firstValue(const std::vector<QueryItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name == name) return &item.value;
    return nullptr;
}

}  // namespace

NativeLoginProof NativeLoginProof::make() {
    return NativeLoginProof{base64URLEncode(crypto::randomBytes(32)), base64URLEncode(crypto::randomBytes(32))};
}

// Hashes the verifier's text, not the bytes it encodes, as the S256 method of PKCE does.
std::string NativeLoginProof::challenge() const { return base64URLEncode(crypto::sha256(std::string_view(verifier))); }

std::string NativeLoginProof::code(std::string_view callbackURL, const UUID& handoffID) const {
    const auto [scheme, host] = rawSchemeAndHost(callbackURL);
    if (scheme != "parvels-auth" || host != "callback") throw ServiceError::unauthorized();
    const auto url = URL::parse(callbackURL);
    if (!url || !url->path().empty() || url->port() || url->userInfo() || url->fragment() || !url->query())
        throw ServiceError::unauthorized();
    const std::vector<QueryItem> items = url->queryItems();
    std::set<std::string> names;
    for (const auto& item : items) names.insert(item.name);
    // Size and set together mean each name occurs exactly once: state, state, code has three items
    // but two names. The lookups below rely on this when they dereference without a null test.
    if (items.size() != 3 || names != std::set<std::string>{"state", "handoff_id", "code"})
        throw ServiceError::unauthorized();
    const auto* stateValue = firstValue(items, "state");
    if (!stateValue->has_value() || **stateValue != state) throw ServiceError::unauthorized();
    const auto* handoff = firstValue(items, "handoff_id");
    if (!handoff->has_value() || text::asciiLowercased(**handoff) != handoffID.lowercase())
        throw ServiceError::unauthorized();
    const auto* codeValue = firstValue(items, "code");
    if (!codeValue->has_value() || !isBase64URL43(**codeValue)) throw ServiceError::unauthorized();
    return **codeValue;
}

void from_json(const nlohmann::json& json, DeviceLogin& login) {
    login.deviceToken = jsonRequire<std::string>(json, "device_token");
    login.expiresAt = optionalServiceTime(json, "expires_at");
    login.email = jsonOptional<std::string>(json, "email");
}

}  // namespace orvan
