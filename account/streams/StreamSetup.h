#pragma once

// What the account's two event streams share: how their followers are made, where their cursors are kept,
// and the small readings both make of the account and of their frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "core/service/EventStreamFollower.h"

namespace orvan {

class Logger;
class StreamAccount;
class UserDefaults;
struct CachedSession;

// How a stream is followed. In the app: the shared stream transport, the system clock, the account's reconnect
// jitter, the standard user defaults and the main run loop; tests give a scripted transport, a ManualClock and
// their own loop.
struct StreamSetup {
    std::shared_ptr<StreamTransport> transport;
    std::reference_wrapper<Clock> clock;
    // A factor drawn anew for each reconnect delay.
    EventStreamFollower::Jitter jitter;
    std::reference_wrapper<UserDefaults> defaults;
    // Where the stream's task, its follower and the work its events start run (the main thread's loop).
    std::reference_wrapper<Executor> executor;

    // The app's: the shared stream transport, the system clock, reconnectJitter(), the standard user defaults
    // and the main run loop.
    static StreamSetup standard();

    // A follower without a time budget (it reconnects without end) over the transport, on the clock.
    EventStreamFollower follower() const;

    // The cursor saved under `key`: none when absent or not a whole number that fits 64 bits.
    std::optional<std::int64_t> savedCursor(std::string_view key) const;
    void saveCursor(std::string_view key, std::int64_t cursor) const;
};

// The account a stream was started for, checked again before each connection: when the account's session is
// gone or belongs to someone else, the stream must not connect (it fails with a cancellation error, which
// ends following).
struct StreamOwner {
    std::string issuer;
    std::string subject;

    static StreamOwner of(const CachedSession& session);
    void check(const StreamAccount& account) const;
};

// A JSON number that is exactly a 64-bit signed integer (3.0 counts, 3.5 and 2^63 do not).
std::optional<std::int64_t> exactInteger(const nlohmann::json& value);

// Awaits `following` (a follower's followInto) to its end. When the service refused the stream with
// "session_revoked", `account` verifies its session (unless the reading task was cancelled); other ends,
// a failure of the consumer's included, are logged under `name`. Fails only with the cancellation of the
// reading task.
Task<void> followToEnd(Task<void> following, std::shared_ptr<StreamAccount> account, std::string name);

// The streams' log.
const Logger& streamLog();

// Awaits `work`, logging a failure instead of passing it on; cancellation still ends the caller.
Task<void> loggingFailure(Task<void> work, std::string what);

}  // namespace orvan
