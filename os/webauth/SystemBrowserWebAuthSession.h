#pragma once

// Web sign-in in the person's own browser. A session opens the sign-in page there; the page ends by
// redirecting to the app's callback scheme, which the desktop hands to the running app as a link; the app's
// link entry passes such links to deliver(), which ends the running session with it.
//
//   SystemBrowserWebAuthProvider provider(openInBrowser, RunLoop::main());
//   auto session = provider.makeSession({page, "orvan", true}, completion);
//   session->start();                        // opens the page; the completion waits for the callback
//   provider.deliver("orvan://auth/callback?...");   // from the link entry: the completion gets the link
//
// The desktop may report later that it could not open the page (no browser set up): the session goes on
// waiting, since the person can open the page by hand, and unopenedPage() names it until the session ends. Where
// a page check is given, it is asked first whether the page itself refused (a browser that was shown an error
// page may end as one that did not open): a refused page ends the session as failed, with the check's reason.
//
// One session runs at a time: a session that starts (its page opened) cancels the one running. A session that has not
// called back after kTimeLimit ends with WebAuthError::failed. The browser is the person's own, so the request's
// ephemeral wish cannot be honoured: its cookies are the browser's.
//
// Main loop only: every call, the time limit and the completions run on the loop given.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "os/webauth/WebAuthSession.h"

namespace orvan {

class RunLoop;

class SystemBrowserWebAuthProvider final : public WebAuthSessionProvider {
public:
    // Opens the page in the person's browser; false when it could not be opened. `notOpened` may run later,
    // on the loop, when the desktop reports that it could not open the page after all.
    using Opener = std::function<bool(const URL& page, std::function<void()> notOpened)>;

    // Why the page refuses to be opened (for the log), or none when it does not or cannot be told. On the loop.
    using PageCheck = std::function<Task<std::optional<std::string>>(URL page)>;

    static constexpr std::chrono::minutes kTimeLimit{10};

    SystemBrowserWebAuthProvider(Opener opener, RunLoop& loop, PageCheck check = {});
    ~SystemBrowserWebAuthProvider() override;

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion completion) override;

    // A link of the callback scheme that came back to the app: ends the running session with it. False (and
    // nothing happens) when no session runs, the link is not of its callback scheme, or the session expects
    // a callback state and the link's "state" query item is not that (the session waits on).
    bool deliver(std::string_view link);

    // Whether a session runs.
    bool isRunning() const;
    // The running session's page when the desktop reported that it could not open it; none otherwise.
    std::optional<URL> unopenedPage() const;
    // Told when unopenedPage() changes.
    const Observable& changes() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace orvan
