/*
 * Runs a web sign-in through the opener it is given and turns the link handed to deliver() into
 * the session's completion. The provider and its sessions share one Shared block, which points
 * only weakly at the running session, so the caller's pointer is what keeps a session alive.
 * start() takes the running slot; a link, a cancel, the time limit and a refused page all end in
 * finish(), which lets the first one through. Callbacks that may come late hold weak pointers, so
 * they neither prolong a session nor touch one that is gone.
 */
#include "os/webauth/SystemBrowserWebAuthSession.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/Text.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Whether the link's first "state" query item is `state`.
bool carriesState(std::string_view link, const std::string& state) {
    const auto url = URL::parse(link);
    if (!url) return false;
    for (const QueryItem& item : url->queryItems()) {
        // The first item of that name decides and its value must match whole: for "st-1", both
        // "state=st-10" and "state=st-2&state=st-1" give false.
        if (item.name == "state") return item.value == state;
    }
    return false;
}

class BrowserSession;

}  // namespace

struct SystemBrowserWebAuthProvider::Shared {
    Shared(SystemBrowserWebAuthProvider::Opener o, RunLoop& l, SystemBrowserWebAuthProvider::PageCheck c)
        : opener(std::move(o)), loop(l), check(std::move(c)) {}

    SystemBrowserWebAuthProvider::Opener opener;
    // Held by reference: the loop must outlive the provider and its sessions, since a session's
    // destructor may still cancel a timer on it.
    RunLoop& loop;
    SystemBrowserWebAuthProvider::PageCheck check;
    // Weak, so a running session dropped by its owner stops counting as running without any call.
    // Set by start(), cleared by finish().
    std::weak_ptr<BrowserSession> running;
    std::optional<URL> unopened;  // the running session's page, which the desktop could not open
    Observable changes;
};

namespace {

class BrowserSession final : public WebAuthSession, public std::enable_shared_from_this<BrowserSession> {
public:
    BrowserSession(std::shared_ptr<SystemBrowserWebAuthProvider::Shared> shared, WebAuthRequest request,
                   Completion completion)
        : shared_(std::move(shared)), request_(std::move(request)), completion_(std::move(completion)) {}

    // Dropping a running session does not call its completion; only the timer is taken back.
    ~BrowserSession() override {
        if (timer_) shared_->loop.cancel(*timer_);
    }

    const WebAuthRequest& request() const { return request_; }

    bool start() override {
        if (phase_ != Phase::idle) return false;
        // weak_from_this() needs the session to be owned by a shared_ptr, which makeSession() sees
        // to.
        const auto notOpened = [weak = weak_from_this()] {
            if (auto session = weak.lock()) session->notOpened();
        };
        // The opener is asked before any shared state changes, so a refusal leaves the running
        // session as it was. This session is then ended and cannot be started again.
        if (!shared_->opener(request_.page, notOpened)) {
            phase_ = Phase::ended;
            log::app().error("web sign-in: the browser could not be opened");
            return false;
        }
        // This session takes over: the one running, if any, ends as cancelled.
        if (auto earlier = shared_->running.lock()) earlier->cancel();
        phase_ = Phase::running;
        shared_->running = weak_from_this();
        timer_ = shared_->loop.postAfter(SystemBrowserWebAuthProvider::kTimeLimit, [weak = weak_from_this()] {
            if (auto session = weak.lock()) {
                // The timer has fired, so its id is dropped first and finish() finds nothing to
                // cancel.
                session->timer_.reset();
                log::app().notice("web sign-in: no answer from the browser in time");
                session->finish(std::nullopt,
                                WebAuthError(WebAuthError::Code::failed, "the sign-in page did not answer in time"));
            }
        });
        log::app().notice("web sign-in: the page went to the browser");
        return true;
    }

    void cancel() override { finish(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin)); }

    // The desktop could not open the page: unless the page itself refused, the session waits on for the person to
    // open it by hand.
    void notOpened() {
        // A report that comes after the session ended, or after another took the slot, is ignored.
        if (phase_ != Phase::running || shared_->running.lock().get() != this) return;
        if (!shared_->check) {
            showToOpenByHand();
            return;
        }
        spawn(shared_->loop, checkPage(weak_from_this(), shared_->check, request_.page));
    }

