#pragma once

// Whether the account backend may be asked anything at all: an address on this computer's loopback (the local
// environment's backend, 127.0.0.1:8090) reaches whatever program listens on its port, and any user may listen
// on a free one. Such a backend is used only when every listening socket on its port belongs to this user, or
// none listens (then its requests fail until the backend runs); a listener of another user's, or tables that
// cannot be read, mean the app sends nothing and says why and what to do. Addresses elsewhere are not checked
// here (their transport's TLS names the server).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/URL.h"
#include "base/net/LoopbackListeners.h"

namespace orvan {

class LoopbackBackendCheck {
public:
    // The owners of the listeners on a loopback port (LoopbackListeners::read); nullopt when unknown.
    using Listeners = std::function<std::optional<std::vector<uid_t>>(int port, LoopbackListeners::Addresses)>;

    struct Refusal {
        std::string title;
        std::string text;  // what holds the port, and what to do
        bool operator==(const Refusal&) const = default;
    };

    // The port to check when `backend` is on the loopback (127.0.0.1, localhost or ::1; the scheme's port when
    // none is given), with the addresses a connection to it may reach; nullopt for any other address.
    struct Place {
        int port;
        LoopbackListeners::Addresses addresses;
        std::string shown;  // "127.0.0.1:8090"
    };
    static std::optional<Place> placeOf(const URL& backend);

    // nullopt when the backend may be used: not on the loopback, or every listener on its port (if any) is `me`'s.
    static std::optional<Refusal> refusal(const URL& backend, uid_t me, const Listeners& listeners);

    // The local backend fixture's key, which its sign-in page asks for (any user's program may start a sign-in
    // there): the text of the file ORVAN_LOCAL_BACKEND_KEY_FILE names, else of
    // $XDG_RUNTIME_DIR/orvan-local-backend-<port>.key, where the fixture writes it. Only a regular file of this
    // user's that nobody else may read counts. nullopt for a backend elsewhere, or without such a file. Blocks.
    static std::optional<std::string> localBackendKey(const URL& backend);
    // The page as the browser opens it: a sign-in page of `backend` ("/auth/device/<id>") carries the key of
    // that hand-off, HMAC-SHA-256 of <id> under the run's key, base64url (what the fixture's page asks for).
    static URL withLocalBackendKey(const URL& page, const URL& backend, const std::string& key);
};

}  // namespace orvan
