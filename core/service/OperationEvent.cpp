/*
 * Turns the JSON text of operation events and snapshots into typed values, and the value types
 * back into JSON. OperationEvent::from drops the stream's own frames, takes the record's "data"
 * object and picks an alternative by the event's kind. Two styles of reading meet here: the
 * helpers ending in Member or Or replace bad input with defaults, while the from_json functions
 * throw on missing or mistyped required members. The throwing ones are wrapped where events and
 * snapshots are decoded, so a bad nested value does not escape as an exception.
 */
#include "core/service/OperationEvent.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {

namespace {

using nlohmann::json;

// The record's "data" object, or an empty object when the text is not such a record.
json payloadOf(std::string_view data) {
    // Moving the member out is fine because the parsed record is local and is discarded on return.
    auto record = tryParseJson(data);
    if (record && record->is_object()) {
        auto found = record->find("data");
        if (found != record->end() && found->is_object()) return std::move(*found);
    }
    return json::object();
}

// The pointer refers into `object` and is valid only while that object lives unchanged. A member
// holding JSON null is still found, so callers must check the type themselves.
const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Only a JSON string counts: a number, a boolean or null gives nullopt and is not converted to
// text.
std::optional<std::string> textMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The fallback replaces a missing or non-string member, but an empty string that was received is
// kept.
std::string textOr(const json& object, const char* key, std::string fallback = {}) {
    auto value = textMember(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// A JSON number that is a whole number within the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(const json& value) {
    // Unsigned values must be tested first, since is_number_integer is also true for them and a
    // value above the signed maximum would then be converted without a range check.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // A float counts when it has no fraction: 42.0 gives 42, while 42.5 gives nothing. The range
    // is checked before the cast because converting an out-of-range double is undefined behaviour.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is the first double above the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    return wholeNumber(*value);
}

// The strict counterpart of wholeMember, for from_json: it throws, and tells a missing key from a
// value that is not a whole number in range.
std::int64_t requireWhole(const json& object, const char* key) {
    const json* value = json_detail::findMember(object, key);
    if (value == nullptr) throw JsonError::missingKey(key);
    auto number = wholeNumber(*value);
    if (!number) throw JsonError::wrongType(key, "integer");
    return *number;
}

// A list of sources; empty when the member is missing or the list or any one element does not decode.
std::vector<OperationEvent::Source> sourcesMember(const json& object) {
    const json* value = member(object, "sources");
    if (value == nullptr) return {};
    // The list is decoded as a unit, so one bad source among five gives an empty list, not four
    // sources.
    try {
        return jsonDecode<std::vector<OperationEvent::Source>>(*value);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<OperationEvent::ResearchInput> researchInputMember(const json& object) {
    const json* value = member(object, "research_input");
    if (value == nullptr || value->is_null()) return std::nullopt;
    try {
        return jsonDecode<OperationEvent::ResearchInput>(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A byte size from any JSON number: cut toward zero, negative read as 0.
std::int64_t sizeMember(const json& object) {
    // More lenient than wholeNumber, since it clamps instead of rejecting: 12.9 gives 12, -5 gives
    // 0, and 2^63 gives the largest signed 64-bit value.
    const json* value = member(object, "size");
    if (value == nullptr || !value->is_number()) return 0;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return std::max<std::int64_t>(0, value->get<std::int64_t>());
    const double d = std::trunc(value->get<double>());
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0 and never
    // reaches the cast.
    if (!(d > 0)) return 0;
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(d);
}

bool isStreamFrame(std::string_view kind) {
    return kind == "snapshot" || kind == "caught_up" || kind == "reconnect" || kind == "error";
}

}  // namespace

// These names must stay equal to the ones OperationEvent::from compares with, or a kind would no
// longer map back to its own wire text.
std::string_view toString(OperationEvent::Kind kind) {
    using K = OperationEvent::Kind;
    // There is no default label, so compilers that check enum switches can point out a newly added
    // tag that has no name here.
    switch (kind) {
        case K::accepted: return "accepted";
        case K::delta: return "delta";
        case K::toolCall: return "tool_call";
        case K::toolResult: return "tool_result";
        case K::sources: return "sources";
        case K::progress: return "progress";
        case K::toolStarted: return "tool_started";
        case K::fileReady: return "file_ready";
        case K::state: return "state";
        case K::terminal: return "terminal";
        case K::funding: return "funding";
        case K::other: return "other";
    }
    return "other";
}

std::optional<OperationEvent> OperationEvent::from(const ServerEvent& event) {
    const std::string& kind = event.kind;
    // Checked before parsing, so the data of a stream frame is never decoded here.
    if (isStreamFrame(kind)) return std::nullopt;
    const json payload = payloadOf(event.data);

    if (kind == "accepted") return OperationEvent{Accepted{researchInputMember(payload)}};
    if (kind == "delta") return OperationEvent{Delta{textOr(payload, "text")}};
    if (kind == "tool_call") return OperationEvent{ToolCall{textOr(payload, "name"), textMember(payload, "summary")}};
    if (kind == "tool_result") {
        return OperationEvent{
            ToolResult{textOr(payload, "name"), sourcesMember(payload), textMember(payload, "error")}};
    }
    if (kind == "sources") return OperationEvent{Sources{sourcesMember(payload)}};
    if (kind == "progress") {
        // The percentage travels in the member "progress".
        return OperationEvent{Progress{textOr(payload, "status"), wholeMember(payload, "progress")}};
    }
    if (kind == "tool_started") {
        return OperationEvent{
            ToolStarted{textOr(payload, "call_id"), textOr(payload, "name"), textOr(payload, "label")}};
    }
    if (kind == "file_ready") {
        // An event without a usable file id becomes Other carrying "file_ready", so code that
        // receives a FileReady can count on a non-empty `file`.
        auto file = textMember(payload, "file_id");
        if (!file || file->empty()) return OperationEvent{Other{kind}};
        return OperationEvent{FileReady{textOr(payload, "call_id"), std::move(*file), textOr(payload, "name"),
                                        textOr(payload, "mime", "application/octet-stream"), sizeMember(payload)}};
    }
    if (kind == "state") {
        return OperationEvent{
            State{textOr(payload, "execution"), textMember(payload, "funding"), textMember(payload, "reason")}};
    }
    if (kind == "terminal") return OperationEvent{Terminal{textOr(payload, "reason")}};
    // Only a JSON string is taken as the amount; anything else, including a JSON number, gives
    // "0".
    if (kind == "funding") return OperationEvent{Funding{textOr(payload, "charged_units", "0")}};
    return OperationEvent{Other{kind}};
}

// Throws when the number, url or title is missing or mistyped. The members are filled in order, so
// after an exception `source` may be partly overwritten.
void from_json(const json& j, OperationEvent::Source& source) {
    source.number = requireWhole(j, "number");
    source.url = jsonRequire<std::string>(j, "url");
    source.title = jsonRequire<std::string>(j, "title");
    source.published = jsonOptional<std::string>(j, "published");
}

void to_json(json& j, const OperationEvent::Source& source) {
    j = json{{"number", source.number}, {"url", source.url}, {"title", source.title}};
    jsonPutOptional(j, "published", source.published);
}

// All three members are required; researchInputMember turns a failure here into an absent value,
// and the accepted event itself survives.
void from_json(const json& j, OperationEvent::ResearchInput& input) {
    input.chars = requireWhole(j, "chars");
    input.readChars = requireWhole(j, "read_chars");
    input.truncated = jsonRequire<bool>(j, "truncated");
}

void to_json(json& j, const OperationEvent::ResearchInput& input) {
    j = json{{"chars", input.chars}, {"read_chars", input.readChars}, {"truncated", input.truncated}};
}

// Invalid JSON and a missing or malformed "operation" all give nullopt, so a caller cannot tell
// these cases apart.
std::optional<OperationSnapshot> OperationSnapshot::fromSnapshot(std::string_view text) {
    auto frame = tryParseJson(text);
    if (!frame) return std::nullopt;
    try {
        return jsonRequire<OperationSnapshot>(*frame, "operation");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Both halves are needed: "succeeded" with funding still open is not final, and neither is
// "settled" while the execution is running.
bool OperationSnapshot::isFinal() const {
    const bool ended =
        execution == "succeeded" || execution == "failed" || execution == "canceled" || execution == "outcome_unknown";
    // Missing funding becomes an empty text, which matches neither closed state, so such a
    // snapshot is never final.
    const std::string_view fundingText = funding ? std::string_view(*funding) : std::string_view();
    return ended && (fundingText == "settled" || fundingText == "released");
}

// Only the execution is required. Its text is stored without checking it against known states, so
// an unfamiliar one decodes and simply does not count as final.
void from_json(const json& j, OperationSnapshot& snapshot) {
    snapshot.execution = jsonRequire<std::string>(j, "execution");
    snapshot.funding = jsonOptional<std::string>(j, "funding");
    snapshot.errorCode = jsonOptional<std::string>(j, "error_code");
    snapshot.stopReason = jsonOptional<std::string>(j, "stop_reason");
    snapshot.delivery = jsonOptional<std::string>(j, "delivery");
}

void to_json(json& j, const OperationSnapshot& snapshot) {
    j = json{{"execution", snapshot.execution}};
    jsonPutOptional(j, "funding", snapshot.funding);
    jsonPutOptional(j, "error_code", snapshot.errorCode);
    jsonPutOptional(j, "stop_reason", snapshot.stopReason);
    jsonPutOptional(j, "delivery", snapshot.delivery);
}

}  // namespace orvan

// Covers the same four fields as the defaulted equality, so equal sources hash alike. A field
// added to Source takes part in equality automatically but has to be mixed in here by hand.
std::size_t std::hash<orvan::OperationEvent::Source>::operator()(
    const orvan::OperationEvent::Source& source) const noexcept {
    std::size_t h = std::hash<std::int64_t>()(source.number);
    // Each step depends on the hash so far, so the order of the calls matters: swapping url and
    // title normally gives another result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(source.url));
    mix(std::hash<std::string>()(source.title));
    // A missing date mixes in a fixed value of its own instead of the hash of an empty string,
    // because the two compare as different.
    mix(source.published ? std::hash<std::string>()(*source.published) : 0x51ed27);
    return h;
}
