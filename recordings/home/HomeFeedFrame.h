#pragma once

// The shape the home feed stores share: what a store publishes besides its own values (whether a load is
// running, the text of the last failure), the access grant and token it was activated with, and the fence
// that keeps a reply from landing in a store that meanwhile was cleared or handed another account.
//
// Main thread only. A store keeps one frame and drives it through a load:
//
//   if (!frame_.canStart()) co_return;                 // not activated, or a load runs
//   if (!frame_.inWindow(now)) { clear(); co_return; } // the access window, before the request
//   const HomeFeedFrame::Ticket ticket = frame_.start();
//   ... co_await the request ...
//   if (!frame_.current(ticket)) co_return;            // cleared meanwhile: dropped
//   if (!frame_.inWindowNow()) { clear(); co_return; } // and after it, at the clock's time

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Attempt.h"
#include "base/async/Clock.h"
#include "recordings/store/Identity.h"

namespace orvan {

class HomeFeedFrame {
public:
    explicit HomeFeedFrame(Clock& clock) : clock_(&clock) {}

    // What a failed request means to the store.
    enum class Failure {
        unauthorized,  // ServiceError::unauthorized: the store clears itself and tells the client
        cancelled,     // the task-cancellation error
        other,
    };
    static Failure classify(const std::exception_ptr& error);

    // The remembered state of a started load.
    struct Ticket {
        AccessGrant grant;
        std::uint64_t generation = 0;
    };

    // Published: whether a load runs, and the text of the last failure.
    const ObservableValue<bool>& loading() const { return loading_; }
    const ObservableValue<std::optional<std::string>>& error() const { return error_; }
    // Called after the store cleared itself because the service refused the access; clearing keeps it.
    std::function<void()> onAccessRevoked;

    // True when the grant names the same user and workspace (exactly, case and all) and the token is the same:
    // the new grant then only replaces the old one, else the store clears itself first.
    bool keepsAccess(const AccessGrant& grant, const std::string& token) const;
    void store(AccessGrant grant, std::string token);

    // Raises the generation and forgets grant and token; error absent, loading false.
    void reset();

    bool canStart() const { return grant_ && token_ && !loading_.get(); }
    bool activated() const { return grant_ && token_; }
    bool inWindow(TimePoint at) const { return grant_ && grant_->permits(at); }
    bool inWindowNow() const { return inWindow(now()); }
    // Sets loading and remembers grant and generation.
    Ticket start();
    bool current(const Ticket& ticket) const { return ticket.generation == generation_; }
    // Raises the generation without clearing (a member's change of what is shown).
    void fence() { ++generation_; }

    const std::optional<AccessGrant>& grant() const { return grant_; }
    const std::string& token() const { return *token_; }
    std::uint64_t generation() const { return generation_; }
    TimePoint now() const { return clock_->wallNow(); }
    Clock& clock() const { return *clock_; }

    // After a refusal: loading false and the text, the published values untouched.
    void fail(std::string text);
    // After an accepted reply: error absent, loading false.
    void succeed();
    // A load that ends without a verdict (cancelled, or set aside for a change of what is shown), or whose
    // reply was taken in parts (clearError() at the first): loading false, the error as it is.
    void endLoad() { loading_.set(false); }
    // The last failure forgotten, loading as it is (a reply arrived and the rest of the load still runs).
    void clearError() { error_.set(std::nullopt); }

private:
    Clock* clock_;
    ObservableValue<bool> loading_{false};
    ObservableValue<std::optional<std::string>> error_;
    std::optional<AccessGrant> grant_;
    std::optional<std::string> token_;
    std::uint64_t generation_ = 0;
};

// The service's workspace id against the grant's, without regard to letter case.
bool sameWorkspace(const std::string& reply, const std::string& granted);

}  // namespace orvan
