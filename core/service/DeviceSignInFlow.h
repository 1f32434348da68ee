#pragma once

// The browser hand-off sign-in: start the hand-off, show the authorization page, check the callback link
// strictly and redeem its one-time code with the proof key.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/Task.h"
#include "core/service/OrvanBackend.h"
#include "core/service/SignInBrowser.h"
#include "core/service/SignInRecords.h"

namespace orvan {

// What a valid callback says: the one-time authorization code, or the code with which the page declined.
struct HandoffCallback {
    enum class Kind { code, refused };

    Kind kind = Kind::code;
    std::string value;

    static HandoffCallback code(std::string value) { return {Kind::code, std::move(value)}; }
    static HandoffCallback refused(std::string value) { return {Kind::refused, std::move(value)}; }

    bool operator==(const HandoffCallback&) const = default;
};

// Reads the callback URL of one hand-off against its proof: "orvan://auth/callback" exactly (no port,
// user, password or fragment) with exactly three query items: "state" equal to proof.state, "handoff_id"
// equal to handoffID ignoring letter case, and either "code" (43 characters of URL-safe base64) or "error"
// (1 to 64 of a-z and "_"). Anything else throws SignInError::invalidCallback().
HandoffCallback readHandoffCallback(const HandoffProof& proof, std::string_view callbackURL,
                                    std::string_view handoffID);

// The sign-in error for a code with which the authorization page declined.
SignInError signInErrorForRefusal(std::string_view code);

struct DeviceSignInFlow {
    // Makes a fresh proof, starts the hand-off, asks the browser, reads the callback and redeems the code.
    // Throws SignInError, the OrvanAPIError of the start or redeem call ("device_removed" and
    // "handoff_expired" of the redeem call become deviceRemoved and expired), or CancellationError.
    static Task<DeviceSignIn> run(OrvanBackend backend, std::shared_ptr<SignInBrowser> browser, DeviceIdentity device,
                                  bool reauthenticate, std::optional<std::string> loginHint);
};

}  // namespace orvan
