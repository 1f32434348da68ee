/*
 * Plays a web authentication session whose outcome is chosen by calls instead of by a page. A
 * session moves one way, from made to started to ended, and each ending goes through finish, which
 * lets one caller win and runs the completion on that caller's thread. The provider makes sessions
 * and keeps shared ownership of them so that they can be driven later; its mutex is separate from
 * each session's.
 */
#include "os/webauth/SimulatedWebAuthSession.h"

#include <utility>

namespace orvan {

SimulatedWebAuthSession::SimulatedWebAuthSession(WebAuthRequest request, Completion completion, bool startSucceeds)
    : request_(std::move(request)), startSucceeds_(startSucceeds), completion_(std::move(completion)) {}

bool SimulatedWebAuthSession::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool SimulatedWebAuthSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return started_ && !ended_;
}

bool SimulatedWebAuthSession::hasEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool SimulatedWebAuthSession::start() {
    std::lock_guard lock(mutex_);
    // A refused start leaves started_ false, so no later ending is accepted and the completion
    // never runs.
    if (started_ || ended_ || !startSucceeds_) return false;
    started_ = true;
    return true;
}

// Ignores the result of finish: cancelling before the start or after the end does nothing, and a
// session not yet started can still start.
void SimulatedWebAuthSession::cancel() { finish(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin)); }

bool SimulatedWebAuthSession::callBack(std::string callbackURL) { return finish(std::move(callbackURL), std::nullopt); }

bool SimulatedWebAuthSession::cancelByUser() {
    return finish(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin));
}

bool SimulatedWebAuthSession::fail(WebAuthError error) { return finish(std::nullopt, std::move(error)); }

bool SimulatedWebAuthSession::endWithNothing() { return finish(std::nullopt, std::nullopt); }

bool SimulatedWebAuthSession::finish(std::optional<std::string> callbackURL, std::optional<WebAuthError> error) {
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        // Checked and set under one lock, so of two threads ending the session at once exactly one
        // goes on.
        if (!started_ || ended_) return false;
        ended_ = true;
        completion = std::move(completion_);
        // A moved-from std::function has an unspecified state; clearing it makes sure the session
        // no longer holds what the completion captured.
        completion_ = nullptr;
    }
    // Outside the lock: the completion may look at the session.
    if (completion) completion(std::move(callbackURL), std::move(error));
    return true;
}

void SimulatedWebAuthSessionProvider::setStartSucceeds(bool succeeds) {
    std::lock_guard lock(mutex_);
    startSucceeds_ = succeeds;
}

std::shared_ptr<WebAuthSession> SimulatedWebAuthSessionProvider::makeSession(WebAuthRequest request,
                                                                             WebAuthSession::Completion completion) {
    std::lock_guard lock(mutex_);
    // Each session copies the setting at this moment; changing it later does not affect sessions
    // already made.
    auto session = std::make_shared<SimulatedWebAuthSession>(std::move(request), std::move(completion), startSucceeds_);
    sessions_.push_back(session);
    return session;
}

std::vector<std::shared_ptr<SimulatedWebAuthSession>> SimulatedWebAuthSessionProvider::sessions() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can walk it without the lock; sessions made later do not appear
    // in it.
    return sessions_;
}

std::shared_ptr<SimulatedWebAuthSession> SimulatedWebAuthSessionProvider::lastSession() const {
    std::lock_guard lock(mutex_);
    return sessions_.empty() ? nullptr : sessions_.back();
}

}  // namespace orvan
