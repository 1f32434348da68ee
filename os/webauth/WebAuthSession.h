#pragma once

// The system's web authentication session: shows a sign-in page in a browser session and ends when the
// page redirects to the app's callback scheme, when the user cancels, or when the session fails.
//
//   auto session = provider.makeSession({page, "orvan", true}, [](std::optional<std::string> url,
//                                                                 std::optional<WebAuthError> error) {...});
//   if (!session->start()) ...   // could not start; the completion is never called
//
// The completion is called exactly once for a started session, on a thread of the provider's choice:
// with the callback URL as the browser received it (and no error), or with an error. Keep the session
// object alive until then.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/URL.h"

namespace orvan {

class WebAuthError : public Error {
public:
    enum class Code {
        canceledLogin = 1,                   // the user closed or cancelled the session (or cancel() was called)
        presentationContextNotProvided = 2,  // nothing to show the session over
        presentationContextInvalid = 3,
        failed = 100,       // any other failure of the browser session
        pageRefused = 101,  // the sign-in page itself answered with an error (the browser had nothing to show)
    };

    explicit WebAuthError(Code code, std::string description = {});

    Code code() const noexcept { return code_; }
    bool operator==(const WebAuthError& other) const noexcept { return code_ == other.code_; }

private:
    Code code_;
};

struct WebAuthRequest {
    URL page;                    // the page to open
    std::string callbackScheme;  // the session ends when the page redirects to this scheme
    bool ephemeral = true;       // share no cookies or other browsing data with the user's browser
    // When set, only a callback whose "state" query item equals it ends the session (where callbacks can
    // come from any page, as links through the desktop can); others are ignored and the session waits on.
    std::optional<std::string> callbackState;

    bool operator==(const WebAuthRequest&) const = default;
};

class WebAuthSession {
public:
    using Completion = std::function<void(std::optional<std::string> callbackURL, std::optional<WebAuthError> error)>;

    virtual ~WebAuthSession() = default;

    // Shows the page. False when the session cannot start (then the completion is never called).
    virtual bool start() = 0;
    // Ends a running session: its completion reports canceledLogin. No effect once it has ended.
    virtual void cancel() = 0;
};

// Makes sessions; the app holds one provider for the process.
class WebAuthSessionProvider {
public:
    virtual ~WebAuthSessionProvider() = default;
    virtual std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request,
                                                        WebAuthSession::Completion completion) = 0;
};

}  // namespace orvan