    // Static, with its arguments by value, because the session may be destroyed while the check is
    // awaited. The weak pointer is locked only afterwards.
    static Task<void> checkPage(std::weak_ptr<BrowserSession> weak, SystemBrowserWebAuthProvider::PageCheck check,
                                URL page) {
        const std::optional<std::string> refused = co_await check(std::move(page));
        const std::shared_ptr<BrowserSession> session = weak.lock();
        // A link, a cancel or the time limit may have ended the session during the await, so its
        // state is tested again before the answer is used.
        if (!session || session->phase_ != Phase::running || session->shared_->running.lock() != session) co_return;
        if (!refused) {
            session->showToOpenByHand();
            co_return;
        }
        log::app().error("web sign-in: the sign-in page was refused: %{public}s", *refused);
        session->finish(std::nullopt, WebAuthError(WebAuthError::Code::pageRefused, *refused));
    }

    // Leaves the phase and the timer alone: the time limit still counts from start(). The page is
    // stored before the notice so that observers read the new value.
    void showToOpenByHand() {
        log::app().notice("web sign-in: the browser did not open; the page is shown to open by hand");
        shared_->unopened = request_.page;
        shared_->changes.notify();
    }

    void finish(std::optional<std::string> callbackURL, std::optional<WebAuthError> error) {
        // The phase is set to ended before anything outside is called, so a second ending, even
        // one made from an observer or the completion, returns here.
        if (phase_ != Phase::running) return;
        phase_ = Phase::ended;
        if (timer_) shared_->loop.cancel(*std::exchange(timer_, std::nullopt));
        if (shared_->running.lock().get() == this) {
            shared_->running.reset();
            // Observers are told only when a page was named, so an ordinary ending causes no
            // notice.
            if (shared_->unopened) {
                shared_->unopened.reset();
                shared_->changes.notify();
            }
        }
        // The completion may start the next session or drop this one: nothing of this object is used after.
        Completion completion = std::move(completion_);
        // A moved-from std::function has an unspecified value, so the member is emptied
        // explicitly.
        completion_ = nullptr;
        if (completion) completion(std::move(callbackURL), std::move(error));
    }

private:
    // Goes from idle to running to ended, or straight from idle to ended, and never back: a
    // session serves one sign-in.
    enum class Phase { idle, running, ended };

    std::shared_ptr<SystemBrowserWebAuthProvider::Shared> shared_;
    const WebAuthRequest request_;
    Completion completion_;
    Phase phase_ = Phase::idle;
    std::optional<TimerId> timer_;
};

}  // namespace

SystemBrowserWebAuthProvider::SystemBrowserWebAuthProvider(Opener opener, RunLoop& loop, PageCheck check)
    : shared_(std::make_shared<Shared>(std::move(opener), loop, std::move(check))) {}

SystemBrowserWebAuthProvider::~SystemBrowserWebAuthProvider() = default;

std::shared_ptr<WebAuthSession> SystemBrowserWebAuthProvider::makeSession(WebAuthRequest request,
                                                                          WebAuthSession::Completion completion) {
    return std::make_shared<BrowserSession>(shared_, std::move(request), std::move(completion));
}

bool SystemBrowserWebAuthProvider::deliver(std::string_view link) {
    // The locked pointer keeps the session alive through finish(), even if the completion drops
    // the caller's own pointer.
    const std::shared_ptr<BrowserSession> session = shared_->running.lock();
    if (!session) {
        log::app().notice("web sign-in: a sign-in link arrived with no sign-in waiting");
        return false;
    }
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos ||
        !text::equalsIgnoringASCIICase(link.substr(0, colon), session->request().callbackScheme)) {
        log::app().notice("web sign-in: ignored a link of another scheme");
        return false;
    }
    // A page can open any link of the scheme: one that is not this sign-in's answer must not end it.
    if (const auto& state = session->request().callbackState; state && !carriesState(link, *state)) {
        log::app().notice("web sign-in: ignored a sign-in link of another sign-in; still waiting");
        return false;
    }
    log::app().notice("web sign-in: the browser called back");
    // The link is passed on whole and unparsed; reading a code or an error out of it is left to
    // the completion.
    session->finish(std::string(link), std::nullopt);
    return true;
}

bool SystemBrowserWebAuthProvider::isRunning() const { return !shared_->running.expired(); }

std::optional<URL> SystemBrowserWebAuthProvider::unopenedPage() const { return shared_->unopened; }

const Observable& SystemBrowserWebAuthProvider::changes() const { return shared_->changes; }

}  // namespace orvan
