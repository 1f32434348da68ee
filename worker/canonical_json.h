#pragma once

// The JSON text forms the worker hashes, seals and sends.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan::worker {

// Objects keep the order their members were built or read in.
using Value = nlohmann::ordered_json;

// Keys sorted by code point at every level, every character beyond ASCII and every control character written
// as a lowercase \uXXXX escape (surrogate pairs beyond the basic plane); DEL is ASCII and stays as it is. `spaced`
// selects ", " and ": " as separators; otherwise "," and ":".
std::string canonical_ascii(const Value& value, bool spaced);

// Compact, members in their order, characters beyond ASCII written as UTF-8.
std::string compact_utf8(const Value& value);

// Deep equality that ignores the order of object members.
bool same_value(const Value& a, const Value& b);

// Parses one JSON text through the depth-guarded reader (base/Json.h); a discarded value when it is not JSON, not
// valid UTF-8 or nested deeper than kMaxJsonDepth.
Value parse_value(std::string_view text);

}  // namespace orvan::worker
