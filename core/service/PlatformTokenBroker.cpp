/*
 * Keeps one platform token in a state object shared by the broker and its running coroutines, and
 * touched on a strand. token() returns the held token, joins the fetch in flight or starts
 * runFetch(), which runs refresh() and publishes its result through the Fetch that callers wait
 * on. refresh() talks to the backend, repeats while the answer is a pending identity refresh, and
 * otherwise stores a token, falls back to the held one or ends the session. The generation number
 * taken when a fetch starts lets it notice a reset that happened while it was suspended.
 */
#include "core/service/PlatformTokenBroker.h"

#include <algorithm>
#include <exception>

#include "base/async/Attempt.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/TaskScope.h"
#include "core/service/BackendSession.h"

namespace orvan {

namespace {

// Limits the waits within one fetch. Eight waits allow nine requests, since the first is sent
// without waiting.
constexpr int kMaxPendingWaits = 8;

// For sessionEnded the reason is dereferenced, so it must be set. The sessionEnded() factory takes
// it as a plain value and so guarantees that.
std::string describeFailure(PlatformTokenBroker::Failure::Kind kind,
                            std::optional<PlatformTokenBroker::EndReason> reason, const std::string& code) {
    switch (kind) {
        case PlatformTokenBroker::Failure::Kind::sessionEnded:
            return "platform session ended: " + std::string(toString(*reason));
        case PlatformTokenBroker::Failure::Kind::unavailable: return "platform token unavailable: " + code;
        case PlatformTokenBroker::Failure::Kind::signedOut: return "platform token: signed out";
    }
    return "platform token failure";
}

}  // namespace

// One fetch: its task, and its outcome for every caller that waits for it.
struct PlatformTokenBroker::Fetch {
    // Fired after token or error has been filled in; waiters read those two only afterwards.
    OnceSignal done;
    std::optional<PlatformToken> token;
    std::exception_ptr error;
    // Kept so that reset() can cancel the task.
    TaskHandle<void> handle;
};

struct PlatformTokenBroker::State {
    State(OrvanBackend backend, std::shared_ptr<DeviceCredentialProvider> credential, Now now, Pause pause,
          Executor& executor)
        : strand(executor),
          backend(std::move(backend)),
          credential(std::move(credential)),
          now(std::move(now)),
          pause(std::move(pause)) {}

    // Declared before the task scope, which is built on it and, by reverse order of destruction,
    // goes first.
    Strand strand;
    OrvanBackend backend;
    std::shared_ptr<DeviceCredentialProvider> credential;
    Now now;
    Pause pause;
    // May be past its expiry: no timer clears it, so its remaining time is checked wherever it is
    // served.
    std::optional<PlatformToken> held;
    std::shared_ptr<Fetch> inFlight;
    std::uint64_t generation = 0;
    bool sleeping = false;
    TokenHandler tokenHandler;
    EndHandler endHandler;
    // The fetches: ended with the broker (a caller still waiting gets CancellationError).
    TaskScope tasks{strand};

