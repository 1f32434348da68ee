#pragma once

#include <memory>
#include <string>

#include "base/URL.h"
#include "base/async/Task.h"
#include "core/service/SignInBrowser.h"
#include "os/webauth/WebAuthSession.h"

namespace orvan {

// The app's SignInBrowser: shows the authorization page in an ephemeral web authentication session (no
// cookies or website data shared with the user's browser), one sign-in at a time. Used on the main thread
// only; the account object owns one for the life of the process.
class WebSignInBrowser final : public SignInBrowser {
public:
    explicit WebSignInBrowser(std::shared_ptr<WebAuthSessionProvider> provider);

    // Returns the callback URL the page opened. Throws SignInError: failed("sign_in_running") while another
    // authorization runs, failed("browser_unavailable") when the session cannot start, cancelled() when the
    // user cancels or the session ends without a URL, failed("sign_in_page_refused") when the sign-in page itself
    // refused, failed("browser_failed") on any other session error.
    // Returns only when the session has ended, even when the calling task is cancelled meanwhile.
    Task<std::string> authorize(URL authorizationPage, std::string callbackScheme, std::string expectedState) override;

    // Ends the running authorization as if the user had closed the page (its authorize() then throws
    // SignInError::cancelled()); nothing when none runs.
    void cancel();

    // Whether an authorization is running (a session is held).
    bool isAuthorizing() const noexcept { return session_ != nullptr; }

private:
    std::shared_ptr<WebAuthSessionProvider> provider_;
    std::shared_ptr<WebAuthSession> session_;
};

}  // namespace orvan
