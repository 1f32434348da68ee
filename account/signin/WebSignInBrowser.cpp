/*
 * Turns a callback-based browser session into a task that returns the callback link or throws a
 * SignInError. authorize() makes and starts a session, then waits on a signal that the session's
 * completion fires, and translates what was stored. The held session marks an authorization as
 * running and is what cancel() acts on.
 */
#include "account/signin/WebSignInBrowser.h"

#include <mutex>
#include <optional>
#include <utility>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/SignInRecords.h"

namespace orvan {

namespace {

// How the session ended, handed from the completion (any thread) to the waiting task.
struct SessionEnding {
    OnceSignal ended;
    std::mutex mutex;
    std::optional<std::string> callbackURL;
    std::optional<WebAuthError> error;

    void finish(std::optional<std::string> url, std::optional<WebAuthError> failure) {
        {
            std::lock_guard lock(mutex);
            // Once the signal has fired the waiting task may be reading the result, so a later
            // ending must not overwrite it.
            if (ended.fired()) return;
            callbackURL = std::move(url);
            error = std::move(failure);
        }
        // Fired after both values are stored, so the woken task finds them complete.
        ended.fire();
    }
};

}  // namespace

WebSignInBrowser::WebSignInBrowser(std::shared_ptr<WebAuthSessionProvider> provider) : provider_(std::move(provider)) {}

Task<std::string> WebSignInBrowser::authorize(URL authorizationPage, std::string callbackScheme,
                                              std::string expectedState) {
    RunLoop::assertOnMain();
    if (session_) throw SignInError::failed("sign_in_running");

    // Shared between this task and the completion, so it stays valid for whichever of them lasts
    // longer.
    auto ending = std::make_shared<SessionEnding>();
    std::shared_ptr<WebAuthSession> session;
    if (provider_) {
        session = provider_->makeSession(
            WebAuthRequest{std::move(authorizationPage), std::move(callbackScheme), true, std::move(expectedState)},
            [ending](std::optional<std::string> url, std::optional<WebAuthError> error) {
                ending->finish(std::move(url), std::move(error));
            });
    }
    if (!session) throw SignInError::failed("browser_unavailable");
    session_ = session;
    if (!session->start()) {
        // Without this, every later authorize() would be refused with sign_in_running.
        session_.reset();
        throw SignInError::failed("browser_unavailable");
    }

    // Not cancellable: the browser session, not the calling task, decides when this ends.
    co_await waitIgnoringCancellation(ending->ended);
    if (session_ == session) session_.reset();

    std::lock_guard lock(ending->mutex);
    // An error takes precedence over a link when a session reports both.
    if (ending->error) {
        if (ending->error->code() == WebAuthError::Code::canceledLogin) throw SignInError::cancelled();
        if (ending->error->code() == WebAuthError::Code::pageRefused) throw SignInError::failed("sign_in_page_refused");
        throw SignInError::failed("browser_failed");
    }
    if (!ending->callbackURL) throw SignInError::cancelled();
    co_return std::move(*ending->callbackURL);
}

void WebSignInBrowser::cancel() {
    RunLoop::assertOnMain();
    // The local copy keeps the session alive through cancel(), even if session_ is cleared
    // meanwhile.
    if (auto session = session_) session->cancel();
}

}  // namespace orvan
