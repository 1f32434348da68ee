#pragma once

// CachedSession: the signed-in account's session as this machine keeps it between launches, stored as one
// JSON object ({"issuer", "subject", "email"?, "displayName"?, "platformAPI", "deviceID"?}) as data in the
// user defaults under the environment's session key ("orvan.session.v1", ".production" in production).

#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"
#include "core/service/OrvanBackend.h"

namespace orvan {

class UserDefaults;

struct CachedSession {
    std::string issuer;
    std::string subject;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    URL platformAPI;
    std::optional<std::string> deviceID;

    bool operator==(const CachedSession&) const = default;

    // The name the person goes by, else their address; none when the session has neither.
    std::optional<std::string> shownName() const;

    // Made from the backend's session reply.
    static CachedSession fromSession(const OrvanBackend::Session& session);

    // The stored JSON text; absent fields are left out.
    std::string encoded() const;
    // Reads a stored object: "issuer", "subject" and "platformAPI" (an absolute URL) are required, the
    // others may be missing or null; other keys are ignored. Anything else gives nullopt.
    static std::optional<CachedSession> decode(std::string_view text);

    // The saved session under `key` in `defaults`; none when missing or undecodable (the data stays).
    static std::optional<CachedSession> load(const UserDefaults& defaults, std::string_view key);
    // Saves `session` under `key`, or removes the key when there is none. Never fails visibly.
    static void store(UserDefaults& defaults, std::string_view key, const std::optional<CachedSession>& session);
};

}  // namespace orvan
