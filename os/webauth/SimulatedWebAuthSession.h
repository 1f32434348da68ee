#pragma once

// A deterministic stand-in for the system's web authentication session. Tests drive each session by hand:
// the page calls back, the user cancels, the session fails or ends with nothing. The completion runs on
// the thread that drives it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/webauth/WebAuthSession.h"

namespace orvan {

class SimulatedWebAuthSession final : public WebAuthSession {
public:
    SimulatedWebAuthSession(WebAuthRequest request, Completion completion, bool startSucceeds);

    const WebAuthRequest& request() const noexcept { return request_; }
    bool isStarted() const;
    // Started and not yet ended.
    bool isRunning() const;
    bool hasEnded() const;

    bool start() override;
    void cancel() override;

    // Ends a running session; each returns false (and does nothing) when the session is not running.
    bool callBack(std::string callbackURL);  // the page redirected to the callback scheme
    bool cancelByUser();                     // the user closed the sheet: canceledLogin
    bool fail(WebAuthError error);
    bool endWithNothing();  // neither URL nor error

private:
    bool finish(std::optional<std::string> callbackURL, std::optional<WebAuthError> error);

    const WebAuthRequest request_;
    const bool startSucceeds_;
    mutable std::mutex mutex_;
    Completion completion_;
    bool started_ = false;
    bool ended_ = false;
};

class SimulatedWebAuthSessionProvider final : public WebAuthSessionProvider {
public:
    // Whether the sessions made from now on start (default true).
    void setStartSucceeds(bool succeeds);

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion completion) override;

    // Every session made, oldest first.
    std::vector<std::shared_ptr<SimulatedWebAuthSession>> sessions() const;
    // The newest session, or nullptr.
    std::shared_ptr<SimulatedWebAuthSession> lastSession() const;

private:
    mutable std::mutex mutex_;
    bool startSucceeds_ = true;
    std::vector<std::shared_ptr<SimulatedWebAuthSession>> sessions_;
};

}  // namespace orvan
