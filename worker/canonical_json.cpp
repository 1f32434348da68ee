/*
 * Turns JSON values into text, compares them and parses them by delegating to shared helpers and
 * nlohmann.
 */
#include "worker/canonical_json.h"

#include "base/Json.h"
#include "worker/ai/measured_json.h"

namespace orvan::worker {

std::string canonical_ascii(const Value& value, bool spaced) { return ascii_json(value, true, spaced); }

std::string compact_utf8(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::strict); }

bool same_value(const Value& a, const Value& b) {
    // Reparsing as plain json sorts the members by key; ordered_json would compare them in their
    // stored order.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

Value parse_value(std::string_view text) {
    std::optional<Value> value = tryParseOrderedJson(text);
    return value ? std::move(*value) : Value(Value::value_t::discarded);
}

}  // namespace orvan::worker
