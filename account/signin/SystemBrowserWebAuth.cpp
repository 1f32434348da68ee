/*
 * Runs web sign-in through the desktop's default browser. makeSession() only builds a session;
 * start() registers it as the running one and opens its page, and deliver() later matches an
 * incoming link to it and finishes it. The provider's mutex guards the running session and each
 * session's completion, and is never held while a completion or the opener is called.
 */
#include "account/signin/SystemBrowserWebAuth.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace orvan {

namespace {

bool openInDesktopBrowser(const URL& page) {
    // Strict parsing keeps Qt from repairing a malformed address into a different one.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(page.str()), QUrl::StrictMode));
}

bool hasScheme(std::string_view link, std::string_view scheme) {
    // The 3 is the length of "://": for the scheme "orvan" a link needs at least 8 characters,
    // which also keeps the indexing below in range.
    if (scheme.empty() || link.size() < scheme.size() + 3) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(link[i]) != lower(scheme[i])) return false;
    }
    return link.substr(scheme.size(), 3) == "://";
}

}  // namespace

// A session ends at most once: whoever takes the completion out first reports the ending, and
// later calls find it empty. The owner is a plain pointer, so the provider must outlive its
// sessions.
class SystemBrowserWebAuth::Session final : public WebAuthSession, public std::enable_shared_from_this<Session> {
public:
    Session(SystemBrowserWebAuth* owner, WebAuthRequest request, Completion completion)
        : owner_(owner), request_(std::move(request)), completion_(std::move(completion)) {}

    const WebAuthRequest& request() const { return request_; }

    bool start() override {
        std::shared_ptr<Session> previous;
        {
            std::lock_guard lock(owner_->mutex_);
            previous = owner_->running_.lock();
            owner_->running_ = weak_from_this();
        }
        // Done after the lock is released, because cancel() takes the same non-recursive mutex.
        // The previous session finds this one registered and leaves it in place.
        if (previous && previous.get() != this) previous->cancel();
        if (owner_->open_(request_.page)) return true;
        std::lock_guard lock(owner_->mutex_);
        if (owner_->running_.lock().get() == this) owner_->running_.reset();
        completion_ = nullptr;  // a session that did not start never completes
        return false;
    }

    void cancel() override { finish(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin)); }

    void finish(std::optional<std::string> url, std::optional<WebAuthError> error) {
        Completion completion;
        {
            std::lock_guard lock(owner_->mutex_);
            completion = std::move(completion_);
            completion_ = nullptr;
            if (owner_->running_.lock().get() == this) owner_->running_.reset();
        }
        // Called outside the lock, so the completion may start another session or deliver a link
        // without deadlock.
        if (completion) completion(std::move(url), std::move(error));
    }

private:
    SystemBrowserWebAuth* owner_;
    WebAuthRequest request_;
    Completion completion_;
};

SystemBrowserWebAuth::SystemBrowserWebAuth(Opener open) : open_(open ? std::move(open) : Opener(openInDesktopBrowser)) {}

std::shared_ptr<WebAuthSession> SystemBrowserWebAuth::makeSession(WebAuthRequest request,
                                                                 WebAuthSession::Completion completion) {
    return std::make_shared<Session>(this, std::move(request), std::move(completion));
}

bool SystemBrowserWebAuth::deliver(std::string_view link) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(mutex_);
        session = running_.lock();
    }
    // The shared pointer taken under the lock keeps the session alive from here on, even if its
    // holder lets go of it meanwhile.
    if (!session || !hasScheme(link, session->request().callbackScheme)) return false;
    session->finish(std::string(link), std::nullopt);
    return true;
}

}  // namespace orvan
