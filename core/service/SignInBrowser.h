#pragma once

#include <string>

#include "base/URL.h"
#include "base/async/Task.h"

namespace orvan {

// Shows the backend's authorization page in a browser session and hands back the address with which the
// page called the app back. The account session supplies the implementation (WebSignInBrowser).
class SignInBrowser {
public:
    virtual ~SignInBrowser() = default;

    // Returns the full callback URL exactly as the browser received it (the sign-in run checks it itself).
    // Any page can open a link of the callback scheme, so only a callback whose "state" query item is
    // `expectedState` may end the wait; others are ignored and the wait goes on.
    // A user who closes the session ends the call with SignInError::cancelled(); any other browser failure
    // with a SignInError, as a rule failed(<lower snake case reason>).
    virtual Task<std::string> authorize(URL authorizationPage, std::string callbackScheme,
                                        std::string expectedState) = 0;
};

}  // namespace orvan
