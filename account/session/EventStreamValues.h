#pragma once

// The small values the account's event streams share: the per-account key text under which a stream keeps
// its resume point, the random factor that spreads reconnects, and the reading of an event's JSON payload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

struct CachedSession;

// The account part of a per-account key: issuer, "|", subject. A "%" or "|" inside either part is written
// as "%25" or "%7C", so no two accounts share a key; issuers and subjects without them appear unchanged
// ("acme" and "u42" give "acme|u42").
std::string escapedAccountKeyText(std::string_view issuer, std::string_view subject);

// `prefix` followed by escapedAccountKeyText of the session's issuer and subject.
std::string perAccountKey(std::string_view prefix, const CachedSession& session);

// The user-defaults key of the account event stream's resume point: "orvan.events.cursor.v1." followed by
// the account key text; none without a session (the stream then does not connect).
inline constexpr std::string_view kEventCursorPrefix = "orvan.events.cursor.v1.";
std::optional<std::string> eventCursorKey(const std::optional<CachedSession>& session);

// A factor drawn uniformly from the closed range 0.9 to 1.1 by scaling a 53-bit integer from the secure
// random source: every stream follower of the app multiplies its reconnect delays by a fresh draw. Any
// thread; keeps no state.
double reconnectJitter();
// The factor for one 53-bit draw: 0 gives 0.9, 2^53 - 1 gives 1.1 (higher bits are ignored).
double jitterFromRandom(std::uint64_t random);

// An event's data text read as a JSON object, through the depth-guarded reader (base/Json.h): anything else
// (an array, a bare value, empty or malformed text, nesting deeper than kMaxJsonDepth) gives none, silently.
std::optional<nlohmann::json> decodeEventPayload(std::string_view text);

}  // namespace orvan
