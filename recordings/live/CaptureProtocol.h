#pragma once

// The failure policy of live delivery: every failed call of a live lane becomes one Reaction by a fixed table,
// with a second table after an account check, the retry backoff, and the lane's thresholds for "behind" and
// "offline". Pure functions of their arguments, safe from any thread. The team sign-in codes are shared with
// the service client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recordings/service/CaptureProtocol.h"
#include "recordings/store/Identity.h"

namespace orvan::CaptureProtocol {

// The kind of call that failed.
enum class Where { put, checkpoint, seal, other };
std::string_view toString(Where where);
// Exactly the four raw values, case-sensitive.
std::optional<Where> parseWhere(std::string_view text);

struct Reaction {
    enum class Kind {
        stop,       // reason: "access_revoked", "budget", "stopped_elsewhere" or "deleted_elsewhere"
        blocked,    // code, bug, retryAfter (seconds; 0: until woken)
        retry,      // after the backoff
        token,      // a bearer credential was refused
        identity,   // read the account for the current credentials, then identityReaction
        resync,     // re-read coverage and rebuild the checkpoint
        adopt,      // the service holds a conflicting or newer copy of the range
        halve,      // the checkpoint was too large
        sealAgain,  // the seal came too early
    };

    Kind kind = Kind::retry;
    std::string text;  // the stop's reason or the block's code
    bool bug = false;
    double retryAfter = 0;

    static Reaction stop(std::string reason) { return {Kind::stop, std::move(reason), false, 0}; }
    static Reaction blocked(std::string code, bool bug, double retryAfter) {
        return {Kind::blocked, std::move(code), bug, retryAfter};
    }
    static Reaction of(Kind kind) { return {kind, {}, false, 0}; }

    bool operator==(const Reaction&) const = default;
};

std::string_view toString(Reaction::Kind kind);

// A lane whose unsent samples exceed this is "behind" (3 s at 16 kHz).
inline constexpr std::int64_t behindSamples = 48000;
// A lane whose calls have kept failing this long is "offline".
inline constexpr double offlineAfter = 10.0;

// status: the HTTP status, 0 without a reply; code: the service's code; retryable: the transport marked the
// failure worth retrying; bearer: the call carried a bearer credential the caller can renew.
Reaction reaction(int status, const std::optional<std::string>& code, Where where, bool retryable, bool bearer);

// After reading the account the service sees for the current credentials (none: it named none).
Reaction identityReaction(const std::optional<Identity>& me, const Identity& identity, int status);

// The delay before the next attempt: 0.5 × 2^attempts seconds, capped at 8 (30 while finishing).
double backoff(int attempts, bool finishing);

}  // namespace orvan::CaptureProtocol