    // Zero seconds left counts as expired.
    bool holdsUnexpired() const { return held && held->remaining(now()) > 0; }
};

std::optional<PlatformTokenBroker::EndReason> PlatformTokenBroker::endReasonFromRawValue(
    std::string_view text) noexcept {
    // Searches through toString(), so the spellings live in one place. A new enumerator must be
    // added to this list as well, or its text will not be recognised.
    for (EndReason reason : {EndReason::deviceRemoved, EndReason::signedOut, EndReason::endedAtPlatform,
                             EndReason::idle, EndReason::replaced, EndReason::revoked}) {
        if (toString(reason) == text) return reason;
    }
    return std::nullopt;
}

std::string_view toString(PlatformTokenBroker::EndReason reason) noexcept {
    switch (reason) {
        case PlatformTokenBroker::EndReason::deviceRemoved: return "device_removed";
        case PlatformTokenBroker::EndReason::signedOut: return "signed_out";
        case PlatformTokenBroker::EndReason::endedAtPlatform: return "ended_at_tallwick";
        case PlatformTokenBroker::EndReason::idle: return "idle";
        case PlatformTokenBroker::EndReason::replaced: return "replaced";
        case PlatformTokenBroker::EndReason::revoked: return "revoked";
    }
    // Reached only by a value outside the enumerators.
    return "revoked";
}

// The base is initialised before the members, so describeFailure() reads the code before it is
// moved into code_.
PlatformTokenBroker::Failure::Failure(Kind kind, std::optional<EndReason> reason, std::string code)
    : Error(describeFailure(kind, reason, code)), kind_(kind), reason_(reason), code_(std::move(code)) {}

PlatformTokenBroker::Failure PlatformTokenBroker::Failure::sessionEnded(EndReason reason) {
    return Failure(Kind::sessionEnded, reason, {});
}

PlatformTokenBroker::Failure PlatformTokenBroker::Failure::unavailable(std::string code) {
    return Failure(Kind::unavailable, std::nullopt, std::move(code));
}

PlatformTokenBroker::Failure PlatformTokenBroker::Failure::signedOut() {
    return Failure(Kind::signedOut, std::nullopt, {});
}

PlatformTokenBroker::PlatformTokenBroker(OrvanBackend backend, std::shared_ptr<DeviceCredentialProvider> credential,
                                         Now now, Pause pause, Executor& executor)
    : state_(std::make_shared<State>(std::move(backend), std::move(credential), std::move(now), std::move(pause),
                                     executor)) {}

// A fetch holds the state: it is ended here, with the broker.
PlatformTokenBroker::~PlatformTokenBroker() { state_->tasks.close(); }

Task<void> PlatformTokenBroker::onToken(TokenHandler handler) {
    // The coroutine holds its own reference, so the state lasts across suspensions even if the
    // broker goes meanwhile. The other operations do the same.
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    s->tokenHandler = std::move(handler);
}

Task<void> PlatformTokenBroker::onSessionEnded(EndHandler handler) {
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    s->endHandler = std::move(handler);
}

Task<std::string> PlatformTokenBroker::accessToken(double minimumValidity) {
    PlatformToken held = co_await token(minimumValidity);
    co_return std::move(held.accessToken);
}

Task<PlatformToken> PlatformTokenBroker::token(double minimumValidity) {
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    // Looked at before the held token: while a fetch runs, even a caller whom the held token would
    // satisfy waits for the outcome.
    std::shared_ptr<Fetch> fetch = s->inFlight;
    if (!fetch) {
        // Strictly more than the minimum is needed: with exactly 100 seconds left, a request for
        // 100 starts a fetch.
        if (s->held && s->held->remaining(s->now()) > minimumValidity) co_return *s->held;
        fetch = std::make_shared<Fetch>();
        s->inFlight = fetch;  // set before this caller first suspends: later callers join it
        fetch->handle = s->tasks.spawn(runFetch(s, fetch, minimumValidity, s->generation));
    }
    // Not cancellable: the caller receives the fetch's outcome whatever happens to it meanwhile.
    co_await waitIgnoringCancellation(fetch->done);
    if (fetch->error) std::rethrow_exception(fetch->error);
    // Copied, not moved, because other callers may be reading the same Fetch.
    co_return *fetch->token;
}

Task<void> PlatformTokenBroker::runFetch(std::shared_ptr<State> s, std::shared_ptr<Fetch> fetch, double minimumValidity,
                                         std::uint64_t generation) {
    co_await s->strand.enter();
    // Turns an exception into a stored outcome, so the signal below is fired after a failure too
    // and no caller is left waiting.
    Attempt<PlatformToken> fetched = co_await attempt(refresh(s, minimumValidity, generation));
    fetch->token = std::move(fetched.value);
    fetch->error = fetched.failure;
    // A reset in between has already cleared it, and a newer fetch may stand there.
    if (s->inFlight == fetch) s->inFlight.reset();
    // Fired last, when the outcome is stored and the slot is free, so a woken caller that asks
    // again does not join this finished fetch.
    fetch->done.fire();
}

Task<PlatformToken> PlatformTokenBroker::refresh(std::shared_ptr<State> s, double minimumValidity,
                                                 std::uint64_t generation) {
    co_await s->strand.enter();
    // Read once per fetch; repeated requests in the loop reuse it.
    std::optional<std::string> deviceToken = co_await s->credential->deviceToken();
    if (!deviceToken) throw Failure::signedOut();

    int waits = 0;
    for (;;) {
        // token() does not look at sleeping, so a held token that is too short for the caller
        // still leads here, and is returned without a request. Tested on each pass because
        // sleeping may change during a pause.
        if (s->sleeping && s->holdsUnexpired()) co_return *s->held;

        std::optional<PlatformToken> fresh;
        // Carried out of the handler because co_await is not allowed inside a catch block.
        // Exceptions of other types leave the loop and become the fetch's error.
        std::optional<OrvanAPIError> failure;
        try {
            fresh = co_await s->backend.platformToken(*deviceToken, minimumValidity);
        } catch (const OrvanAPIError& error) {
            failure = error;
        }
        // Must come before the answer is used: a reset during the request means that it belongs to
        // an ended session and may neither be stored nor announced.
        if (s->generation != generation) throw CancellationError();

        if (fresh) {
            s->held = *fresh;
            // The callback is copied because onToken() may replace it during the await. It runs
            // while this fetch is still in flight, so a callback that awaited token() would join
            // this fetch and wait for itself.
            if (TokenHandler handler = s->tokenHandler) co_await handler(*fresh);
            co_return *fresh;
        }

        const std::string& code = failure->code();
        // After the eighth wait another pending answer skips this branch and is treated like any
        // other failure below.
        if (code == "identity_refresh_pending" && waits != kMaxPendingWaits) {
            // A missing delay counts as 1 second and short ones are raised to 0.5: 0.2 becomes
            // 0.5, 3 stays 3.
            const double wait = std::max(failure->retryAfter().value_or(1.0), 0.5);
            co_await s->pause(wait);
            ++waits;
            continue;
        }
        if (code == "session_revoked" || code == "not_authenticated") {
            // Stays revoked when the reason is absent or its text is not recognised.
            EndReason reason = EndReason::revoked;
            if (auto text = failure->detail("reason")) {
                if (auto known = endReasonFromRawValue(*text)) reason = *known;
            }
            // The token is dropped before the callbacks run, and its loss is announced before the
            // end of the session.
            s->held.reset();
            if (TokenHandler handler = s->tokenHandler) co_await handler(std::nullopt);
            if (EndHandler handler = s->endHandler) co_await handler(reason);
            throw Failure::sessionEnded(reason);
        }
        // The fallback may have less time left than the caller asked for; it only has to be
        // unexpired.
        if (s->holdsUnexpired()) co_return *s->held;
        throw Failure::unavailable(code);
    }
}

Task<void> PlatformTokenBroker::invalidate() {
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    s->held.reset();
}

Task<void> PlatformTokenBroker::setSleeping(bool sleeping) {
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    s->sleeping = sleeping;
}

Task<void> PlatformTokenBroker::reset() {
    std::shared_ptr<State> s = state_;
    co_await s->strand.enter();
    // Raised in addition to the cancellation, since a fetch may get its answer in spite of being
    // cancelled.
    ++s->generation;
    if (s->inFlight) {
        s->inFlight->handle.cancel();
        // Frees the slot at once, so the next caller starts a fetch of the new generation. Callers
        // already waiting hold the old Fetch themselves and still get its outcome.
        s->inFlight.reset();
    }
    s->held.reset();
    if (TokenHandler handler = s->tokenHandler) co_await handler(std::nullopt);
}

}  // namespace orvan
