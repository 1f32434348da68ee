/*
 * Passes a chat's sign-in requests on to the launcher state and opens pages through the function
 * given at construction; without that function, opening a page does nothing.
 */
#include "launcher/chat/AppStateChatSignIn.h"

#include <utility>

#include "account/session/OrvanAccount.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"

namespace orvan {

AppStateChatSignIn::AppStateChatSignIn(AppState& state, std::function<void(const URL&)> open)
    : state_(state), open_(std::move(open)) {}

bool AppStateChatSignIn::signingIn() const {
    const auto& account = state_.account();
    return account && account->phase() == AccountPhase::signingIn;
}

void AppStateChatSignIn::signIn(bool reauthenticate) { state_.signIn(reauthenticate); }

URL AppStateChatSignIn::portalURL(const PlatformError& refusal) const {
    // The platform pointer is used unchecked, so the state must have a platform when a refusal is
    // shown.
    return state_.platform()->portalURL(refusal, false);
}

void AppStateChatSignIn::openInBrowser(const URL& page) {
    if (open_) open_(page);
}

}  // namespace orvan
