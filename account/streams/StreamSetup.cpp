/*
 * Builds followers from the setup's transport and clock, keeps cursors in user defaults, and turns
 * the end of a followed stream into a log line or a session check. StreamOwner::of notes issuer
 * and subject, and check later compares them with the session the account then holds. followToEnd
 * and loggingFailure wrap running work so that its failures end in the log.
 */
#include "account/streams/StreamSetup.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "account/session/CachedSession.h"
#include "account/session/EventStreamValues.h"
#include "account/streams/StreamAccount.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "core/service/InjectedTime.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

StreamSetup StreamSetup::standard() {
    return StreamSetup{sharedStreamTransport(), systemClock(), reconnectJitter, UserDefaults::standard(),
                       RunLoop::main()};
}

EventStreamFollower StreamSetup::follower() const {
    return EventStreamFollower(transport, std::nullopt, monotonicNowOn(clock.get()), pauseOn(clock.get()), jitter);
}

std::optional<std::int64_t> StreamSetup::savedCursor(std::string_view key) const { return defaults.get().integer(key); }

void StreamSetup::saveCursor(std::string_view key, std::int64_t cursor) const { defaults.get().set(key, cursor); }

StreamOwner StreamOwner::of(const CachedSession& session) { return {session.issuer, session.subject}; }

void StreamOwner::check(const StreamAccount& account) const {
    const std::optional<CachedSession> session = account.session();
    // A session whose deviceID alone has changed still passes, because issuer and subject are all
    // that is compared.
    if (!session || session->issuer != issuer || session->subject != subject) throw CancellationError();
}

std::optional<std::int64_t> exactInteger(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // A parsed non-negative integer is held as unsigned, so 2^63 would turn negative in
        // get<std::int64_t>() without this test.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is the first double past the range; every double below it and at or above -2^63 converts.
        constexpr double limit = 9223372036854775808.0;
        // The range is tested before the cast, since casting a double outside it is undefined. 3.0
        // gives 3; 3.5 differs from its truncation 3 and gives none.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -limit && number < limit) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

const Logger& streamLog() {
    static const Logger logger = log::category("streams");
    return logger;
}

Task<void> followToEnd(Task<void> following, std::shared_ptr<StreamAccount> account, std::string name) {
    // Carries the finding out of the handler, because co_await is not allowed inside a catch
    // block.
    bool revoked = false;
    try {  // a catch of its own: a stream's end is told apart by its type and code
        co_await std::move(following);
    } catch (const StreamError& error) {
        revoked = error.kind == StreamError::Case::refused && error.code == "session_revoked";
        streamLog().notice("%{public}s ended: %{public}s", name, error.what());
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        streamLog().error("%{public}s failed: %{public}s", name, error.what());
    }
    if (revoked && !co_await isCancelled()) co_await account->verifySession(PlatformTokenBroker::EndReason::revoked);
}

Task<void> loggingFailure(Task<void> work, std::string what) {
    const Attempt<void> done = co_await attemptUnlessCancelled(std::move(work));
    if (!done.succeeded()) streamLog().error("%{public}s failed: %{public}s", what, failureText(done.failure));
}

}  // namespace orvan
