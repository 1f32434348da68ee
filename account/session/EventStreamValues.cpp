/*
 * Builds the per-account key texts, the reconnect factor and the checked event payload used by
 * event streams. The functions keep no state between calls.
 */
#include "account/session/EventStreamValues.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/session/CachedSession.h"
#include "base/Json.h"
#include "base/Random.h"

namespace orvan {

namespace {

void appendEscaped(std::string& out, std::string_view part) {
    for (const char c : part) {
        if (c == '%') {
            // The escape sign is escaped too; otherwise "a|" and a literal "a%7C" would both come
            // out as "a%7C".
            out += "%25";
        } else if (c == '|') {
            out += "%7C";
        } else {
            out += c;
        }
    }
}

// A double holds every integer up to this one exactly, so the casts in jitterFromRandom lose
// nothing.
constexpr std::uint64_t kMax53 = (std::uint64_t{1} << 53) - 1;

}  // namespace

std::string escapedAccountKeyText(std::string_view issuer, std::string_view subject) {
    std::string out;
    out.reserve(issuer.size() + subject.size() + 1);
    appendEscaped(out, issuer);
    out += '|';
    appendEscaped(out, subject);
    return out;
}

std::string perAccountKey(std::string_view prefix, const CachedSession& session) {
    return std::string(prefix) + escapedAccountKeyText(session.issuer, session.subject);
}

std::optional<std::string> eventCursorKey(const std::optional<CachedSession>& session) {
    if (!session) return std::nullopt;
    return perAccountKey(kEventCursorPrefix, *session);
}

double jitterFromRandom(std::uint64_t random) {
    const double unit = static_cast<double>(random & kMax53) / static_cast<double>(kMax53);
    // Interpolated so that both ends come out exactly.
    return std::clamp(0.9 * (1.0 - unit) + 1.1 * unit, 0.9, 1.1);
}

// Shifting 64 random bits right by 11 leaves the 53 that jitterFromRandom uses.
double reconnectJitter() { return jitterFromRandom(secureRandomUInt64() >> 11); }

std::optional<nlohmann::json> decodeEventPayload(std::string_view text) {
    std::optional<nlohmann::json> value = tryParseJson(text);
    // Valid JSON of another kind, such as "42" or "[1,2]", is dropped here; malformed text is
    // already empty.
    if (value && !value->is_object()) value.reset();
    return value;
}

}  // namespace orvan
