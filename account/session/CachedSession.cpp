/*
 * Turns a session into one JSON object and back, and keeps that text as bytes under a key in the
 * user defaults. Writing goes from store through encoded; reading goes from load through decode,
 * which checks every member it uses before a session is returned. Reading is all or nothing: a
 * record with one bad member yields no session rather than a partial one.
 */
#include "account/session/CachedSession.h"

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "core/service/BackendSession.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

// An optional text member: missing or null is absent; any other type makes the record unreadable.
bool readOptional(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    // `out` is written only here, so a missing or null member leaves it as the caller had it,
    // which in decode is absent.
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<std::string> CachedSession::shownName() const {
    if (displayName && !displayName->empty()) return displayName;
    if (email && !email->empty()) return email;
    return std::nullopt;
}

CachedSession CachedSession::fromSession(const OrvanBackend::Session& session) {
    // A reply without a device leaves deviceID absent, and encoded then omits the member.
    return CachedSession{
        .issuer = session.identity.issuer,
        .subject = session.identity.subject,
        .email = session.user.email,
        .displayName = session.user.displayName,
        .platformAPI = session.platform.api,
        .deviceID = session.device ? std::optional<std::string>(session.device->id) : std::nullopt,
    };
}

std::string CachedSession::encoded() const {
    // Insertion order: the members in the order of the record.
    nlohmann::ordered_json object;
    object["issuer"] = issuer;
    object["subject"] = subject;
    if (email) object["email"] = *email;
    if (displayName) object["displayName"] = *displayName;
    object["platformAPI"] = platformAPI.str();
    if (deviceID) object["deviceID"] = *deviceID;
    // dump throws when a text is not valid UTF-8; store relies on catching that.
    return object.dump();
}

std::optional<CachedSession> CachedSession::decode(std::string_view text) {
    const std::optional<nlohmann::json> parsed = tryParseJson(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& object = *parsed;
    // Missing, null and wrongly typed members all come back as nullopt, which is enough for
    // required members since each of these cases rejects the record.
    const auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto issuer = text_of("issuer");
    auto subject = text_of("subject");
    auto address = text_of("platformAPI");
    // A saved address that breaks the endpoint rule (edited, or saved before the rule) is not used.
    if (!issuer || !subject || !address || !OrvanBackend::isSecureEndpoint(*address)) return std::nullopt;
    auto platformAPI = URL::parse(*address);
    // The endpoint check above works on the text; this one keeps the dereference below from
    // touching an empty optional.
    if (!platformAPI) return std::nullopt;
    CachedSession session{.issuer = std::move(*issuer), .subject = std::move(*subject), .platformAPI = *platformAPI};
    if (!readOptional(object, "email", session.email) || !readOptional(object, "displayName", session.displayName) ||
        !readOptional(object, "deviceID", session.deviceID)) {
        return std::nullopt;
    }
    return session;
}

std::optional<CachedSession> CachedSession::load(const UserDefaults& defaults, std::string_view key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return decode(toString(*data));
}

void CachedSession::store(UserDefaults& defaults, std::string_view key, const std::optional<CachedSession>& session) {
    if (!session) {
        defaults.remove(key);
        return;
    }
    try {
        // Encoding happens before the write, so when it throws the earlier record is still in
        // place; that is why the handler removes the key.
        defaults.set(key, toBytes(session->encoded()));
    } catch (...) {
        // A session that cannot be written must not leave a stale one behind to be restored.
        defaults.remove(key);
    }
}

}  // namespace orvan
