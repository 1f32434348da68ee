#pragma once

// SystemBrowserWebAuth: browser sessions for sign-in on the desktop. The authorization page opens in the
// user's default browser; the session ends when the page's redirect to the app's scheme comes back as an
// app link, which the app's link entry hands to deliver(). One session runs at a time: a new one ends the
// previous one as cancelled. The user's browser keeps its own cookies: there is no private session here.

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "os/webauth/WebAuthSession.h"

namespace orvan {

class SystemBrowserWebAuth final : public WebAuthSessionProvider {
public:
    // Opens a page in the user's browser; false when nothing could open it.
    using Opener = std::function<bool(const URL&)>;

    // By default pages open through the desktop's URL handler.
    explicit SystemBrowserWebAuth(Opener open = {});

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion completion) override;

    // An app link arrived. When a session runs and the link has its callback scheme (any letter case), the
    // session ends with the link and true is returned; otherwise nothing happens. Any thread.
    bool deliver(std::string_view link);

private:
    class Session;
    Opener open_;
    std::mutex mutex_;
    std::weak_ptr<Session> running_;
};

}  // namespace orvan
