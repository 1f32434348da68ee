/*
 * Maps a failed call to what the lane does next. reaction() walks an ordered list of rules over
 * status, code and kind of call, and the first match wins, so moving a rule can change the result
 * for inputs that fit several. When it answers identity, the caller reads the account and asks
 * identityReaction() for the final decision; for a retry, backoff() gives the wait. Nothing is
 * stored between calls, so the attempt count has to come from the caller.
 */
#include "recordings/live/CaptureProtocol.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvan::CaptureProtocol {

namespace {

template <std::size_t N>
bool among(std::string_view code, const std::array<std::string_view, N>& set) {
    // Exact, case-sensitive match: "Range_Conflict" is not "range_conflict" and falls through to
    // the catch-all of reaction().
    return std::find(set.begin(), set.end(), code) != set.end();
}

// Looked up before the 401, 403 and 404 rules, so "storage_unavailable" is retried even when it
// arrives with a 403.
constexpr std::array<std::string_view, 2> retryCodes{"storage_unavailable", "audio_retention_in_progress"};
constexpr std::array<std::string_view, 2> setupOwnCodes{"workspace_not_ready", "workspace_setup_required"};
constexpr std::array<std::string_view, 2> fencedCodes{"recording_sealed", "live_session_fenced"};
constexpr std::array<std::string_view, 3> checkpointConflictCodes{"stale_checkpoint", "checkpoint_conflict",
                                                                  "durable_audio_required"};
constexpr std::array<std::string_view, 3> rangeConflictCodes{"range_conflict", "overlapping_range", "stale_upload"};
constexpr std::array<std::string_view, 3> writerConflictCodes{"stale_writer", "live_context_changed",
                                                              "live_writer_conflict"};
constexpr std::array<std::string_view, 5> invalidCodes{"invalid_checkpoint", "invalid_range", "invalid_audio",
                                                       "invalid_manifest", "invalid_seal"};
constexpr std::array<std::string_view, 4> sealPendingCodes{"live_checkpoint_pending", "stale_manifest",
                                                           "manifest_conflict", "audio_upload_pending"};

bool setupCode(std::string_view code) { return among(code, setupOwnCodes) || teamSignIn(code); }

}  // namespace

std::string_view toString(Where where) {
    switch (where) {
        case Where::put: return "put";
        case Where::checkpoint: return "checkpoint";
        case Where::seal: return "seal";
        case Where::other: return "other";
    }
    // Reached just for a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator is not handled.
    return "other";
}

std::optional<Where> parseWhere(std::string_view text) {
    // Compares against toString, so the spellings exist once, but a new enumerator must be added
    // to this list too or its name will not parse.
    for (Where where : {Where::put, Where::checkpoint, Where::seal, Where::other})
        if (toString(where) == text) return where;
    return std::nullopt;
}

std::string_view toString(Reaction::Kind kind) {
    switch (kind) {
        case Reaction::Kind::stop: return "stop";
        case Reaction::Kind::blocked: return "blocked";
        case Reaction::Kind::retry: return "retry";
        case Reaction::Kind::token: return "token";
        case Reaction::Kind::identity: return "identity";
        case Reaction::Kind::resync: return "resync";
        case Reaction::Kind::adopt: return "adopt";
        case Reaction::Kind::halve: return "halve";
        case Reaction::Kind::sealAgain: return "sealAgain";
    }
    return "retry";
}

Reaction reaction(int status, const std::optional<std::string>& code, Where where, bool retryable, bool bearer) {
    using K = Reaction::Kind;
    // An absent code becomes empty text, which is in none of the sets above; the blocked rules
    // below then substitute a name of their own.
    const std::string c = code.value_or("");
    // Comes first so that a passing failure never ends the recording: a 503 carrying
    // "capture_budget_exceeded" is retried, not stopped.
    if (status == 0 || status >= 500 || status == 429 || retryable) return Reaction::of(K::retry);
    if (among(c, retryCodes)) return Reaction::of(K::retry);
    if (status == 404 && c == "recording_not_found") return Reaction::of(K::identity);
    // Takes every 404 still left, whatever its code, so the code rules further down never see one.
    if (status == 404) return Reaction::blocked(c.empty() ? "http_404" : c, true, 30);
    // A native authorization that ran out is renewed by the owner before the next call asks for credentials;
    // a missing seat is the workspace's state, not a lost account.
    if ((status == 401 || status == 403) && c == "native_authorization_expired") return Reaction::of(K::retry);
    // Must precede the general 403 rule, which would stop the recording. With a 401 the same code
    // is not special and goes to the credential rule.
    if (status == 403 && c == "seat_required") return Reaction::blocked(c, false, 0);
    if (status == 403) return Reaction::stop("access_revoked");
    if (status == 401) return Reaction::of(bearer ? K::token : K::identity);
    if (c == "capture_budget_exceeded") return Reaction::stop("budget");
    if (setupCode(c)) return Reaction::blocked(c, false, 30);
    const bool putOrCheckpoint = where == Where::put || where == Where::checkpoint;
    if (among(c, fencedCodes) && putOrCheckpoint) return Reaction::stop("stopped_elsewhere");
    // The kind of call matters: "durable_audio_required" rebuilds a checkpoint, but on a put no
    // rule claims it and it ends as a blocked bug.
    if (among(c, checkpointConflictCodes) && where == Where::checkpoint) return Reaction::of(K::resync);
    if (among(c, rangeConflictCodes) && where == Where::put) return Reaction::of(K::adopt);
    if (among(c, writerConflictCodes)) return Reaction::blocked(c, true, 0);
    // Halving applies to checkpoints; a put refused with 413 and no code ends in the last rule as
    // "http_413".
    if (status == 413 && where == Where::checkpoint) return Reaction::of(K::halve);
    // Sits before the seal rule, so a 422 blocks even if its code is one that would otherwise mean
    // sealing again.
    if (status == 422 || among(c, invalidCodes)) return Reaction::blocked(c.empty() ? "invalid_request" : c, true, 0);
    if (among(c, sealPendingCodes) && where == Where::seal) return Reaction::of(K::sealAgain);
    if (among(c, fencedCodes) && where == Where::seal) return Reaction::stop("stopped_elsewhere");
    // Whatever no rule recognised is flagged as a bug and waits until woken, named by its code or,
    // without one, by status, such as "http_409".
    return Reaction::blocked(c.empty() ? "http_" + std::to_string(status) : c, true, 0);
}

// reaction() sends two failures here: a 401 without a renewable bearer, and a 404
// "recording_not_found". If the account still matches, the status tells them apart: the first is
// tried again, the second means the recording is gone.
Reaction identityReaction(const std::optional<Identity>& me, const Identity& identity, int status) {
    if (!me) return Reaction::stop("access_revoked");
    // Exact text equality: the service's ids as sent, not the store's canonical comparison.
    if (me->userID == identity.userID && me->workspaceID == identity.workspaceID)
        return status == 401 ? Reaction::of(Reaction::Kind::retry) : Reaction::stop("deleted_elsewhere");
    return Reaction::blocked("recording_account_changed", false, 0);
}

double backoff(int attempts, bool finishing) {
    // ldexp gives 0.5 × 2^attempts, so 3 attempts wait 4 s. Negative counts act as 0, and a huge
    // count becomes infinity, which the cap on the next line brings back to 8 or 30.
    const double delay = std::ldexp(0.5, std::max(attempts, 0));
    return std::min(delay, finishing ? 30.0 : 8.0);
}

}  // namespace orvan::CaptureProtocol
