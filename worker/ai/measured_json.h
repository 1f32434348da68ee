#pragma once

// The JSON text by which tool results are measured: members in their given order, the separators ", " and
// ": ", and every character beyond ASCII (and every control character) escaped as a backslash-u sequence
// of four lowercase hexadecimal digits, with surrogate pairs beyond the basic plane.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan::worker {

// The same escaping with keys sorted by code point at every level when `sort_keys`, and the separators ", "
// and ": " when `spaced` (otherwise "," and ":"): the form that is hashed.
std::string ascii_json(const nlohmann::ordered_json& value, bool sort_keys, bool spaced);

// Appends `text` (UTF-8) as a JSON string literal in that escaped ASCII form.
void append_ascii_string(std::string& out, std::string_view text);

inline std::string measured_json(const nlohmann::ordered_json& value) { return ascii_json(value, false, true); }

}  // namespace orvan::worker
